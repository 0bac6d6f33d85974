#include "reminder_engine/testing/tick_model.hpp"

#include <string>
#include <utility>

#include "reminder_engine/time_text.hpp"

namespace quorvil::testing {

void start_tick_model(const std::shared_ptr<ReminderEngine>& engine,
                      std::shared_ptr<EventSink> app) {
  auto run = engine->start_unscheduled();
  if (!run) return;
  const EngineEnvironment& env = engine->environment();
  auto last_check = env.clocks->suspend_aware_now();
  ReminderLoop water(engine, ReminderKind::water, app, *run);
  ReminderLoop stand(engine, ReminderKind::stand, app, *run);
  SleepDetector detector(engine, *run, last_check);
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
    engine_.reset();
    app_.reset();
    return false;
  }
  ++counter_;
  if (counter_ < saturating_minutes_to_seconds(engine->interval(kind_))) return true;

  counter_ = 0;
  if (!engine->enabled(kind_)) return true;
  if (engine->is_in_quiet_hours()) return true;
  if (engine->is_snoozed(kind_)) return true;

  if (app_) {
    try {
      app_->emit("reminder:" + std::string(to_string(kind_)), Json(std::string(to_string(kind_))));
    } catch (...) {
      // A reminder that cannot be delivered is dropped.
    }
  }
  return true;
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
  auto gap = now > last_check_ ? now - last_check_ : std::chrono::nanoseconds::zero();
  if (gap > ReminderEngine::kWakeThreshold) {
    if (env.write_line) {
      env.write_line("System wake detected after " + format_seconds(gap) + " - resetting timers");
    }
    engine->reset_water();
    engine->reset_stand();
  }
  last_check_ = now;
  return true;
}

}  // namespace quorvil::testing
