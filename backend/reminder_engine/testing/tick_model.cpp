/*
 * Runs the engine's reminders as three periodic tasks, each with its own copy of its loop or
 * detector as mutable state. Every tick first locks the weak engine and checks with keeps_running
 * that its run still holds, answering false otherwise so the runtime drops it. A reminder loop
 * counts one tick per second towards the kind's interval, may park a due point in held_ while a
 * condition holds, and sends every outcome through report. The sleep detector compares
 * suspend-aware instants between looks.
 */
#include "reminder_engine/testing/tick_model.hpp"

#include <string>
#include <utility>

#include "reminder_engine/time_text.hpp"

namespace quorvil::testing {

void start_tick_model(const std::shared_ptr<ReminderEngine>& engine,
                      std::shared_ptr<EventSink> app) {
  // The run number answered here is stored in each task so that every later tick can ask
  // keeps_running whether this run still holds.
  auto run = engine->start_unscheduled();
  if (!run) return;
  const EngineEnvironment& env = engine->environment();
  // Taken before the tasks are spawned, so the detector's first gap is measured from start.
  auto last_check = env.clocks->suspend_aware_now();
  ReminderLoop water(engine, ReminderKind::water, app, *run);
  ReminderLoop stand(engine, ReminderKind::stand, app, *run);
  SleepDetector detector(engine, *run, last_check);
  // The lambdas capture copies of the loops and detector; mutable lets each tick update that
  // copy's state.
  env.runtime->spawn_periodic(ReminderEngine::kReminderTick,
                              [water]() mutable { return water.tick(); });
  env.runtime->spawn_periodic(ReminderEngine::kReminderTick,
                              [stand]() mutable { return stand.tick(); });
  env.runtime->spawn_periodic(ReminderEngine::kSleepCheckPeriod,
                              [detector]() mutable { return detector.tick(); });
}

ReminderLoop::ReminderLoop(std::shared_ptr<ReminderEngine> engine, ReminderKind kind,
                           std::shared_ptr<EventSink> app, std::uint64_t run)
    : engine_(std::move(engine)), kind_(kind), app_(std::move(app)), run_(run) {}

bool ReminderLoop::tick() {
  auto engine = engine_.lock();
  if (!engine || !engine->keeps_running(run_)) {
    // Dropping both references lets the engine and the app sink go even while the runtime still
    // keeps the closure.
    engine_.reset();
    app_.reset();
    return false;
  }
  // The tick's own index, taken before counting it, so held_ records the tick a hold began on.
  const std::uint64_t tick = ticks_++;
  if (kind_ == ReminderKind::stand && engine->take_stand_break()) {
    counter_ = 0;
    if (held_) {
      held_.reset();
      report(*engine, SkipReason::away);
    }
  }

  const auto hold = engine->holding_condition();
  // The hold limit expressed in ticks: with a one-second tick, a five-minute limit gives 300.
  const auto hold_limit = static_cast<std::uint64_t>(ReminderEngine::kHoldLimit /
                                                     ReminderEngine::kReminderTick);
  const auto suspend_aware = engine->environment().clocks->suspend_aware_now();
  const auto hold_here = [&] {
    held_ = tick;
    held_since_ = suspend_aware;
  };
  if (held_) {
    if (!hold) {
      held_.reset();
      report(*engine, engine->gate(kind_));
    } else if (tick - *held_ >= hold_limit || suspend_aware - held_since_ >= ReminderEngine::kHoldLimit) {
      held_.reset();
      report(*engine, hold);
    }
  }
  // If the snooze was extended, waiting moves to the new deadline; if the snooze was cleared, the
  // comeback is dropped.
  if (comeback_ && engine->environment().clocks->monotonic_now() >= *comeback_) {
    auto deadline = engine->snooze_deadline(kind_);
    if (!deadline) {
      comeback_.reset();
    } else if (*deadline > *comeback_) {
      comeback_ = deadline;
    } else {
      comeback_.reset();
      if (!engine->gate(kind_, false)) {
        // A due point still held from before is reported as skipped, so the new hold replaces it
        // rather than losing it silently.
        if (hold && held_) report(*engine, hold);
        if (hold) {
          hold_here();
        } else {
          report(*engine, std::nullopt);
        }
      }
    }
  }

  ++counter_;
  // One tick is one second, so the interval in minutes is compared as seconds; the saturating
  // product keeps a huge interval from wrapping to a small one.
  if (counter_ < saturating_minutes_to_seconds(engine->interval(kind_))) return true;

  counter_ = 0;
  auto gated = engine->gate(kind_);
  if (gated) {
    report(*engine, gated);
    // A comeback is planned only for a snooze and only when the engine enables it.
    if (gated == SkipReason::snoozed && engine->snooze_comeback_enabled()) {
      comeback_ = engine->snooze_deadline(kind_);
    }
    return true;
  }
  if (hold) {
    if (held_) report(*engine, hold);
    hold_here();
    return true;
  }
  report(*engine, std::nullopt);
  return true;
}

void ReminderLoop::report(ReminderEngine& engine, std::optional<SkipReason> skipped) {
  std::string name(to_string(kind_));
  // Any exception from emit is swallowed, and the outcome is still noted below, also when there is
  // no sink.
  if (app_) {
    try {
      if (skipped) {
        app_->emit(std::string(ReminderEngine::kSkippedEvent),
                   Json{{"kind", name}, {"reason", std::string(to_string(*skipped))}});
      } else {
        app_->emit("reminder:" + name, Json(name));
      }
    } catch (...) {
      // A reminder that cannot be delivered is dropped.
    }
  }
  engine.note_outcome(kind_, skipped);
}

SleepDetector::SleepDetector(std::shared_ptr<ReminderEngine> engine, std::uint64_t run,
                             std::chrono::nanoseconds last_check)
    : engine_(std::move(engine)), run_(run), last_check_(last_check) {}

bool SleepDetector::tick() {
  auto engine = engine_.lock();
  if (!engine || !engine->keeps_running(run_)) {
    engine_.reset();
    return false;
  }
  const EngineEnvironment& env = engine->environment();
  auto now = env.clocks->suspend_aware_now();
  // The gap is clamped to zero if the clock reads earlier than the previous look.
  auto gap = now > last_check_ ? now - last_check_ : std::chrono::nanoseconds::zero();
  if (gap > ReminderEngine::kWakeThreshold) {
    if (env.write_line) {
      env.write_line("System wake detected after " + format_seconds(gap) + " - resetting timers");
    }
    engine->reset_water();
    engine->reset_stand();
  }
  // Updated on every tick, so each gap covers only the time since the previous look.
  last_check_ = now;
  return true;
}

}  // namespace quorvil::testing
