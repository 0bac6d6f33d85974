#include "reminder_engine/testing/virtual_time.hpp"

#include <utility>

namespace quorvil::testing {

namespace {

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
  auto minutes = wall_.load() / 60'000'000'000;
  return TimeOfDay{static_cast<unsigned>(minutes / 60), static_cast<unsigned>(minutes % 60)};
}

void VirtualClocks::advance(std::chrono::nanoseconds by) {
  monotonic_ += by.count();
  suspend(by);
}

void VirtualClocks::suspend(std::chrono::nanoseconds by) {
  suspend_aware_ += by.count();
  wall_.store((wall_.load() + by.count() % kDay) % kDay);
}

void VirtualClocks::set_local_time(unsigned hour, unsigned minute) {
  wall_.store((static_cast<std::int64_t>(hour % 24) * 60 + minute % 60) * 60'000'000'000);
}

VirtualTaskRuntime::VirtualTaskRuntime(std::shared_ptr<VirtualClocks> clocks)
    : clocks_(std::move(clocks)) {}

void VirtualTaskRuntime::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(task));
}

void VirtualTaskRuntime::spawn_periodic(std::chrono::nanoseconds period,
                                        std::function<bool()> tick) {
  std::lock_guard lock(mutex_);
  timers_.push(Timer{clocks_->monotonic_now(), next_order_++, period,
                     std::make_shared<std::function<bool()>>(std::move(tick))});
}

std::size_t VirtualTaskRuntime::run_ready() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (ready_.empty()) return ran;
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    task();
    ++ran;
  }
}

void VirtualTaskRuntime::advance(std::chrono::nanoseconds by) {
  const auto target = clocks_->monotonic_now() + by;
  for (;;) {
    run_ready();
    Timer timer;
    {
      std::lock_guard lock(mutex_);
      if (timers_.empty() || timers_.top().due > target) break;
      timer = timers_.top();
      timers_.pop();
    }
    auto now = clocks_->monotonic_now();
    if (timer.due > now) clocks_->advance(timer.due - now);
    if ((*timer.tick)()) {
      timer.due += timer.period;
      std::lock_guard lock(mutex_);
      timers_.push(std::move(timer));
    }
  }
  auto now = clocks_->monotonic_now();
  if (target > now) clocks_->advance(target - now);
  run_ready();
}

void VirtualTaskRuntime::stall(std::chrono::nanoseconds by) {
  clocks_->advance(by);
  advance(std::chrono::nanoseconds::zero());
}

void VirtualTaskRuntime::suspend(std::chrono::nanoseconds by) {
  clocks_->suspend(by);
}

std::size_t VirtualTaskRuntime::active_timers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

std::size_t VirtualTaskRuntime::queued_tasks() const {
  std::lock_guard lock(mutex_);
  return ready_.size();
}

}  // namespace quorvil::testing
