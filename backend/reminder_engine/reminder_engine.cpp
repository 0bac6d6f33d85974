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
  json["until_in_seconds"] = schedule.until_in ? seconds_json(*schedule.until_in) : Json(nullptr);
  json["held"] = schedule.held ? Json(std::string(to_string(*schedule.held))) : Json(nullptr);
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
    case KindSchedule::Reason::paused:
      return "paused";
    case KindSchedule::Reason::outside_work_hours:
      return "outside_work_hours";
  }
  return "off";
}

std::string_view to_string(SkipReason reason) {
  switch (reason) {
    case SkipReason::off:
      return "off";
    case SkipReason::quiet_hours:
      return "quiet_hours";
    case SkipReason::outside_work_hours:
      return "outside_work_hours";
    case SkipReason::paused:
      return "paused";
    case SkipReason::snoozed:
      return "snoozed";
    case SkipReason::away:
      return "away";
    case SkipReason::do_not_disturb:
      return "do_not_disturb";
    case SkipReason::full_screen:
      return "full_screen";
  }
  return "off";
}

Json to_json(const RecentReminder& reminder) {
  Json json = Json::object();
  json["kind"] = std::string(to_string(reminder.kind));
  json["at_ms"] = reminder.at_ms;
  json["delivered"] = !reminder.skipped && !reminder.not_shown;
  if (reminder.skipped) {
    json["reason"] = std::string(to_string(*reminder.skipped));
  } else {
    json["reason"] = reminder.not_shown ? Json("not_shown") : Json(nullptr);
  }
  return json;
}

namespace {
constexpr std::string_view kWeekdays[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
}  // namespace

std::optional<unsigned> parse_weekday(std::string_view name) {
  for (unsigned day = 0; day < 7; ++day) {
    if (kWeekdays[day] == name) return day;
  }
  return std::nullopt;
}

std::string_view weekday_name(unsigned weekday) {
  return kWeekdays[weekday % 7];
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
  // Per kind: the second of a due point held by a desk condition (and the
  // suspend-aware clock's reading then), and the snooze end a due point
  // dropped by that snooze comes back at.
  std::optional<std::int64_t> held[2];
  nanoseconds held_since[2] = {};
  std::optional<nanoseconds> comeback[2];
  // A stand break was counted while a stand due point was held: that point
  // is dropped ("away") at the next second instead of coming on the return.
  bool break_drops_held_stand = false;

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
  // What the suspend-aware clock reads at `second`: on time, the second's own
  // instant plus the time suspended; caught up late, `late` (the reading now).
  nanoseconds suspend_aware_at(std::int64_t second, bool on_time, nanoseconds late) const {
    return on_time ? instant(second) + suspended : late;
  }
  // The first second at or after `from` at which the due point held for
  // kind `i` has waited its limit: `limit` seconds, or kHoldLimit on the
  // suspend-aware clock (a suspend counts as waiting), whichever comes first.
  std::int64_t hold_ends(int i, std::int64_t from, std::int64_t limit, bool on_time, nanoseconds late) const {
    std::int64_t by_seconds = *held[i] + limit;
    std::int64_t by_clock = kNever;
    auto ends_at = held_since[i] + kHoldLimit;
    if (on_time) {
      by_clock = second_from(ends_at - suspended);
    } else if (late >= ends_at) {
      by_clock = from;
    }
    return std::max(std::min(by_seconds, by_clock), from);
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
    for (int i = 0; i < 2; ++i) {
      s.held[i].reset();
      s.comeback[i].reset();
    }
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
  auto reading = [&](std::int64_t second) { return s.suspend_aware_at(second, on_time, now.suspend_aware); };
  const std::int64_t from = s.processed + 1;
  const std::int64_t first_look = round_up(from, kLookEvery);
  if (first_look > last) {
    run_due_points(from, last, on_time, now, out);
  } else {
    // At one second the countdowns go before the look. Only the first look
    // can see a gap: the ones after it come 5 s later on time, or at the same
    // instant when caught up late.
    run_due_points(from, first_look, on_time, now, out);
    look(reading(first_look), out);
    run_due_points(first_look + 1, last, on_time, now, out);
    std::int64_t last_look = last - last % kLookEvery;
    if (last_look > first_look) s.last_check = reading(last_look);
  }
  s.processed = last;
}

void ReminderEngine::run_due_points(std::int64_t from, std::int64_t to, bool on_time,
                                    const Now& now, Outputs& out) {
  if (from > to) return;
  // Every outcome of this stretch is judged at the instant it is worked out
  // (later seconds are caught up late; on time there is only one at a time).
  // Outcomes of both kinds go out in order of their seconds, water first at a tie.
  std::vector<std::pair<std::int64_t, std::optional<SkipReason>>> kinds[2];
  run_kind(0, from, to, on_time, now, kinds[0]);
  run_kind(1, from, to, on_time, now, kinds[1]);
  std::size_t at[2] = {0, 0};
  for (;;) {
    bool water_left = at[0] < kinds[0].size();
    bool stand_left = at[1] < kinds[1].size();
    if (!water_left && !stand_left) break;
    int i = !stand_left || (water_left && kinds[0][at[0]].first <= kinds[1][at[1]].first) ? 0 : 1;
    const auto& outcome = kinds[i][at[i]++].second;
    ReminderKind kind = i == 0 ? ReminderKind::water : ReminderKind::stand;
    std::string name(to_string(kind));
    if (outcome) {
      Json payload = Json::object();
      payload["kind"] = name;
      payload["reason"] = std::string(to_string(*outcome));
      out.event(std::string(kSkippedEvent), std::move(payload));
    } else {
      out.event("reminder:" + name, Json(name));
    }
    note_outcome(kind, outcome);
  }
}

void ReminderEngine::run_kind(int i, std::int64_t from, std::int64_t to, bool on_time,
                              const Now& now,
                              std::vector<std::pair<std::int64_t, std::optional<SkipReason>>>& out) {
  Scheduler& s = *scheduler_;
  const ReminderKind kind = i == 0 ? ReminderKind::water : ReminderKind::stand;
  const std::int64_t n = interval_ticks(interval(kind));
  const std::int64_t step = std::max<std::int64_t>(n, 1);
  const std::int64_t hold_limit = kHoldLimit / kReminderTick;
  // A catch-up over a very long stretch reports only its last skipped due points.
  constexpr std::int64_t kMostReported = 10000;
  std::int64_t next_due = n >= kNever ? kNever : std::max(s.last_due[i] + n, from);
  const auto gated = gate(kind);
  const auto hold = holding_condition();
  auto& held = s.held[i];
  auto& comeback = s.comeback[i];
  if (gated && next_due <= to) {
    std::int64_t count = (to - next_due) / step + 1;
    if (count > kMostReported) {
      next_due += (count - kMostReported) * step;
      s.last_due[i] = next_due - step;
    }
  }
  const auto advance_due = [&](std::int64_t second) {
    s.last_due[i] = second;
    next_due = second + step;
  };

  std::int64_t k = from;
  while (k <= to) {
    // A held due point goes out at the first second after the conditions
    // end, or is dropped once it has waited the limit.
    const bool drop_held = held && i == 1 && s.break_drops_held_stand;
    std::int64_t other = kNever;
    if (held) other = hold && !drop_held ? s.hold_ends(i, k, hold_limit, on_time, now.suspend_aware) : k;
    std::int64_t back = kNever;
    if (comeback) {
      if (on_time) {
        back = std::max(k, s.second_from(*comeback));
      } else if (now.monotonic >= *comeback) {
        back = k;
      }
    }
    other = std::min(other, back);
    std::int64_t second = std::min(next_due, other);
    if (second > to) break;
    k = second;

    if (i == 1) s.break_drops_held_stand = false;
    if (held) {
      if (drop_held) {
        held.reset();
        out.emplace_back(k, SkipReason::away);
      } else if (!hold) {
        held.reset();
        out.emplace_back(k, gated);
      } else if (s.hold_ends(i, k, hold_limit, on_time, now.suspend_aware) == k) {
        held.reset();
        out.emplace_back(k, hold);
      }
    }
    if (comeback && k >= back) {
      auto deadline = snooze_deadline(kind);
      if (!deadline) {
        comeback.reset();
      } else if (*deadline > *comeback) {
        comeback = deadline;  // snoozed again: it comes back at the new end
      } else {
        comeback.reset();
        if (!gate(kind, false)) {
          if (hold) {
            if (held) out.emplace_back(k, hold);
            held = k;
            s.held_since[i] = s.suspend_aware_at(k, on_time, now.suspend_aware);
          } else {
            out.emplace_back(k, std::nullopt);
          }
        }
      }
    }
    if (k == next_due) {
      if (!gated) {
        if (hold) {
          if (held) out.emplace_back(k, hold);
          held = k;
          s.held_since[i] = s.suspend_aware_at(k, on_time, now.suspend_aware);
        } else {
          out.emplace_back(k, std::nullopt);
        }
      } else {
        out.emplace_back(k, gated);
        if (*gated == SkipReason::snoozed && snooze_comeback_enabled()) {
          comeback = snooze_deadline(kind);
        }
      }
      if (n >= kNever) {
        s.last_due[i] = k;
        next_due = kNever;
      } else {
        advance_due(k);
      }
    }
    ++k;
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
      // A kind switched off still has its due points: each is reported as skipped.
      ReminderKind kind = i == 0 ? ReminderKind::water : ReminderKind::stand;
      std::int64_t n = interval_ticks(interval(kind));
      if (n >= kNever) continue;
      next = std::min(next, s.instant(std::max(s.last_due[i] + n, s.processed + 1)));
    }
    const bool holding = holding_condition().has_value();
    const std::int64_t hold_limit = kHoldLimit / kReminderTick;
    for (int i = 0; i < 2; ++i) {
      if (s.held[i]) {
        // A suspend since it was held counts as waiting: after a resume it
        // may be due at once.
        const bool dropped = i == 1 && s.break_drops_held_stand;
        std::int64_t second = holding && !dropped ? s.hold_ends(i, s.processed + 1, hold_limit, true, {})
                                                  : s.processed + 1;
        next = std::min(next, s.instant(second));
      }
      if (s.comeback[i]) {
        next = std::min(next, s.instant(std::max(s.processed + 1, s.second_from(*s.comeback[i]))));
      }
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
      if (k->until_in) *k->until_in += now.monotonic;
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
  const bool work_on = work_hours_enabled();
  const auto work_start = work_hours_start();
  const unsigned weekday_now = env_.clocks->local_weekday();
  // Whole local days from now to `instant` (negative before today).
  const auto days_ahead = [&](nanoseconds instant) {
    auto ahead = (instant - now.monotonic).count();
    auto within = wall_now.count() % kDayNs + ahead % kDayNs;  // in (-1 day, 2 days)
    return ahead / kDayNs + (within >= 0 ? within / kDayNs : -1);
  };
  const auto weekday_at = [&](nanoseconds instant) {
    return static_cast<unsigned>(((weekday_now + days_ahead(instant)) % 7 + 7) % 7);
  };
  const auto outside_work_at = [&](nanoseconds instant) {
    if (!work_on) return false;
    auto minute = static_cast<std::uint64_t>(wall_at(instant).count() / 60'000'000'000);
    return !in_work_hours_at(minute, weekday_at(instant));
  };
  // The first instant after `instant` that lies in work hours: a local
  // midnight or a start of work hours within the next eight days.
  const auto work_resumes_after = [&](nanoseconds instant) -> std::optional<nanoseconds> {
    auto midnight = instant - wall_at(instant);
    for (int day = 0; day <= 8; ++day) {
      auto day_start = midnight + nanoseconds(day * kDayNs);
      unsigned weekday = weekday_at(day_start);
      for (std::uint64_t minute : {std::uint64_t{0}, work_start}) {
        auto candidate = day_start + std::chrono::minutes(minute);
        if (candidate > instant && in_work_hours_at(minute, weekday)) return candidate;
      }
    }
    return std::nullopt;
  };
  const auto paused_ms = paused_until_ms();
  const auto wall_ms_now = env_.clocks->wall_clock_now().count();
  // The pause's end on the timers' clock (before now when there is no pause).
  // An end more than about a century ahead (a stored or asked-for pause can
  // be far longer) is brought nearer by whole days, keeping its time of day,
  // so it fits in nanoseconds.
  const auto pause_ahead = [&] {
    constexpr std::int64_t kDayMs = kDayNs / 1'000'000;
    constexpr std::int64_t kFarthestMs = 36'500 * kDayMs;
    std::int64_t ahead = *paused_ms - wall_ms_now;
    return std::chrono::milliseconds(ahead <= kFarthestMs ? ahead : kFarthestMs + ahead % kDayMs);
  };
  const nanoseconds paused_until = paused_ms ? now.monotonic + pause_ahead() : nanoseconds::min();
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

  // A due point held now goes out when its condition ends, if nothing
  // else holds the kind back by then.
  const auto hold = holding_condition();
  if (s.held[i] && hold && !(i == 1 && s.break_drops_held_stand) && !gate(kind)) result.held = hold;

  result.reason = KindSchedule::Reason::scheduled;
  std::int64_t due = first;
  std::optional<std::int64_t> snoozed_due;  // the first due point a snooze drops
  // The end of the hold named so far, while the holds found follow on from
  // it: quiet hours ending at 07:00 into the time before work at 09:00 are
  // told as the latter, the one the next reminder really waits for.
  std::optional<nanoseconds> chain_end;
  const auto holds_at = [&](KindSchedule::Reason why, nanoseconds instant) {
    switch (why) {
      case KindSchedule::Reason::quiet_hours: return quiet_at(instant);
      case KindSchedule::Reason::outside_work_hours: return outside_work_at(instant);
      case KindSchedule::Reason::paused: return instant < paused_until;
      case KindSchedule::Reason::snoozed: return snoozed_at(instant);
      default: return false;
    }
  };
  // Each round skips past one quiet period, work-free stretch, pause or
  // snooze; a schedule still blocked after a few weeks' worth of them has no
  // next delivered due point.
  for (int round = 0; round < 64 && due < kNever; ++round) {
    auto at = s.instant(due);
    // What follows adds up to nine days to `at` (the end of quiet hours, the
    // start of work): a due point that near the end of the clock's range is
    // as good as never.
    if (at > nanoseconds::max() - nanoseconds(9 * kDayNs)) break;
    auto why = KindSchedule::Reason::scheduled;
    std::optional<nanoseconds> until;
    std::optional<std::string> until_text;
    if (quiet_at(at)) {
      why = KindSchedule::Reason::quiet_hours;
      auto end_ns = static_cast<std::int64_t>(quiet_end) * 60'000'000'000;
      auto to_end = ((end_ns - wall_at(at).count()) % kDayNs + kDayNs) % kDayNs;
      if (to_end == 0) to_end = kDayNs;
      until = at + nanoseconds(to_end);
      until_text = local_text(std::chrono::minutes(quiet_end));
    } else if (outside_work_at(at)) {
      why = KindSchedule::Reason::outside_work_hours;
      until = work_resumes_after(at);
      if (until) until_text = local_text(wall_at(*until));
    } else if (at < paused_until) {
      why = KindSchedule::Reason::paused;
      until = paused_until;
      until_text = local_text(env_.clocks->local_time_since_midnight_at(std::chrono::milliseconds(*paused_ms)));
    } else if (snoozed_at(at)) {
      why = KindSchedule::Reason::snoozed;
      until = *snoozed_until;
      until_text = local_text(wall_at(*snoozed_until));
      if (!snoozed_due) snoozed_due = due;
    } else {
      result.next_due_in = at - now.monotonic;
      result.next_due_local = local_text(wall_at(at));
      break;
    }
    if (round == 0 || (chain_end && holds_at(why, *chain_end))) {
      result.reason = why;
      result.until_local = until_text;
      result.until_in.reset();
      if (until) result.until_in = *until - now.monotonic;
      chain_end = until;
    } else {
      chain_end.reset();
    }
    if (!until) break;
    due = due_from(s.second_from(*until));
  }

  // With come-back on, a due point a snooze dropped (or drops) comes back
  // once at the snooze's end, unless quiet hours, work hours or a pause
  // hold it then, as the delivery does; a later snooze moves it.
  if (snooze_comeback_enabled() && snoozed_until) {
    std::optional<std::int64_t> back;
    if (s.comeback[i]) {
      back = std::max(s.processed + 1, s.second_from(std::max(*s.comeback[i], *snoozed_until)));
    } else if (snoozed_due) {
      back = std::max(*snoozed_due, s.second_from(*snoozed_until));
    }
    if (back) {
      auto at = s.instant(*back);
      bool delivered = at != nanoseconds::max() && !quiet_at(at) && !outside_work_at(at) && at >= paused_until;
      if (delivered && (!result.next_due_in || at - now.monotonic < *result.next_due_in)) {
        result.next_due_in = at - now.monotonic;
        result.next_due_local = local_text(wall_at(at));
      }
    }
  }
  return result;
}

bool ReminderEngine::in_work_hours_at(std::uint64_t minute, unsigned weekday) const {
  const auto works = [days = work_days()](unsigned day) { return (days & (1u << (day % 7))) != 0; };
  auto start = work_hours_start();
  auto end = work_hours_end();
  if (start == end) return works(weekday);
  if (start < end) return works(weekday) && minute >= start && minute < end;
  // Hours past midnight belong to the working day they started on.
  return (works(weekday) && minute >= start) || (works(weekday + 6) && minute < end);
}

void ReminderEngine::set_work_hours_enabled(bool enabled) {
  change_and_plan([&] { work_hours_enabled_.store(enabled); });
}
void ReminderEngine::set_work_hours_start(std::string_view time) {
  if (auto minute = parse_time_of_day(time)) {
    change_and_plan([&] { work_hours_start_.store(*minute); });
  }
}
void ReminderEngine::set_work_hours_end(std::string_view time) {
  if (auto minute = parse_time_of_day(time)) {
    change_and_plan([&] { work_hours_end_.store(*minute); });
  }
}
void ReminderEngine::set_work_days(WorkDays days) {
  change_and_plan([&] { work_days_.store(static_cast<WorkDays>(days & 0x7F)); });
}
bool ReminderEngine::work_hours_enabled() const {
  return work_hours_enabled_.load();
}
std::uint64_t ReminderEngine::work_hours_start() const {
  return work_hours_start_.load();
}
std::uint64_t ReminderEngine::work_hours_end() const {
  return work_hours_end_.load();
}
WorkDays ReminderEngine::work_days() const {
  return work_days_.load();
}
bool ReminderEngine::is_in_work_hours() const {
  if (!work_hours_enabled_.load()) return true;
  return in_work_hours_at(env_.clocks->local_time_of_day().minute_of_day(),
                          env_.clocks->local_weekday());
}

void ReminderEngine::set_pause(std::optional<std::int64_t> until_ms) {
  std::int64_t stored = until_ms.value_or(kNoPause);
  bool changed = false;
  change_and_plan([&] { changed = paused_until_ms_.exchange(stored) != stored; });
  if (!changed) return;
  std::function<void(std::optional<std::int64_t>)> listener;
  {
    std::lock_guard lock(side_mutex_);
    listener = pause_listener_;
  }
  if (listener) listener(until_ms);
}

void ReminderEngine::pause_for(std::uint64_t minutes) {
  constexpr std::uint64_t kMostMinutes = 1'000'000'000;  // far beyond any pause a person takes
  auto now = env_.clocks->wall_clock_now().count();
  set_pause(now + static_cast<std::int64_t>(std::min(minutes, kMostMinutes)) * 60'000);
}

void ReminderEngine::pause_until_tomorrow() {
  // The next morning: the end of quiet hours when they end before noon (the
  // night's), else 07:00. Quiet hours that end later in the day (a lunch
  // break) would end the pause today. The small hours still belong to the
  // night before; from 04:00 on, a morning still ahead today is not
  // tomorrow's (a click at 06:30 would otherwise pause for half an hour).
  constexpr std::uint64_t kNoon = 12 * 60;
  constexpr std::uint64_t kSmallHoursEnd = 4 * 60;
  const bool quiet_in_the_morning = quiet_hours_enabled() && quiet_hours_end() < kNoon;
  auto end_minute = static_cast<unsigned>(quiet_in_the_morning ? quiet_hours_end() : 7 * 60);
  auto end = env_.clocks->next_local_time(end_minute);
  auto minute_now = static_cast<std::uint64_t>(env_.clocks->local_time_since_midnight() / std::chrono::minutes(1));
  if (minute_now >= kSmallHoursEnd && minute_now < end_minute) {
    end = env_.clocks->next_local_time_from(end, end_minute);
  }
  set_pause(end.count());
}

void ReminderEngine::resume() {
  set_pause(std::nullopt);
}

void ReminderEngine::restore_pause(std::optional<std::int64_t> until_ms) {
  if (until_ms && *until_ms <= env_.clocks->wall_clock_now().count()) until_ms.reset();
  set_pause(until_ms);
}

std::optional<std::int64_t> ReminderEngine::paused_until_ms() const {
  auto until = paused_until_ms_.load();
  if (until == kNoPause || until <= env_.clocks->wall_clock_now().count()) return std::nullopt;
  return until;
}

std::optional<std::string> ReminderEngine::paused_until_local() const {
  auto until = paused_until_ms();
  if (!until) return std::nullopt;
  return local_text(env_.clocks->local_time_since_midnight_at(std::chrono::milliseconds(*until)));
}

bool ReminderEngine::is_paused() const {
  return paused_until_ms().has_value();
}

void ReminderEngine::set_pause_listener(
    std::function<void(std::optional<std::int64_t>)> listener) {
  std::lock_guard lock(side_mutex_);
  pause_listener_ = std::move(listener);
}

void ReminderEngine::set_snooze_comeback_enabled(bool enabled) {
  change_and_plan([&] { snooze_comeback_enabled_.store(enabled); });
}
bool ReminderEngine::snooze_comeback_enabled() const {
  return snooze_comeback_enabled_.load();
}

void ReminderEngine::set_smart_pause_enabled(bool enabled) {
  change_and_plan([&] { smart_pause_enabled_.store(enabled); });
  std::function<void(bool)> listener;
  {
    std::lock_guard lock(side_mutex_);
    listener = smart_pause_listener_;
  }
  if (listener) listener(enabled);
}

void ReminderEngine::set_smart_pause_listener(std::function<void(bool)> listener) {
  std::lock_guard lock(side_mutex_);
  smart_pause_listener_ = std::move(listener);
}
bool ReminderEngine::smart_pause_enabled() const {
  return smart_pause_enabled_.load();
}

namespace {

unsigned pack(DeskConditions conditions) {
  return (conditions.away ? 1u : 0u) | (conditions.dnd ? 2u : 0u) |
         (conditions.fullscreen ? 4u : 0u);
}

}  // namespace

void ReminderEngine::set_desk_conditions(DeskConditions now) {
  // Time away counts on the suspend-aware clock: a laptop asleep while its
  // user was away was left for that long.
  const auto at = env_.clocks->suspend_aware_now();
  change_and_plan([&] {
    unsigned before = desk_.exchange(pack(now));
    bool was_away = (before & 1u) != 0;
    bool stand_break = false;
    {
      std::lock_guard lock(side_mutex_);
      if (!was_away && now.away) {
        away_since_ = at;
      } else if (was_away && !now.away && smart_pause_enabled()) {
        auto away_for = std::chrono::duration_cast<std::chrono::seconds>(at - away_since_);
        stand_break = away_for.count() >= 0 &&
                      static_cast<std::uint64_t>(away_for.count()) >=
                          saturating_minutes_to_seconds(snooze_duration());
      }
    }
    if (!stand_break) return;
    Scheduler& s = *scheduler_;
    // The stand countdown starts again from the return, and a stand
    // reminder held meanwhile is not shown: the break was taken.
    if (s.active) {
      s.last_due[1] = s.processed;
      s.break_drops_held_stand = s.held[1].has_value();
    } else {
      stand_break_.store(true);
    }
  });
}

DeskConditions ReminderEngine::desk_conditions() const {
  unsigned bits = desk_.load();
  return DeskConditions{(bits & 1u) != 0, (bits & 2u) != 0, (bits & 4u) != 0};
}

std::optional<SkipReason> ReminderEngine::gate(ReminderKind kind, bool with_snooze) const {
  if (!enabled(kind)) return SkipReason::off;
  if (is_in_quiet_hours()) return SkipReason::quiet_hours;
  if (!is_in_work_hours()) return SkipReason::outside_work_hours;
  if (is_paused()) return SkipReason::paused;
  if (with_snooze && is_snoozed(kind)) return SkipReason::snoozed;
  return std::nullopt;
}

std::optional<SkipReason> ReminderEngine::holding_condition() const {
  if (!smart_pause_enabled()) return std::nullopt;
  unsigned bits = desk_.load();
  if (bits & 1u) return SkipReason::away;
  if (bits & 2u) return SkipReason::do_not_disturb;
  if (bits & 4u) return SkipReason::full_screen;
  return std::nullopt;
}

bool ReminderEngine::take_stand_break() {
  return stand_break_.exchange(false);
}

std::vector<RecentReminder> ReminderEngine::recent_reminders() const {
  std::lock_guard lock(side_mutex_);
  return std::vector<RecentReminder>(recent_.begin(), recent_.end());
}

void ReminderEngine::note_outcome(ReminderKind kind, std::optional<SkipReason> skipped) {
  RecentReminder entry{kind, env_.clocks->wall_clock_now().count(), skipped};
  std::lock_guard lock(side_mutex_);
  recent_.push_front(entry);
  if (recent_.size() > kRecentLimit) recent_.pop_back();
}

void ReminderEngine::note_not_shown(ReminderKind kind) {
  std::lock_guard lock(side_mutex_);
  auto delivered = std::find_if(recent_.begin(), recent_.end(), [kind](const RecentReminder& entry) {
    return entry.kind == kind && !entry.skipped;
  });
  if (delivered != recent_.end()) delivered->not_shown = true;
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
