#pragma once

// Virtual time for tests and the engine simulator: clocks that move only when
// told to, and a task runtime whose timers fire as those clocks pass their
// due instants. A day of engine ticks runs in milliseconds and never sleeps.
//
// All three clocks start at 0 (the wall clock at 12:00 local time on Monday
// 2024-01-01, local time being UTC here) and move together, except during a
// suspend, when the timers' clock stands still.
// Tasks and ticks run on the thread that moves time; spawn may be called from
// any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "platform/task_runtime.hpp"
#include "reminder_engine/clocks.hpp"

namespace quorvil::testing {

class VirtualClocks final : public EngineClocks {
 public:
  std::chrono::nanoseconds monotonic_now() const override;
  std::chrono::nanoseconds suspend_aware_now() const override;
  TimeOfDay local_time_of_day() const override;

  // Moves every clock on by `by`.
  void advance(std::chrono::nanoseconds by);
  // The computer sleeps for `by`: the suspend-aware and wall clocks move on,
  // the timers' clock does not.
  void suspend(std::chrono::nanoseconds by);
  // Sets the wall clock to hour:minute:00; it moves on with the other clocks.
  void set_local_time(unsigned hour, unsigned minute);
  // Moves the wall clock on to the next `weekday` (0 Monday .. 6 Sunday), the
  // same time of day; today when it is that day already.
  void set_weekday(unsigned weekday);
  // The wall clock as nanoseconds since local midnight.
  std::chrono::nanoseconds local_time_since_midnight() const override;
  unsigned local_weekday() const override;
  std::chrono::milliseconds wall_clock_now() const override;

 private:
  std::atomic<std::int64_t> monotonic_{0};
  std::atomic<std::int64_t> suspend_aware_{0};
  std::atomic<std::int64_t> wall_{12LL * 3600 * 1'000'000'000};  // since midnight, below one day
  std::atomic<std::int64_t> day_{19723};  // days since 1970-01-01: 2024-01-01, a Monday
};

class VirtualTaskRuntime final : public TaskRuntime {
 public:
  explicit VirtualTaskRuntime(std::shared_ptr<VirtualClocks> clocks);

  // Queues `task`; it runs at the next run_ready, advance or stall, at the
  // instant current then.
  void spawn(std::function<void()> task) override;
  // The first tick is due at once (it runs at the next advance, even of 0);
  // later ticks every `period` on the timers' clock.
  void spawn_periodic(std::chrono::nanoseconds period, std::function<bool()> tick) override;
  // A one-shot timer on the timers' clock. It fires during advance or stall
  // once that clock reaches its deadline, in deadline order with the periodic
  // timers (and in order of arming at equal deadlines). A stall fires every
  // armed one-shot timer at its end, also those not yet due, telling them that
  // the runtime ran on time only up to the stall's start.
  std::shared_ptr<TaskTimer> make_timer(std::function<void(TimerFiring)> fire) override;

  // Runs the queued tasks, and the tasks they spawn, without moving time.
  // Answers how many ran.
  std::size_t run_ready();
  // Moves time on by `by`, running every tick that falls due in order of its
  // due instant, each with the clocks set to that instant.
  void advance(std::chrono::nanoseconds by);
  // The process is held up for `by`: every clock moves on first, then the
  // missed ticks run one after another at the instant the hold-up ends.
  void stall(std::chrono::nanoseconds by);
  // The computer sleeps for `by`; no tick runs.
  void suspend(std::chrono::nanoseconds by);

  // Periodic timers whose tick has not yet answered false, and armed one-shot timers.
  std::size_t active_timers() const;
  // How many times one-shot timers were armed (for tests that check how
  // often an idle engine plans a wake).
  std::size_t one_shot_armings() const;
  // How many one-shot firings ran.
  std::size_t one_shot_firings() const;
  std::size_t queued_tasks() const;

  VirtualClocks& clocks() { return *clocks_; }

 private:
  class OneShot;
  struct Timer {
    std::chrono::nanoseconds due;
    std::uint64_t order;  // keeps timers due at the same instant in spawn order
    std::chrono::nanoseconds period;
    std::shared_ptr<std::function<bool()>> tick;  // a periodic timer
    std::shared_ptr<OneShot> one_shot;           // or a one-shot timer ...
    std::uint64_t arming = 0;                    // ... for this arming of it
    std::chrono::nanoseconds deadline{0};        // ... which was for this instant
  };
  struct Later {
    bool operator()(const Timer& a, const Timer& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };

  std::shared_ptr<VirtualClocks> clocks_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> ready_;
  std::priority_queue<Timer, std::vector<Timer>, Later> timers_;
  std::uint64_t next_order_ = 0;
  std::vector<std::weak_ptr<OneShot>> one_shots_;
  std::size_t one_shot_armings_ = 0;
  std::size_t one_shot_firings_ = 0;
  // Set while a stall catches up: the instant the hold-up began.
  std::optional<std::chrono::nanoseconds> held_up_since_;
};

// Both together, as most tests want them.
struct VirtualTime {
  std::shared_ptr<VirtualClocks> clocks = std::make_shared<VirtualClocks>();
  std::shared_ptr<VirtualTaskRuntime> runtime = std::make_shared<VirtualTaskRuntime>(clocks);
};

}  // namespace quorvil::testing
