/*
 * Holds the clocks as atomic counters: a monotonic clock, a suspend-aware clock, and a wall time
 * of day kept below one day plus a day count. The runtime keeps a ready deque and a priority queue
 * of Timer entries ordered by due instant and then by order. advance drains the ready tasks, pops
 * each entry that is due, moves the clocks up to it, and fires it; a periodic tick that answers
 * true is pushed again one period later. One-shot timers never remove queued entries; a new arming
 * number makes older entries stale. Ticks, fires and tasks run outside mutex_ so they can spawn or
 * arm again.
 */
#include "reminder_engine/testing/virtual_time.hpp"

#include <algorithm>
#include <utility>

namespace quorvil::testing {

namespace {

// Nanoseconds in one day.
constexpr std::int64_t kDay = 24LL * 3600 * 1'000'000'000;

}  // namespace

std::chrono::nanoseconds VirtualClocks::monotonic_now() const {
  return std::chrono::nanoseconds(monotonic_.load());
}

std::chrono::nanoseconds VirtualClocks::suspend_aware_now() const {
  return std::chrono::nanoseconds(suspend_aware_.load());
}

std::chrono::nanoseconds VirtualClocks::local_time_since_midnight() const {
  return std::chrono::nanoseconds(wall_.load());
}

TimeOfDay VirtualClocks::local_time_of_day() const {
  // 60'000'000'000 ns per minute; the start value of 12:00 is 43'200 s, which gives 720 minutes,
  // so hour 12 and minute 0.
  auto minutes = wall_.load() / 60'000'000'000;
  return TimeOfDay{static_cast<unsigned>(minutes / 60), static_cast<unsigned>(minutes % 60)};
}

void VirtualClocks::advance(std::chrono::nanoseconds by) {
  monotonic_ += by.count();
  suspend(by);
}

void VirtualClocks::suspend(std::chrono::nanoseconds by) {
  suspend_aware_ += by.count();
  // Whole days in `by` and any overflow past midnight both go into day_. Example: at 23:00 plus 26
  // h, the remainder of 2 h makes 25 h, so day_ gains 1 + 1 and the wall becomes 01:00.
  auto wall = wall_.load() + by.count() % kDay;
  day_ += by.count() / kDay + wall / kDay;
  wall_.store(wall % kDay);
}

unsigned VirtualClocks::local_weekday() const {
  // 1970-01-01 was a Thursday.
  return static_cast<unsigned>((day_.load() % 7 + 3) % 7);
}

std::chrono::milliseconds VirtualClocks::wall_clock_now() const {
  // Milliseconds since the epoch: whole days at 86'400'000 ms each, plus the time of day cut down
  // to milliseconds.
  return std::chrono::milliseconds(day_.load() * 86'400'000 + wall_.load() / 1'000'000);
}

void VirtualClocks::set_weekday(unsigned weekday) {
  // Only moves forward. From Friday (4) to Monday (0): (0 + 7 - 4) % 7 = 3 days.
  day_ += (weekday % 7 + 7 - local_weekday()) % 7;
}

void VirtualClocks::set_local_time(unsigned hour, unsigned minute) {
  // Out-of-range input wraps silently; hour 25 becomes 1.
  wall_.store((static_cast<std::int64_t>(hour % 24) * 60 + minute % 60) * 60'000'000'000);
}

VirtualTaskRuntime::VirtualTaskRuntime(std::shared_ptr<VirtualClocks> clocks)
    : clocks_(std::move(clocks)) {}

// A one-shot timer: each arm pushes a queue entry stamped with a new arming
// number; entries of older armings are skipped when they come up.
class VirtualTaskRuntime::OneShot final : public TaskTimer,
                                          public std::enable_shared_from_this<OneShot> {
 public:
  OneShot(VirtualTaskRuntime& runtime, std::function<void(TimerFiring)> fire)
      : runtime_(runtime), fire_(std::move(fire)) {}

  void arm(std::chrono::nanoseconds deadline) override {
    std::lock_guard lock(runtime_.mutex_);
    // The new number makes every entry pushed earlier stale; take rejects those entries when they
    // come up.
    std::uint64_t arming = ++arming_;
    armed_ = true;
    deadline_ = deadline;
    ++runtime_.one_shot_armings_;
    runtime_.timers_.push(Timer{deadline, runtime_.next_order_++, std::chrono::nanoseconds::zero(),
                                nullptr, shared_from_this(), arming, deadline});
  }

  // Under the runtime's lock: an entry that fires the live arming at `now`.
  std::optional<Timer> held_up_entry(std::chrono::nanoseconds now) {
    // Armed timers already past their deadline are left alone, because their own entry fires in
    // the catch-up anyway.
    if (!armed_ || deadline_ <= now) return std::nullopt;
    // This extra entry carries the live arming, so whichever entry comes up first fires it; take
    // then clears armed_, and the other entry is rejected.
    return Timer{now, runtime_.next_order_++, std::chrono::nanoseconds::zero(), nullptr,
                 shared_from_this(), arming_, deadline_};
  }

  void cancel() override {
    std::lock_guard lock(runtime_.mutex_);
    // Queued entries stay in the queue and are only discarded when popped.
    ++arming_;
    armed_ = false;
  }

  // Under the runtime's lock: whether the entry for `arming` is still the live one.
  bool take(std::uint64_t arming) {
    if (!armed_ || arming != arming_) return false;
    // Clearing armed_ means only one entry per arming can fire.
    armed_ = false;
    return true;
  }
  // Like take but leaves the timer armed, for counting only.
  bool take_peek(std::uint64_t arming) const { return armed_ && arming == arming_; }
  void fire(TimerFiring firing) { fire_(firing); }

 private:
  VirtualTaskRuntime& runtime_;
  std::function<void(TimerFiring)> fire_;
  std::uint64_t arming_ = 0;
  bool armed_ = false;
  std::chrono::nanoseconds deadline_{0};
};

std::shared_ptr<TaskTimer> VirtualTaskRuntime::make_timer(std::function<void(TimerFiring)> fire) {
  auto timer = std::make_shared<OneShot>(*this, std::move(fire));
  std::lock_guard lock(mutex_);
  // Timers that are already gone are pruned on each new timer, so the list does not keep growing.
  std::erase_if(one_shots_, [](const auto& weak) { return weak.expired(); });
  one_shots_.push_back(timer);
  return timer;
}

void VirtualTaskRuntime::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(task));
}

void VirtualTaskRuntime::spawn_periodic(std::chrono::nanoseconds period,
                                        std::function<bool()> tick) {
  std::lock_guard lock(mutex_);
  // Due at the current monotonic instant, with no one-shot and arming 0.
  timers_.push(Timer{clocks_->monotonic_now(), next_order_++, period,
                     std::make_shared<std::function<bool()>>(std::move(tick)), nullptr, 0});
}

std::size_t VirtualTaskRuntime::run_ready() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (ready_.empty()) return ran;
      // The task runs after the lock is released, so it can spawn more tasks, which this loop then
      // picks up too.
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    task();
    ++ran;
  }
}

void VirtualTaskRuntime::advance(std::chrono::nanoseconds by) {
  // The target is on the monotonic clock, which suspend leaves alone.
  const auto target = clocks_->monotonic_now() + by;
  for (;;) {
    run_ready();
    Timer timer;
    {
      std::lock_guard lock(mutex_);
      if (timers_.empty() || timers_.top().due > target) break;
      timer = timers_.top();
      timers_.pop();
      // Stale or cancelled one-shot entries are dropped here, under the lock.
      if (timer.one_shot && !timer.one_shot->take(timer.arming)) continue;
    }
    auto now = clocks_->monotonic_now();
    // Time never moves back; an entry that is already overdue runs at the current instant.
    if (timer.due > now) clocks_->advance(timer.due - now);
    if (timer.one_shot) {
      // During a stall this is the earlier of the stall's start and the deadline, so the timer
      // learns where timely running ended.
      auto on_time_until =
          held_up_since_ ? std::min(*held_up_since_, timer.deadline) : timer.deadline;
      {
        std::lock_guard lock(mutex_);
        ++one_shot_firings_;
      }
      timer.one_shot->fire(TimerFiring{timer.deadline, on_time_until});
      continue;
    }
    if ((*timer.tick)()) {
      // Due times step from the previous due time, not from now. With a one-second period and a
      // stall from 0 to 3 s, the ticks due at 1, 2 and 3 all run at 3 s.
      timer.due += timer.period;
      std::lock_guard lock(mutex_);
      timers_.push(std::move(timer));
    }
  }
  auto now = clocks_->monotonic_now();
  // Moves the clocks the rest of the way to the target once nothing more is due.
  if (target > now) clocks_->advance(target - now);
  run_ready();
}

void VirtualTaskRuntime::stall(std::chrono::nanoseconds by) {
  // Set before the catch-up so that the fires in advance(0) see it.
  held_up_since_ = clocks_->monotonic_now();
  clocks_->advance(by);
  {
    std::lock_guard lock(mutex_);
    auto now = clocks_->monotonic_now();
    for (const auto& weak : one_shots_) {
      auto one_shot = weak.lock();
      if (!one_shot) continue;
      if (auto entry = one_shot->held_up_entry(now)) timers_.push(std::move(*entry));
    }
  }
  // Running advance with zero runs everything that is now due, the overdue periodic ticks and the
  // injected one-shot entries included.
  advance(std::chrono::nanoseconds::zero());
  held_up_since_.reset();
}

void VirtualTaskRuntime::suspend(std::chrono::nanoseconds by) {
  clocks_->suspend(by);
}

std::size_t VirtualTaskRuntime::active_timers() const {
  std::lock_guard lock(mutex_);
  // Count periodic entries and one-shot timers with a live arming once each.
  auto queue = timers_;
  std::size_t count = 0;
  while (!queue.empty()) {
    const Timer& timer = queue.top();
    if (!timer.one_shot || timer.one_shot->take_peek(timer.arming)) ++count;
    queue.pop();
  }
  return count;
}

std::size_t VirtualTaskRuntime::one_shot_armings() const {
  std::lock_guard lock(mutex_);
  return one_shot_armings_;
}

std::size_t VirtualTaskRuntime::one_shot_firings() const {
  std::lock_guard lock(mutex_);
  return one_shot_firings_;
}

std::size_t VirtualTaskRuntime::queued_tasks() const {
  std::lock_guard lock(mutex_);
  return ready_.size();
}

}  // namespace quorvil::testing
