#pragma once

// The async task runtime the back end runs its background work on: detached
// tasks and periodic timers. The app uses a thread pool on the monotonic
// clock; tests and the engine simulator use a virtual runtime they step by hand.

#include <chrono>
#include <functional>

namespace quorvil {

class TaskRuntime {
 public:
  virtual ~TaskRuntime() = default;

  // Runs `task` once on a worker thread. Nobody waits for it.
  virtual void spawn(std::function<void()> task) = 0;

  // Runs `tick` at once, then every `period` on the timers' clock. A late tick
  // runs as soon as it can and the ticks after it keep their planned times, so
  // missed ticks are caught up one after another. The timer ends when `tick`
  // returns false.
  virtual void spawn_periodic(std::chrono::nanoseconds period, std::function<bool()> tick) = 0;
};

}  // namespace quorvil
