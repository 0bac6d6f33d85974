#include "reminder_engine/reminder_engine.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "reminder_engine/time_text.hpp"

namespace quorvil {

std::string_view to_string(ReminderKind kind) {
  return kind == ReminderKind::water ? "water" : "stand";
}

Json to_json(const ReminderState& state) {
  Json json = Json::object();
  json["water_enabled"] = state.water_enabled;
  json["stand_enabled"] = state.stand_enabled;
  json["water_interval"] = state.water_interval;
  json["stand_interval"] = state.stand_interval;
  json["snooze_duration"] = state.snooze_duration;
  json["quiet_hours_enabled"] = state.quiet_hours_enabled;
  json["is_in_quiet_hours"] = state.is_in_quiet_hours;
  return json;
}

EngineEnvironment make_system_environment(std::shared_ptr<TaskRuntime> runtime) {
  EngineEnvironment env;
  env.clocks = make_system_clocks();
  env.runtime = std::move(runtime);
  env.write_line = [](std::string_view line) {
    std::string text(line);
    text += '\n';
    // One fwrite per line keeps lines from different threads whole.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  return env;
}

std::shared_ptr<ReminderEngine> ReminderEngine::create_default(EngineEnvironment env) {
  return std::shared_ptr<ReminderEngine>(new ReminderEngine(std::move(env)));
}

ReminderEngine::ReminderEngine(EngineEnvironment env) : env_(std::move(env)) {}

void ReminderEngine::start(std::shared_ptr<EventSink> app) {
  if (running_.exchange(true)) return;
  std::uint64_t generation = generation_.fetch_add(1) + 1;
  {
    std::lock_guard lock(last_check_mutex_);
    last_check_ = env_.clocks->suspend_aware_now();
  }
  run_reminder_loop(ReminderKind::water, app, generation);
  run_reminder_loop(ReminderKind::stand, app, generation);
  run_sleep_detection(generation);
}

void ReminderEngine::stop() {
  running_.store(false);
}

bool ReminderEngine::is_running() const {
  return running_.load();
}

bool ReminderEngine::keeps_running(std::uint64_t generation) const {
  return running_.load() && generation_.load() == generation;
}

void ReminderEngine::run_reminder_loop(ReminderKind kind, std::shared_ptr<EventSink> app,
                                       std::uint64_t generation) {
  ReminderLoop loop(shared_from_this(), kind, std::move(app), generation);
  env_.runtime->spawn_periodic(kReminderTick, [loop]() mutable { return loop.tick(); });
}

void ReminderEngine::run_sleep_detection(std::uint64_t generation) {
  SleepDetector detector(shared_from_this(), generation);
  env_.runtime->spawn_periodic(kSleepCheckPeriod, [detector]() mutable { return detector.tick(); });
}

bool ReminderEngine::water_enabled() const {
  return water_enabled_.load();
}
bool ReminderEngine::stand_enabled() const {
  return stand_enabled_.load();
}
void ReminderEngine::set_water_enabled(bool enabled) {
  water_enabled_.store(enabled);
}
void ReminderEngine::set_stand_enabled(bool enabled) {
  stand_enabled_.store(enabled);
}

namespace {

void flip(std::atomic<bool>& flag) {
  bool value = flag.load();
  while (!flag.compare_exchange_weak(value, !value)) {
  }
}

}  // namespace

void ReminderEngine::flip_water_enabled() {
  flip(water_enabled_);
}
void ReminderEngine::flip_stand_enabled() {
  flip(stand_enabled_);
}

void ReminderEngine::set_water_interval(std::uint64_t minutes) {
  water_interval_.store(minutes);
}
void ReminderEngine::set_stand_interval(std::uint64_t minutes) {
  stand_interval_.store(minutes);
}
void ReminderEngine::set_snooze_duration(std::uint64_t minutes) {
  snooze_duration_.store(minutes);
}
std::uint64_t ReminderEngine::water_interval() const {
  return water_interval_.load();
}
std::uint64_t ReminderEngine::stand_interval() const {
  return stand_interval_.load();
}
std::uint64_t ReminderEngine::snooze_duration() const {
  return snooze_duration_.load();
}

std::uint64_t ReminderEngine::interval(ReminderKind kind) const {
  return kind == ReminderKind::water ? water_interval() : stand_interval();
}

bool ReminderEngine::enabled(ReminderKind kind) const {
  return kind == ReminderKind::water ? water_enabled() : stand_enabled();
}

void ReminderEngine::set_quiet_hours_enabled(bool enabled) {
  quiet_hours_enabled_.store(enabled);
}

void ReminderEngine::set_quiet_hours_start(std::string_view time) {
  if (auto minute = parse_time_of_day(time)) quiet_hours_start_.store(*minute);
}

void ReminderEngine::set_quiet_hours_end(std::string_view time) {
  if (auto minute = parse_time_of_day(time)) quiet_hours_end_.store(*minute);
}

bool ReminderEngine::quiet_hours_enabled() const {
  return quiet_hours_enabled_.load();
}
std::uint64_t ReminderEngine::quiet_hours_start() const {
  return quiet_hours_start_.load();
}
std::uint64_t ReminderEngine::quiet_hours_end() const {
  return quiet_hours_end_.load();
}

bool ReminderEngine::is_in_quiet_hours() const {
  if (!quiet_hours_enabled_.load()) return false;
  std::uint64_t now = env_.clocks->local_time_of_day().minute_of_day();
  return is_quiet_minute(quiet_hours_start_.load(), quiet_hours_end_.load(), now);
}

ReminderState ReminderEngine::get_state() const {
  ReminderState state;
  state.water_enabled = water_enabled_.load();
  state.stand_enabled = stand_enabled_.load();
  state.water_interval = water_interval_.load();
  state.stand_interval = stand_interval_.load();
  state.snooze_duration = snooze_duration_.load();
  state.quiet_hours_enabled = quiet_hours_enabled_.load();
  state.is_in_quiet_hours = is_in_quiet_hours();
  return state;
}

ReminderEngine::Deadline& ReminderEngine::deadline(ReminderKind kind) {
  return kind == ReminderKind::water ? water_ : stand_;
}

const ReminderEngine::Deadline& ReminderEngine::deadline(ReminderKind kind) const {
  return kind == ReminderKind::water ? water_ : stand_;
}

void ReminderEngine::snooze(ReminderKind kind) {
  // The deadline is computed before the lock is taken.
  auto until = saturating_add_minutes(env_.clocks->monotonic_now(), snooze_duration_.load());
  Deadline& target = deadline(kind);
  std::lock_guard lock(target.mutex);
  target.until = until;
}

void ReminderEngine::reset(ReminderKind kind) {
  Deadline& target = deadline(kind);
  std::lock_guard lock(target.mutex);
  target.until.reset();
}

bool ReminderEngine::is_snoozed(ReminderKind kind) const {
  const Deadline& target = deadline(kind);
  std::lock_guard lock(target.mutex);
  return target.until && env_.clocks->monotonic_now() < *target.until;
}

void ReminderEngine::snooze_water() {
  snooze(ReminderKind::water);
}
void ReminderEngine::snooze_stand() {
  snooze(ReminderKind::stand);
}

void ReminderEngine::snooze_next() {
  snooze_water();
  snooze_stand();
}

void ReminderEngine::reset_water() {
  reset(ReminderKind::water);
}
void ReminderEngine::reset_stand() {
  reset(ReminderKind::stand);
}
bool ReminderEngine::is_water_snoozed() const {
  return is_snoozed(ReminderKind::water);
}
bool ReminderEngine::is_stand_snoozed() const {
  return is_snoozed(ReminderKind::stand);
}

const EngineEnvironment& ReminderEngine::environment() const {
  return env_;
}

ReminderLoop::ReminderLoop(std::shared_ptr<ReminderEngine> engine, ReminderKind kind,
                           std::shared_ptr<EventSink> app, std::uint64_t generation)
    : engine_(std::move(engine)), kind_(kind), app_(std::move(app)), generation_(generation) {}

bool ReminderLoop::tick() {
  if (!engine_->keeps_running(generation_)) {
    engine_.reset();
    app_.reset();
    return false;
  }
  ++counter_;
  if (counter_ < saturating_minutes_to_seconds(engine_->interval(kind_))) return true;

  counter_ = 0;
  if (!engine_->enabled(kind_)) return true;
  if (engine_->is_in_quiet_hours()) return true;
  if (engine_->is_snoozed(kind_)) return true;

  if (app_) {
    try {
      app_->emit("reminder:" + std::string(to_string(kind_)), Json(std::string(to_string(kind_))));
    } catch (...) {
      // A reminder that cannot be delivered is dropped.
    }
  }
  return true;
}

SleepDetector::SleepDetector(std::shared_ptr<ReminderEngine> engine, std::uint64_t generation)
    : engine_(std::move(engine)), generation_(generation) {}

bool SleepDetector::tick() {
  if (!engine_->keeps_running(generation_)) {
    engine_.reset();
    return false;
  }
  ReminderEngine& engine = *engine_;
  auto now = engine.env_.clocks->suspend_aware_now();

  std::lock_guard last_check_lock(engine.last_check_mutex_);
  if (engine.last_check_) {
    auto gap =
        now > *engine.last_check_ ? now - *engine.last_check_ : std::chrono::nanoseconds::zero();
    if (gap > ReminderEngine::kWakeThreshold) {
      if (engine.env_.write_line) {
        engine.env_.write_line("System wake detected after " + format_seconds(gap) +
                               " - resetting timers");
      }
      {
        std::lock_guard water_lock(engine.water_.mutex);
        engine.water_.until.reset();
      }
      {
        std::lock_guard stand_lock(engine.stand_.mutex);
        engine.stand_.until.reset();
      }
    }
  }
  engine.last_check_ = now;
  return true;
}

}  // namespace quorvil
