#include "reminder_engine/reminder_engine.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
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

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kTickNs = std::chrono::nanoseconds(ReminderEngine::kReminderTick).count();
constexpr std::int64_t kLookEvery =
    ReminderEngine::kSleepCheckPeriod / ReminderEngine::kReminderTick;  // ticks
constexpr std::int64_t kDayNs = 24LL * 3600 * 1'000'000'000;
// A countdown index no run reaches (about 146 billion years of seconds).
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max() / 2;

std::int64_t interval_ticks(std::uint64_t minutes) {
  std::uint64_t seconds = saturating_minutes_to_seconds(minutes);
  return seconds >= static_cast<std::uint64_t>(kNever) ? kNever
                                                         : static_cast<std::int64_t>(seconds);
}

// The first multiple of `step` at or after `k` (k >= 0).
std::int64_t round_up(std::int64_t k, std::int64_t step) {
  return (k + step - 1) / step * step;
}

// "HH:MM" of a time since local midnight.
std::string local_text(nanoseconds since_midnight) {
  auto minutes = (since_midnight.count() % kDayNs + kDayNs) % kDayNs / 60'000'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes / 60),
                static_cast<int>(minutes % 60));
  return text;
}

// Seconds as a JSON number: an integer when whole, else a fraction.
Json seconds_json(nanoseconds value) {
  auto count = value.count();
  if (count % 1'000'000'000 == 0) return Json(count / 1'000'000'000);
  return Json(static_cast<double>(count) / 1e9);
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json to_json(const KindSchedule& schedule) {
  Json json = Json::object();
  json["next_due_in_seconds"] =
      schedule.next_due_in ? seconds_json(*schedule.next_due_in) : Json(nullptr);
  json["next_due_local"] = optional_text(schedule.next_due_local);
  json["reason"] = std::string(to_string(schedule.reason));
  json["until_local"] = optional_text(schedule.until_local);
  return json;
}

}  // namespace

std::string_view to_string(KindSchedule::Reason reason) {
  switch (reason) {
    case KindSchedule::Reason::scheduled:
      return "scheduled";
    case KindSchedule::Reason::off:
      return "off";
    case KindSchedule::Reason::quiet_hours:
      return "quiet_hours";
    case KindSchedule::Reason::snoozed:
      return "snoozed";
  }
  return "off";
}

Json to_json(const ReminderSchedule& schedule) {
  Json json = Json::object();
  json["water"] = to_json(schedule.water);
  json["stand"] = to_json(schedule.stand);
  return json;
}

// The clocks read once for one piece of work.
struct ReminderEngine::Now {
  nanoseconds monotonic;
  nanoseconds suspend_aware;
};

// What a piece of work emits and writes, in order, delivered after the lock is
// released so a listener may call the engine again.
struct ReminderEngine::Outputs {
  struct Item {
    bool is_event;
    std::string text;  // event name or line
    Json payload;
  };
  std::shared_ptr<EventSink> app;
  std::vector<Item> items;

  void event(std::string name, Json payload) {
    items.push_back({true, std::move(name), std::move(payload)});
  }
  void line(std::string text) { items.push_back({false, std::move(text), nullptr}); }
};

// The state of one run, as the ticking model would hold it. Second number k of
// the run (k = 0, 1, ...) falls at start + k seconds on the timers' clock; the
// sleep detector looks at every fifth one (k = 0, 5, 10, ...).
struct ReminderEngine::Scheduler {
  std::shared_ptr<TaskTimer> timer;  // kept across runs

  bool active = false;  // this engine's own schedule drives the current run
  std::shared_ptr<EventSink> app;
  nanoseconds start{0};
  // Seconds up to this one have been accounted for (-1: none yet). Until the
  // first firing, second 0 is still pending, as a ticking task's first tick
  // would be before the runtime's next turn.
  std::int64_t processed = -1;
  bool first_fired = false;
  // The second of each kind's last due point (-1: the countdown began at start).
  std::int64_t last_due[2] = {-1, -1};
  // The sleep detector's last look on the suspend-aware clock.
  nanoseconds last_check{0};
  // Suspend-aware minus timers' clock, as far as the engine knows: the time
  // spent suspended so far.
  nanoseconds suspended{0};
  std::optional<nanoseconds> armed;
  std::optional<ReminderSchedule> published;
  nanoseconds published_at{0};

  // The instant of `second`, held at the largest instant instead of overflowing.
  nanoseconds instant(std::int64_t second) const {
    auto room = (nanoseconds::max() - start).count() / kTickNs;
    if (second >= room) return nanoseconds::max();
    return start + nanoseconds(second * kTickNs);
  }
  // The last second whose instant is at or before `at` (-1 before the start).
  std::int64_t second_at(nanoseconds at) const {
    if (at < start) return -1;
    return (at - start).count() / kTickNs;
  }
  // The first second whose instant is at or after `at`.
  std::int64_t second_from(nanoseconds at) const {
    if (at <= start) return 0;
    auto ns = (at - start).count();
    return ns / kTickNs + (ns % kTickNs != 0 ? 1 : 0);
  }
};

std::shared_ptr<ReminderEngine> ReminderEngine::create_default(EngineEnvironment env) {
  return std::shared_ptr<ReminderEngine>(new ReminderEngine(std::move(env)));
}

ReminderEngine::ReminderEngine(EngineEnvironment env)
    : env_(std::move(env)), scheduler_(std::make_unique<Scheduler>()) {}

ReminderEngine::~ReminderEngine() {
  if (scheduler_->timer) scheduler_->timer->cancel();
}

ReminderEngine::Now ReminderEngine::read_now() const {
  return Now{env_.clocks->monotonic_now(), env_.clocks->suspend_aware_now()};
}

void ReminderEngine::start(std::shared_ptr<EventSink> app) {
  if (running_.exchange(true)) return;
  generation_.fetch_add(1);
  Outputs out;
  {
    std::lock_guard lock(schedule_mutex_);
    Scheduler& s = *scheduler_;
    if (!s.timer) {
      std::weak_ptr<ReminderEngine> weak = weak_from_this();
      s.timer = env_.runtime->make_timer([weak](TimerFiring firing) {
        if (auto engine = weak.lock()) engine->on_timer(firing);
      });
    }
    Now now = read_now();
    s.active = true;
    s.app = std::move(app);
    s.start = now.monotonic;
    s.processed = -1;
    s.first_fired = false;
    s.last_due[0] = s.last_due[1] = -1;
    s.last_check = now.suspend_aware;
    s.suspended = now.suspend_aware - now.monotonic;
    s.armed.reset();
    s.published.reset();
    plan(now, out);
    out.app = s.app;
  }
  deliver(out);
}

std::optional<std::uint64_t> ReminderEngine::start_unscheduled() {
  if (running_.exchange(true)) return std::nullopt;
  return generation_.fetch_add(1) + 1;
}

void ReminderEngine::stop() {
  running_.store(false);
  std::lock_guard lock(schedule_mutex_);
  Scheduler& s = *scheduler_;
  s.active = false;
  s.app.reset();
  s.armed.reset();
  if (s.timer) s.timer->cancel();
}

bool ReminderEngine::is_running() const {
  return running_.load();
}

bool ReminderEngine::keeps_running(std::uint64_t run) const {
  return running_.load() && generation_.load() == run;
}

template <typename Change>
void ReminderEngine::change_and_plan(Change&& change) {
  Outputs out;
  {
    std::lock_guard lock(schedule_mutex_);
    Scheduler& s = *scheduler_;
    if (!s.active) {
      change();
      return;
    }
    Now now = read_now();
    catch_up_to_now(now, out);
    change();
    plan(now, out);
    out.app = s.app;
  }
  deliver(out);
}

void ReminderEngine::resumed() {
  Outputs out;
  {
    std::lock_guard lock(schedule_mutex_);
    Scheduler& s = *scheduler_;
    if (!s.active) return;
    Now now = read_now();
    // The seconds up to now passed before the suspend (the timers' clock stood
    // still during it); the looks after now see the suspended time.
    if (s.first_fired) {
      auto limit = now.monotonic;
      if (s.armed && *s.armed <= limit) limit = *s.armed - nanoseconds(1);
      run_ticks(s.second_at(limit), true, now, out);
    }
    s.suspended = now.suspend_aware - now.monotonic;
    plan(now, out);
    out.app = s.app;
  }
  deliver(out);
}

void ReminderEngine::local_time_changed() {
  change_and_plan([] {});
}

void ReminderEngine::on_timer(const TimerFiring& firing) {
  Outputs out;
  {
    std::lock_guard lock(schedule_mutex_);
    Scheduler& s = *scheduler_;
    // A firing of an arming already replaced or cancelled: the live one follows.
    if (!s.active || !s.armed || *s.armed != firing.deadline) return;
    s.armed.reset();
    Now now = read_now();
    adopt_unannounced_suspend(now);
    if (s.first_fired) {
      // Seconds before the deadline ran on time unless the runtime says it was
      // held up earlier; the rest run late, now, as caught-up ticks do.
      auto on_time = std::min(firing.on_time_until, firing.deadline - nanoseconds(1));
      run_ticks(s.second_at(on_time), true, now, out);
    }
    s.first_fired = true;
    run_ticks(s.second_at(now.monotonic), false, now, out);
    plan(now, out);
    out.app = s.app;
  }
  deliver(out);
}

void ReminderEngine::deliver(Outputs& outputs) {
  for (auto& item : outputs.items) {
    if (!item.is_event) {
      if (env_.write_line) env_.write_line(item.text);
      continue;
    }
    if (!outputs.app) continue;
    try {
      outputs.app->emit(item.text, item.payload);
    } catch (...) {
      // A reminder that cannot be delivered is dropped.
    }
  }
}

void ReminderEngine::catch_up_to_now(const Now& now, Outputs& out) {
  Scheduler& s = *scheduler_;
  adopt_unannounced_suspend(now);
  if (!s.first_fired) return;
  auto limit = now.monotonic;
  // A firing that is due but has not run yet accounts for its own seconds.
  if (s.armed && *s.armed <= limit) limit = *s.armed - nanoseconds(1);
  run_ticks(s.second_at(limit), true, now, out);
}

void ReminderEngine::adopt_unannounced_suspend(const Now& now) {
  // Nobody said the system slept, but the clocks say so: count the suspend
  // from the last second accounted for, so the next look reports it.
  Scheduler& s = *scheduler_;
  auto suspended = now.suspend_aware - now.monotonic;
  if (suspended - s.suspended > std::chrono::milliseconds(1)) s.suspended = suspended;
}

void ReminderEngine::run_ticks(std::int64_t last, bool on_time, const Now& now, Outputs& out) {
  Scheduler& s = *scheduler_;
  if (last <= s.processed) return;
  auto reading = [&](std::int64_t second) {
    return on_time ? s.instant(second) + s.suspended : now.suspend_aware;
  };
  const std::int64_t from = s.processed + 1;
  const std::int64_t first_look = round_up(from, kLookEvery);
  if (first_look > last) {
    run_due_points(from, last, out);
  } else {
    // At one second the countdowns go before the look. Only the first look
    // can see a gap: the ones after it come 5 s later on time, or at the same
    // instant when caught up late.
    run_due_points(from, first_look, out);
    look(reading(first_look), out);
    run_due_points(first_look + 1, last, out);
    std::int64_t last_look = last - last % kLookEvery;
    if (last_look > first_look) s.last_check = reading(last_look);
  }
  s.processed = last;
}

void ReminderEngine::run_due_points(std::int64_t from, std::int64_t to, Outputs& out) {
  Scheduler& s = *scheduler_;
  if (from > to) return;
  struct Kind {
    ReminderKind kind;
    std::int64_t next;  // the next due second in [from, to], or kNever
    std::int64_t step;
    bool emits;
  };
  Kind kinds[2];
  for (int i = 0; i < 2; ++i) {
    ReminderKind kind = i == 0 ? ReminderKind::water : ReminderKind::stand;
    std::int64_t n = interval_ticks(interval(kind));
    std::int64_t first = n >= kNever ? kNever : std::max(s.last_due[i] + n, from);
    std::int64_t step = std::max<std::int64_t>(n, 1);
    bool emits = false;
    if (first <= to) {
      // The gates, in order, as they stand now: every due point this call
      // covers is judged at this instant (later ones are caught up late; on
      // time they are only those of a disabled kind).
      emits = enabled(kind) && !is_in_quiet_hours() && !is_snoozed(kind);
      if (!emits) {
        std::int64_t count = (to - first) / step + 1;
        s.last_due[i] = first + (count - 1) * step;
        first = kNever;
      }
    } else {
      first = kNever;
    }
    kinds[i] = Kind{kind, first, step, emits};
  }
  // Emitting kinds, merged in order of their seconds, water first at a tie.
  for (;;) {
    int i = kinds[0].next <= kinds[1].next ? 0 : 1;
    Kind& k = kinds[i];
    if (k.next > to) break;
    s.last_due[i] = k.next;
    std::string name(to_string(k.kind));
    out.event("reminder:" + name, Json(name));
    k.next += k.step;
  }
}

void ReminderEngine::look(nanoseconds suspend_aware, Outputs& out) {
  Scheduler& s = *scheduler_;
  auto gap = suspend_aware > s.last_check ? suspend_aware - s.last_check : nanoseconds::zero();
  if (gap > kWakeThreshold) {
    out.line("System wake detected after " + format_seconds(gap) + " - resetting timers");
    {
      std::lock_guard water_lock(water_.mutex);
      water_.until.reset();
    }
    {
      std::lock_guard stand_lock(stand_.mutex);
      stand_.until.reset();
    }
  }
  s.last_check = suspend_aware;
}

void ReminderEngine::plan(const Now& now, Outputs& out) {
  Scheduler& s = *scheduler_;
  nanoseconds next;
  if (!s.first_fired) {
    next = s.start;
  } else {
    next = nanoseconds::max();
    for (int i = 0; i < 2; ++i) {
      ReminderKind kind = i == 0 ? ReminderKind::water : ReminderKind::stand;
      if (!enabled(kind)) continue;
      std::int64_t n = interval_ticks(interval(kind));
      if (n >= kNever) continue;
      next = std::min(next, s.instant(std::max(s.last_due[i] + n, s.processed + 1)));
    }
    // The next look sees a wake, or else the latest instant from which a
    // hold-up of the process would: 30 minutes after the last look.
    std::int64_t look = round_up(s.processed + 1, kLookEvery);
    auto look_at = s.instant(look);
    if (look_at + s.suspended - s.last_check > kWakeThreshold) {
      next = std::min(next, look_at);
    } else {
      next = std::min(next, s.last_check - s.suspended + kWakeThreshold + nanoseconds(1));
    }
  }
  if (!s.armed || *s.armed != next) {
    s.armed = next;
    s.timer->arm(next);
  }

  ReminderSchedule schedule = compute_schedule(now);
  // Compare on absolute instants: the same plan seen later is no change.
  auto absolute = [&](ReminderSchedule value) {
    for (KindSchedule* k : {&value.water, &value.stand}) {
      if (k->next_due_in) *k->next_due_in += now.monotonic;
    }
    return value;
  };
  ReminderSchedule key = absolute(schedule);
  if (!s.published || *s.published != key) {
    s.published = key;
    out.event(std::string(kScheduleEvent), to_json(schedule));
  }
}

ReminderSchedule ReminderEngine::schedule() {
  Outputs out;
  ReminderSchedule result;
  {
    std::lock_guard lock(schedule_mutex_);
    Now now = read_now();
    if (scheduler_->active) catch_up_to_now(now, out);
    result = compute_schedule(now);
    out.app = scheduler_->app;
  }
  deliver(out);
  return result;
}

ReminderSchedule ReminderEngine::compute_schedule(const Now& now) const {
  return ReminderSchedule{compute_kind_schedule(ReminderKind::water, now),
                          compute_kind_schedule(ReminderKind::stand, now)};
}

std::optional<nanoseconds> ReminderEngine::snooze_deadline(ReminderKind kind) const {
  const Deadline& target = deadline(kind);
  std::lock_guard lock(target.mutex);
  return target.until;
}

KindSchedule ReminderEngine::compute_kind_schedule(ReminderKind kind, const Now& now) const {
  const Scheduler& s = *scheduler_;
  KindSchedule result;
  if (!s.active || !enabled(kind)) return result;  // off

  const int i = kind == ReminderKind::water ? 0 : 1;
  const std::int64_t n = interval_ticks(interval(kind));
  const std::int64_t step = std::max<std::int64_t>(n, 1);
  const auto wall_now = env_.clocks->local_time_since_midnight();
  const auto wall_at = [&](nanoseconds instant) {
    // Computed in whole days first so far instants cannot overflow.
    auto ahead = instant - now.monotonic;
    return nanoseconds(((wall_now.count() + ahead.count() % kDayNs) % kDayNs + kDayNs) % kDayNs);
  };
  const bool quiet_on = quiet_hours_enabled();
  const auto quiet_start = quiet_hours_start();
  const auto quiet_end = quiet_hours_end();
  const auto quiet_at = [&](nanoseconds instant) {
    if (!quiet_on) return false;
    auto minute = static_cast<std::uint64_t>(wall_at(instant).count() / 60'000'000'000);
    return is_quiet_minute(quiet_start, quiet_end, minute);
  };
  const auto snoozed_until = snooze_deadline(kind);
  const auto snoozed_at = [&](nanoseconds instant) {
    return snoozed_until && instant < *snoozed_until;
  };
  // The first due second at or after `second` in this kind's sequence.
  std::int64_t first = n >= kNever ? kNever : std::max(s.last_due[i] + n, s.processed + 1);
  const auto due_from = [&](std::int64_t second) {
    if (second <= first) return first;
    std::int64_t steps = (second - first + step - 1) / step;
    if (steps > (kNever - first) / step) return kNever;
    return first + steps * step;
  };

  result.reason = KindSchedule::Reason::scheduled;
  std::int64_t due = first;
  // Each round skips past one quiet period or snooze; a schedule still blocked
  // after a few weeks' worth of them has no next delivered due point.
  for (int round = 0; round < 64 && due < kNever; ++round) {
    auto at = s.instant(due);
    if (at == nanoseconds::max()) break;
    bool quiet = quiet_at(at);
    bool snoozed = !quiet && snoozed_at(at);
    if (!quiet && !snoozed) {
      result.next_due_in = at - now.monotonic;
      result.next_due_local = local_text(wall_at(at));
      return result;
    }
    if (round == 0) {
      if (quiet) {
        result.reason = KindSchedule::Reason::quiet_hours;
        result.until_local = local_text(std::chrono::minutes(quiet_end));
      } else {
        result.reason = KindSchedule::Reason::snoozed;
        result.until_local = local_text(wall_at(*snoozed_until));
      }
    }
    nanoseconds until;
    if (quiet) {
      auto end_ns = static_cast<std::int64_t>(quiet_end) * 60'000'000'000;
      auto to_end = ((end_ns - wall_at(at).count()) % kDayNs + kDayNs) % kDayNs;
      if (to_end == 0) to_end = kDayNs;
      until = at + nanoseconds(to_end);
    } else {
      until = *snoozed_until;
    }
    due = due_from(s.second_from(until));
  }
  return result;
}

bool ReminderEngine::water_enabled() const {
  return water_enabled_.load();
}
bool ReminderEngine::stand_enabled() const {
  return stand_enabled_.load();
}
void ReminderEngine::set_water_enabled(bool enabled) {
  change_and_plan([&] { water_enabled_.store(enabled); });
}
void ReminderEngine::set_stand_enabled(bool enabled) {
  change_and_plan([&] { stand_enabled_.store(enabled); });
}

namespace {

void flip(std::atomic<bool>& flag) {
  bool value = flag.load();
  while (!flag.compare_exchange_weak(value, !value)) {
  }
}

}  // namespace

void ReminderEngine::flip_water_enabled() {
  change_and_plan([&] { flip(water_enabled_); });
}
void ReminderEngine::flip_stand_enabled() {
  change_and_plan([&] { flip(stand_enabled_); });
}

void ReminderEngine::set_water_interval(std::uint64_t minutes) {
  change_and_plan([&] { water_interval_.store(minutes); });
}
void ReminderEngine::set_stand_interval(std::uint64_t minutes) {
  change_and_plan([&] { stand_interval_.store(minutes); });
}
void ReminderEngine::set_snooze_duration(std::uint64_t minutes) {
  change_and_plan([&] { snooze_duration_.store(minutes); });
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
  change_and_plan([&] { quiet_hours_enabled_.store(enabled); });
}

void ReminderEngine::set_quiet_hours_start(std::string_view time) {
  if (auto minute = parse_time_of_day(time)) {
    change_and_plan([&] { quiet_hours_start_.store(*minute); });
  }
}

void ReminderEngine::set_quiet_hours_end(std::string_view time) {
  if (auto minute = parse_time_of_day(time)) {
    change_and_plan([&] { quiet_hours_end_.store(*minute); });
  }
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
  // The deadline is computed before any lock is taken.
  auto until = saturating_add_minutes(env_.clocks->monotonic_now(), snooze_duration_.load());
  change_and_plan([&] {
    Deadline& target = deadline(kind);
    std::lock_guard lock(target.mutex);
    target.until = until;
  });
}

void ReminderEngine::reset(ReminderKind kind) {
  change_and_plan([&] {
    Deadline& target = deadline(kind);
    std::lock_guard lock(target.mutex);
    target.until.reset();
  });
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

}  // namespace quorvil
