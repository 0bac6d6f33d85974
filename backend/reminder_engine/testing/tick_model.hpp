#pragma once

// The reminder engine's background work as plain periodic ticks: a reminder
// loop per kind that counts one second per tick, and a sleep detector that
// looks every 5 seconds. This is the straightforward model the engine's own
// schedule must reproduce exactly; tests and the engine simulator keep it as
// the reference the schedule is compared with. It is not used by the app.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/event_sink.hpp"
#include "platform/task_runtime.hpp"
#include "reminder_engine/reminder_engine.hpp"

namespace quorvil::testing {

// Marks `engine` running without its own schedule and spawns the two reminder
// loops and the sleep detector as periodic tasks on the engine's runtime, in
// that order. Does nothing when the engine already runs. The tasks hold the
// engine weakly (the engine holds the runtime that holds them) and end once it
// is gone or stopped.
void start_tick_model(const std::shared_ptr<ReminderEngine>& engine,
                      std::shared_ptr<EventSink> app);

// One reminder loop's tick: counts a second and, at each due point, emits the
// kind's event unless a gate drops it (off, quiet hours, work hours, paused,
// snoozed: ReminderEngine::gate) or a desk condition holds it. The counter
// restarts at every due point whatever the gates say. Before counting, a tick
// restarts the stand countdown after a long enough away stretch, lets a held
// due point go (the conditions ended) or drops it (it waited the limit), and
// brings back a due point dropped by a snooze once that snooze has ended.
// Every skipped due point, a kind switched off included, is reported as
// "reminder:skipped", and every outcome is noted in the engine's recent list. Answers false once
// the task should end.
class ReminderLoop {
 public:
  ReminderLoop(std::shared_ptr<ReminderEngine> engine, ReminderKind kind,
               std::shared_ptr<EventSink> app, std::uint64_t run);

  bool tick();
  std::uint64_t counter() const { return counter_; }

 private:
  void report(ReminderEngine& engine, std::optional<SkipReason> skipped);

  std::weak_ptr<ReminderEngine> engine_;
  ReminderKind kind_;
  std::shared_ptr<EventSink> app_;
  std::uint64_t run_;
  std::uint64_t counter_ = 0;
  std::uint64_t ticks_ = 0;              // ticks so far, this one not counted
  std::optional<std::uint64_t> held_;    // the tick of a held due point
  std::chrono::nanoseconds held_since_{};  // the suspend-aware clock then
  std::optional<std::chrono::nanoseconds> comeback_;  // a snooze's end to come back at
};

// The sleep detector's tick: measures the time since its previous look on the
// suspend-aware clock; a gap longer than 30 minutes writes
// "System wake detected after <gap> - resetting timers" and clears both snooze
// deadlines. Answers false once the task should end.
class SleepDetector {
 public:
  SleepDetector(std::shared_ptr<ReminderEngine> engine, std::uint64_t run,
                std::chrono::nanoseconds last_check);

  bool tick();

 private:
  std::weak_ptr<ReminderEngine> engine_;
  std::uint64_t run_;
  std::chrono::nanoseconds last_check_;
};

}  // namespace quorvil::testing
