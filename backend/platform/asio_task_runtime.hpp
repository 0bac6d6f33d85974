#pragma once

// The app's task runtime: a small thread pool over a standalone-Asio
// io_context, with one-shot and periodic timers on steady_clock
// (CLOCK_MONOTONIC) that one more thread sleeps on until the earliest is due
// (never waking in between, unlike Asio's own timers). Timer deadlines are steady_clock instants as nanoseconds
// since its epoch, the same numbers EngineClocks::monotonic_now answers.
//
// A one-shot timer that fires late tells its callback that it ran on time up
// to its deadline: the pool cannot know when a hold-up began.
//
// A periodic timer plans each expiry as the previous expiry plus the period,
// so a tick that runs late does not shift the ones after it: missed ticks are
// caught up one after another. The ticks of one timer never overlap.
// A task or tick that throws is ended, with a line on standard error; the pool
// keeps running.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/task_runtime.hpp"

namespace quorvil {

class AsioTaskRuntime final : public TaskRuntime {
 public:
  explicit AsioTaskRuntime(unsigned threads = 2);
  ~AsioTaskRuntime() override;

  AsioTaskRuntime(const AsioTaskRuntime&) = delete;
  AsioTaskRuntime& operator=(const AsioTaskRuntime&) = delete;

  void spawn(std::function<void()> task) override;
  void spawn_periodic(std::chrono::nanoseconds period, std::function<bool()> tick) override;
  std::shared_ptr<TaskTimer> make_timer(std::function<void(TimerFiring)> fire) override;

  // Stops the pool: running tasks are waited for; pending tasks and timers are
  // destroyed with whatever they hold; later spawns are ignored. Safe to call
  // more than once and from a task of the pool itself (that thread is then
  // left to finish on its own, and pending work is released when it ends).
  void shutdown();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvil
