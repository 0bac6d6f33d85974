#include "reminder_delivery/pause_end_watch.hpp"

#include <algorithm>

namespace quorvil::reminder_delivery {

namespace {

// A timer is never armed further ahead than this: a pause of months is looked
// at again after a week, so no deadline overflows the timers' clock.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 7);

}  // namespace

struct PauseEndWatch::State {
  // Weak: the engine holds the runtime that holds an armed timer's callback.
  std::weak_ptr<ReminderEngine> engine;
  std::function<void()> ended;
  std::weak_ptr<TaskTimer> timer;

  // Arms the timer just past the end, by the engine's own clocks: the pause
  // ends on the wall clock, the timer runs on the timers' clock.
  void arm_for(std::int64_t until_ms) {
    auto timer_now = timer.lock();
    auto engine_now = engine.lock();
    if (!timer_now || !engine_now) return;
    const auto& clocks = *engine_now->environment().clocks;
    auto left = std::chrono::milliseconds(until_ms) - clocks.wall_clock_now();
    left = std::clamp(left, std::chrono::milliseconds::zero(), kLongestWait);
    timer_now->arm(clocks.monotonic_now() + left + std::chrono::milliseconds(1));
  }

  void fired() {
    auto engine_now = engine.lock();
    if (!engine_now) return;
    // The two clocks may drift apart, and the pause may have changed meanwhile.
    if (auto until = engine_now->paused_until_ms()) {
      arm_for(*until);
    } else {
      ended();
    }
  }
};

PauseEndWatch::PauseEndWatch(TaskRuntime& runtime, std::shared_ptr<ReminderEngine> engine,
                             std::function<void()> ended)
    : state_(std::make_shared<State>(State{std::move(engine), std::move(ended), {}})) {
  timer_ = runtime.make_timer([state = state_](TimerFiring) { state->fired(); });
  state_->timer = timer_;
}

PauseEndWatch::~PauseEndWatch() { timer_->cancel(); }

void PauseEndWatch::pause_changed(std::optional<std::int64_t> until_ms) {
  if (until_ms) {
    state_->arm_for(*until_ms);
  } else {
    timer_->cancel();
  }
}

}  // namespace quorvil::reminder_delivery
