/*
 * A Reader wraps the settings object and the diagnostics stream. Each of its typed readers leaves
 * the target at its default when the key is absent or null. It overwrites the target when the
 * value is valid or can be corrected, and otherwise writes one report line. `read_stored_settings`
 * runs them key by key over a default StoredSettings. `apply_stored_settings` hands the engine's
 * part to the engine, and `update_check_due` judges the stored check time.
 */
#include "reminder_delivery/stored_settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "reminder_engine/reminder_engine.hpp"
#include "reminder_engine/time_text.hpp"

namespace quorvil::reminder_delivery {

namespace {

// 86,400,000 ms.
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

class Reader {
 public:
  Reader(const Json& file, std::ostream& diagnostics) : file_(file), diagnostics_(diagnostics) {}

  // The stored value of `key`, or nothing when it is absent or null.
  const Json* value(const char* key) const {
    // A file that is not an object makes every key absent, so every setting keeps its default.
    if (!file_.is_object()) return nullptr;
    auto it = file_.find(key);
    if (it == file_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  // Writes, for example, `settings.json: water_interval 0 is below 1 minute; using 1`.
  void report(const char* key, const Json& value, const std::string& problem, const std::string& instead) {
    diagnostics_ << "settings.json: " << key << " " << value.dump() << " " << problem << "; using " << instead
                 << std::endl;
  }

  void flag(const char* key, bool& target) {
    const Json* v = value(key);
    if (!v) return;
    if (v->is_boolean()) {
      target = v->get<bool>();
    } else {
      // The target is left unchanged, so a stored "yes" over a default true keeps true.
      report(key, *v, "is not true or false", target ? "true" : "false");
    }
  }

  // A whole number of minutes, or nothing (reported) when the value is not one.
  std::optional<std::int64_t> minutes(const char* key, std::uint64_t fallback) {
    // `fallback` only names, in the report, the value that will be kept.
    const Json* v = value(key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
      if (v->is_number_unsigned()) {
        auto n = v->get<std::uint64_t>();
        // Saturates rather than wraps; `interval` then clamps the result to 120.
        return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(n);
      }
      return v->get<std::int64_t>();
    }
    if (v->is_number_float()) {
      // Any whole number counts, as the page reads it; beyond 2^63 it saturates.
      double d = v->get<double>();
      // 30.0 counts as 30; 30.5, NaN or infinity fall through to the report.
      if (std::isfinite(d) && d == std::floor(d)) {
        constexpr double kBound = 9.2e18;
        // Bounds just inside the signed 64-bit range, so the cast below cannot overflow.
        if (d >= kBound) return std::numeric_limits<std::int64_t>::max();
        if (d <= -kBound) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
      }
    }
    report(key, *v, "is not a whole number of minutes", std::to_string(fallback));
    return std::nullopt;
  }

  void interval(const char* key, std::uint64_t& target) {
    auto n = minutes(key, target);
    if (!n) return;
    // `value(key)` is non-null here, since `minutes` returned a number. Example: 0 becomes 1 and
    // 500 becomes 120, each with a report.
    if (*n < 1) {
      report(key, *value(key), "is below 1 minute", "1");
      target = 1;
    } else if (*n > static_cast<std::int64_t>(kMaxInterval)) {
      report(key, *value(key), "is above " + std::to_string(kMaxInterval) + " minutes",
             std::to_string(kMaxInterval));
      target = kMaxInterval;
    } else {
      target = static_cast<std::uint64_t>(*n);
    }
  }

  void snooze(const char* key, std::uint64_t& target) {
    auto n = minutes(key, target);
    if (!n) return;
    // An exact match is taken silently. Otherwise the closest choice wins: 7 gives 5, 8 gives 10
    // and 12 gives 10. Huge values are clamped to 1000 and give 15.
    std::uint64_t nearest = kSnoozeChoices[0];
    for (std::uint64_t choice : kSnoozeChoices) {
      if (static_cast<std::int64_t>(choice) == *n) {
        target = choice;
        return;
      }
      // Measured from a value brought near the choices, so no subtraction overflows.
      const std::int64_t near = std::clamp<std::int64_t>(*n, -1000, 1000);
      auto distance = [&](std::uint64_t c) { return std::llabs(static_cast<std::int64_t>(c) - near); };
      if (distance(choice) < distance(nearest)) nearest = choice;
    }
    report(key, *value(key), "is not one of the offered 5, 10 or 15 minutes", std::to_string(nearest));
    target = nearest;
  }

  // `loose` takes what the engine's own setter takes ("7:00" as well as
  // "07:00"): the page sends the quiet hours' stored text as it is, so start-up
  // must not read it otherwise.
  void time_of_day(const char* key, std::string& target, bool loose = false) {
    const Json* v = value(key);
    if (!v) return;
    // Quiet hours pass `loose`; work hours need the strict form, so "9:00" is rejected there.
    if (v->is_string() && (loose ? parse_time_of_day(v->get<std::string>()).has_value()
                                 : is_time_of_day(v->get<std::string>()))) {
      target = v->get<std::string>();
    } else {
      report(key, *v, "is not a time of day HH:MM", target);
    }
  }

  void moment(const char* key, std::optional<std::int64_t>& target) {
    const Json* v = value(key);
    if (!v) return;
    if (v->is_number_integer()) {
      // Integers above the signed 64-bit range saturate; floats are truncated toward zero.
      target = v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(
                                                                         std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : v->get<std::int64_t>();
    } else if (v->is_number_float() && std::isfinite(v->get<double>()) && std::fabs(v->get<double>()) < 9e18) {
      target = static_cast<std::int64_t>(v->get<double>());
    } else {
      // The target keeps whatever it held; the report text always says "none".
      report(key, *v, "is not a time in milliseconds", "none");
    }
  }

  void days(const char* key, std::vector<std::string>& target) {
    const Json* v = value(key);
    if (!v) return;
    std::vector<std::string> names;
    // All or nothing: one bad item keeps the whole previous list. An empty array is accepted as no
    // work days, and duplicates are kept as stored.
    bool good = v->is_array();
    if (good) {
      for (const auto& item : *v) {
        if (!item.is_string() || !parse_weekday(item.get<std::string>())) {
          good = false;
          break;
        }
        names.push_back(item.get<std::string>());
      }
    }
    if (good) {
      target = std::move(names);
    } else {
      // Converted so the report shows the kept list as a JSON array.
      Json fallback = target;
      report(key, *v, "is not a list of day names mon .. sun", fallback.dump());
    }
  }

  static bool is_time_of_day(const std::string& text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "7:00" fails on length and "24:00" fails on the hour; "23:59" passes.
    if (text.size() != 5 || text[2] != ':') return false;
    if (!digit(text[0]) || !digit(text[1]) || !digit(text[3]) || !digit(text[4])) return false;
    int hour = (text[0] - '0') * 10 + (text[1] - '0');
    int minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour < 24 && minute < 60;
  }

 private:
  // A reference, so a Reader must not outlive the Json it reads; here it lives only inside
  // `read_stored_settings`.
  const Json& file_;
  std::ostream& diagnostics_;
};

}  // namespace

StoredSettings read_stored_settings(const Json& file, std::ostream& diagnostics) {
  StoredSettings s;
  Reader read(file, diagnostics);
  read.flag("onboarding_completed", s.onboarding_completed);
  read.flag("water_enabled", s.water_enabled);
  read.flag("stand_enabled", s.stand_enabled);
  read.interval("water_interval", s.water_interval);
  read.interval("stand_interval", s.stand_interval);
  read.snooze("snooze_duration", s.snooze_duration);
  read.flag("quiet_hours_enabled", s.quiet_hours_enabled);
  // Only the quiet-hours times are read loosely, matching what the page stores for them.
  read.time_of_day("quiet_hours_start", s.quiet_hours_start, true);
  read.time_of_day("quiet_hours_end", s.quiet_hours_end, true);
  read.flag("work_hours_enabled", s.work_hours_enabled);
  read.time_of_day("work_hours_start", s.work_hours_start);
  read.time_of_day("work_hours_end", s.work_hours_end);
  read.days("work_days", s.work_days);
  read.moment("paused_until", s.paused_until);
  read.flag("smart_pause_enabled", s.smart_pause_enabled);
  read.flag("snooze_comeback_enabled", s.snooze_comeback_enabled);
  read.flag("auto_update_enabled", s.auto_update_enabled);
  read.flag(kKeepRemindersOnScreenKey, s.keep_reminders_on_screen);
  read.moment("last_update_check", s.last_update_check);
  return s;
}

bool keeps_reminders_on_screen(const std::optional<Json>& stored) {
  // Only a boolean true counts; a stored "true" string does not.
  return stored && stored->is_boolean() && stored->get<bool>();
}

// The onboarding, update and keep-on-screen fields are not passed to the engine.
void apply_stored_settings(const StoredSettings& settings, ReminderEngine& engine) {
  engine.set_water_enabled(settings.water_enabled);
  engine.set_stand_enabled(settings.stand_enabled);
  engine.set_water_interval(settings.water_interval);
  engine.set_stand_interval(settings.stand_interval);
  engine.set_snooze_duration(settings.snooze_duration);
  engine.set_quiet_hours_enabled(settings.quiet_hours_enabled);
  engine.set_quiet_hours_start(settings.quiet_hours_start);
  engine.set_quiet_hours_end(settings.quiet_hours_end);
  engine.set_work_hours_enabled(settings.work_hours_enabled);
  engine.set_work_hours_start(settings.work_hours_start);
  engine.set_work_hours_end(settings.work_hours_end);
  WorkDays days = 0;
  for (const auto& name : settings.work_days) {
    // Each name sets the bit at its parsed weekday index; a duplicate sets the same bit again, and
    // a name that does not parse is skipped.
    if (auto day = parse_weekday(name)) days = static_cast<WorkDays>(days | (1u << *day));
  }
  engine.set_work_days(days);
  engine.set_smart_pause_enabled(settings.smart_pause_enabled);
  engine.set_snooze_comeback_enabled(settings.snooze_comeback_enabled);
  engine.restore_pause(settings.paused_until);
}

bool update_check_due(const StoredSettings& settings, std::int64_t now_ms) {
  if (!settings.auto_update_enabled) return false;
  // No stored time, or a stored 0, means no check has run, so one is due.
  if (!settings.last_update_check || *settings.last_update_check == 0) return true;
  std::int64_t last = *settings.last_update_check;
  if (last > now_ms) return false;  // the clock was set back: counts as recent
  // A negative stored time counts as long ago.
  if (last < 0) return true;
  // Example: a stored time exactly 86,400,000 ms before now is due; one millisecond later it is
  // not.
  return now_ms - last >= kDayMs;
}

}  // namespace quorvil::reminder_delivery
