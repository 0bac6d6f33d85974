#pragma once

// The async task runtime the back end runs its background work on: detached
// tasks, one-shot timers and periodic timers. The app uses a thread pool on the
// monotonic clock; tests and the engine simulator use a virtual runtime they
// step by hand.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace quorvil {

// A one-shot timer on the runtime's timers' clock that can be armed again and
// again. Arming replaces any earlier arming that has not fired yet; a deadline
// already past fires as soon as the runtime can. Safe to use from any thread.
class TaskTimer {
 public:
  virtual ~TaskTimer() = default;

  // `deadline` is an instant of the timers' clock (nanoseconds since its origin).
  virtual void arm(std::chrono::nanoseconds deadline) = 0;
  // Forgets the pending arming, if any. A firing already under way still ends.
  virtual void cancel() = 0;
};

// What a timer's callback is told when it fires. A runtime that knows it was
// held up (the virtual runtime's stall) fires every armed timer at the end of
// the hold-up, also before its deadline, so its owner can catch up on what the
// hold-up changed; the timer is then no longer armed.
struct TimerFiring {
  // The instant the timer was armed for (later than now for such a firing).
  std::chrono::nanoseconds deadline;
  // The runtime ran its timers on time up to this instant (never later than
  // `deadline`). It is earlier when the runtime knows that it was held up
  // since then and is catching up late.
  std::chrono::nanoseconds on_time_until;
};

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

  // A new, unarmed one-shot timer whose firings run `fire` on a worker thread.
  // Firings of one timer never overlap. The timer's callback may be dropped
  // without a call when the runtime shuts down.
  virtual std::shared_ptr<TaskTimer> make_timer(std::function<void(TimerFiring)> fire) {
    (void)fire;
    throw std::logic_error("this task runtime has no one-shot timers");
  }
};

}  // namespace quorvil
