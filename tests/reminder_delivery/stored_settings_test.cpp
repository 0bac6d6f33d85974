/*
 * Turns the JSON of settings.json into StoredSettings, replacing each bad field with a fallback
 * and writing exactly one log line per replacement. apply_stored_settings then pushes the result
 * into a ReminderEngine. keeps_reminders_on_screen and update_check_due are standalone predicates
 * over stored values. Most cases live in one table: a file holding a single key is read, the field
 * is rendered as text through field(), and the log is split into lines for comparison.
 */
#include "reminder_delivery/stored_settings.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "reminder_engine/reminder_engine.hpp"
#include "reminder_engine/testing/virtual_time.hpp"

namespace quorvil::reminder_delivery {
namespace {

// Splits the log so a test can demand exactly one line per correction; a trailing newline adds no
// empty element, because getline fails at end of input.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StoredSettings, MissingEmptyOrNonObjectFilesGiveTheDefaults) {
  // null, an empty object, an array and a string all give the defaults, and nothing is logged even
  // when the file is not an object.
  for (const Json& file : {Json(nullptr), Json::object(), Json::array({1, 2}), Json("settings")}) {
    std::ostringstream log;
    EXPECT_EQ(read_stored_settings(file, log), StoredSettings{}) << file;
    EXPECT_EQ(log.str(), "") << file;
  }
  // The defaults are pinned here because the table below falls back to several of them, such as
  // the 30 minute water interval and 22:00 and 07:00 quiet hours.
  StoredSettings defaults;
  EXPECT_FALSE(defaults.onboarding_completed);
  EXPECT_EQ(defaults.water_interval, 30u);
  EXPECT_EQ(defaults.stand_interval, 60u);
  EXPECT_EQ(defaults.snooze_duration, 5u);
  EXPECT_EQ(defaults.quiet_hours_start, "22:00");
  EXPECT_EQ(defaults.quiet_hours_end, "07:00");
  EXPECT_TRUE(defaults.water_enabled && defaults.stand_enabled && defaults.quiet_hours_enabled);
  EXPECT_TRUE(defaults.auto_update_enabled);
  EXPECT_FALSE(defaults.keep_reminders_on_screen);
  // last_update_check starts empty, which update_check_due treats as due.
  EXPECT_FALSE(defaults.last_update_check);
}

TEST(StoredSettings, StoredValuesAreReadAndNullCountsAsAbsent) {
  std::ostringstream log;
  // Valid values for every key come through unchanged and silently; unknown keys such as unknown,
  // user_feedback and first_launch are ignored, not logged.
  Json file = {{"onboarding_completed", true}, {"water_enabled", false},     {"stand_enabled", false},
               {"water_interval", 45},         {"stand_interval", 90},      {"snooze_duration", 15},
               {"quiet_hours_enabled", false}, {"quiet_hours_start", "21:30"}, {"quiet_hours_end", "06:45"},
               {"auto_update_enabled", false}, {"last_update_check", 1700000000000}, {"first_launch", nullptr},
               {"user_feedback", Json::array()}, {"unknown", "ignored"}, {"keep_reminders_on_screen", true}};
  StoredSettings s = read_stored_settings(file, log);
  EXPECT_TRUE(s.onboarding_completed);
  EXPECT_FALSE(s.water_enabled);
  EXPECT_FALSE(s.stand_enabled);
  EXPECT_EQ(s.water_interval, 45u);
  EXPECT_EQ(s.stand_interval, 90u);
  EXPECT_EQ(s.snooze_duration, 15u);
  EXPECT_FALSE(s.quiet_hours_enabled);
  EXPECT_EQ(s.quiet_hours_start, "21:30");
  EXPECT_EQ(s.quiet_hours_end, "06:45");
  EXPECT_FALSE(s.auto_update_enabled);
  EXPECT_EQ(s.last_update_check, 1700000000000);
  EXPECT_TRUE(s.keep_reminders_on_screen);
  EXPECT_EQ(log.str(), "");

  // A null value counts as absent: the field keeps its default and no line is written, unlike a
  // value of the wrong type.
  Json nulls = {{"water_interval", nullptr}, {"onboarding_completed", nullptr}, {"quiet_hours_start", nullptr}};
  EXPECT_EQ(read_stored_settings(nulls, log), StoredSettings{});
  EXPECT_EQ(log.str(), "");
}

// One stored value, what the engine gets, and the one line written about it.
struct Case {
  const char* key;
  Json stored;
  std::string expected;  // the field's value after reading, as text
  std::string line;      // "" when the value is taken as it is
};

// Renders one field as text so cases of different types share one table. Empty optionals print
// none, work_days prints its JSON dump, and an unlisted key gives ? so a missing branch fails the
// comparison.
std::string field(const StoredSettings& s, const std::string& key) {
  if (key == "water_interval") return std::to_string(s.water_interval);
  if (key == "stand_interval") return std::to_string(s.stand_interval);
  if (key == "snooze_duration") return std::to_string(s.snooze_duration);
  if (key == "quiet_hours_start") return s.quiet_hours_start;
  if (key == "quiet_hours_end") return s.quiet_hours_end;
  if (key == "water_enabled") return s.water_enabled ? "true" : "false";
  if (key == "onboarding_completed") return s.onboarding_completed ? "true" : "false";
  if (key == "keep_reminders_on_screen") return s.keep_reminders_on_screen ? "true" : "false";
  if (key == "last_update_check") return s.last_update_check ? std::to_string(*s.last_update_check) : "none";
  if (key == "paused_until") return s.paused_until ? std::to_string(*s.paused_until) : "none";
  if (key == "work_hours_start") return s.work_hours_start;
  if (key == "work_hours_enabled") return s.work_hours_enabled ? "true" : "false";
  if (key == "smart_pause_enabled") return s.smart_pause_enabled ? "true" : "false";
  if (key == "snooze_comeback_enabled") return s.snooze_comeback_enabled ? "true" : "false";
  if (key == "work_days") return Json(s.work_days).dump();
  return "?";
}

// Intervals are clamped into 1..120 minutes: 0 and -5 become 1, while 121, 18446744073709551615
// and 1e15 become 120. A value that is not a whole number, such as 20.5, the string "45" or true,
// is not clamped but replaced by the default 30. 20.0 counts as whole and stays 20.
TEST(StoredSettings, OutOfRangeAndMalformedValuesAreCorrectedWithOneLineEach) {
  // snooze_duration snaps to the nearest of 5, 10 and 15: 12 is 2 from 10 and 3 from 15, so it
  // gives 10; 600 gives 15 and 0 gives 5; the int64 minimum and 1e300 land on 5 and 15. Quiet
  // hours accept what the engine's setter reads, so 7:00 and 6:5 stay as written, while
  // work_hours_start wants two digits and turns 9:00 into 09:00. work_days must be a list of names
  // from mon to sun, and an empty list is allowed; otherwise it becomes Monday to Friday.
  const Case cases[] = {
      {"water_interval", 0, "1", "settings.json: water_interval 0 is below 1 minute; using 1"},
      {"water_interval", -5, "1", "settings.json: water_interval -5 is below 1 minute; using 1"},
      {"stand_interval", 121, "120", "settings.json: stand_interval 121 is above 120 minutes; using 120"},
      {"stand_interval", 18446744073709551615ull, "120",
       "settings.json: stand_interval 18446744073709551615 is above 120 minutes; using 120"},
      {"water_interval", 1, "1", ""},
      {"water_interval", 120, "120", ""},
      {"water_interval", 20.0, "20", ""},
      {"water_interval", 20.5, "30", "settings.json: water_interval 20.5 is not a whole number of minutes; using 30"},
      {"water_interval", "45", "30", "settings.json: water_interval \"45\" is not a whole number of minutes; using 30"},
      {"water_interval", true, "30", "settings.json: water_interval true is not a whole number of minutes; using 30"},
      {"snooze_duration", 10, "10", ""},
      {"snooze_duration", 0, "5", "settings.json: snooze_duration 0 is not one of the offered 5, 10 or 15 minutes; using 5"},
      {"snooze_duration", 12, "10",
       "settings.json: snooze_duration 12 is not one of the offered 5, 10 or 15 minutes; using 10"},
      {"snooze_duration", 600, "15",
       "settings.json: snooze_duration 600 is not one of the offered 5, 10 or 15 minutes; using 15"},
      // Far out of range: the nearest choice, as the page picks it, without overflow.
      {"snooze_duration", std::numeric_limits<std::int64_t>::min(), "5",
       "settings.json: snooze_duration -9223372036854775808 is not one of the offered 5, 10 or 15 minutes; "
       "using 5"},
      {"snooze_duration", 1e300, "15",
       "settings.json: snooze_duration 1e+300 is not one of the offered 5, 10 or 15 minutes; using 15"},
      {"water_interval", 1e15, "120", "settings.json: water_interval 1e+15 is above 120 minutes; using 120"},
      {"quiet_hours_start", "", "22:00", "settings.json: quiet_hours_start \"\" is not a time of day HH:MM; using 22:00"},
      {"quiet_hours_start", "24:00", "22:00",
       "settings.json: quiet_hours_start \"24:00\" is not a time of day HH:MM; using 22:00"},
      // Quiet hours as the engine's setter reads them, which the page sends them to.
      {"quiet_hours_end", "7:00", "7:00", ""},
      {"quiet_hours_start", "6:5", "6:5", ""},
      {"quiet_hours_end", "7:00 PM", "07:00",
       "settings.json: quiet_hours_end \"7:00 PM\" is not a time of day HH:MM; using 07:00"},
      {"quiet_hours_end", 700, "07:00", "settings.json: quiet_hours_end 700 is not a time of day HH:MM; using 07:00"},
      {"quiet_hours_end", "23:59", "23:59", ""},
      {"water_enabled", "false", "true", "settings.json: water_enabled \"false\" is not true or false; using true"},
      {"onboarding_completed", 1, "false", "settings.json: onboarding_completed 1 is not true or false; using false"},
      {"last_update_check", "yesterday", "none",
       "settings.json: last_update_check \"yesterday\" is not a time in milliseconds; using none"},
      {"last_update_check", 1.7e12, "1700000000000", ""},
      {"keep_reminders_on_screen", "on", "false",
       "settings.json: keep_reminders_on_screen \"on\" is not true or false; using false"},
      {"work_hours_enabled", "on", "false", "settings.json: work_hours_enabled \"on\" is not true or false; using false"},
      {"work_hours_start", "9:00", "09:00",
       "settings.json: work_hours_start \"9:00\" is not a time of day HH:MM; using 09:00"},
      {"work_hours_start", "08:15", "08:15", ""},
      {"work_days", Json{"sat", "sun"}, R"(["sat","sun"])", ""},
      {"work_days", Json::array(), "[]", ""},
      {"work_days", "mon", R"(["mon","tue","wed","thu","fri"])",
       R"(settings.json: work_days "mon" is not a list of day names mon .. sun; using ["mon","tue","wed","thu","fri"])"},
      {"work_days", Json{"mon", "Friday"}, R"(["mon","tue","wed","thu","fri"])",
       R"(settings.json: work_days ["mon","Friday"] is not a list of day names mon .. sun; using ["mon","tue","wed","thu","fri"])"},
      {"paused_until", 1704110400000, "1704110400000", ""},
      {"paused_until", "soon", "none", "settings.json: paused_until \"soon\" is not a time in milliseconds; using none"},
      {"smart_pause_enabled", 1, "false", "settings.json: smart_pause_enabled 1 is not true or false; using false"},
      {"snooze_comeback_enabled", true, "true", ""},
  };
  // Each case reads a file holding only its key, with a fresh log, so any line written comes from
  // that key alone.
  for (const auto& c : cases) {
    std::ostringstream log;
    StoredSettings s = read_stored_settings(Json{{c.key, c.stored}}, log);
    EXPECT_EQ(field(s, c.key), c.expected) << c.key << " " << c.stored;
    auto lines = lines_of(log.str());
    // A value taken as it is must log nothing; a corrected one must log exactly one line, word for
    // word, with the stored value shown as JSON and the value used after "using".
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << c.key << " " << c.stored << ": " << log.str();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.key << " " << c.stored;
    }
  }
}

// Only the JSON boolean true counts: absent, null, false, the string "true" and the number 1 all
// give false.
TEST(StoredSettings, OnlyAStoredTrueKeepsRemindersOnScreen) {
  EXPECT_TRUE(keeps_reminders_on_screen(Json(true)));
  for (const std::optional<Json>& stored : {std::optional<Json>{}, std::optional<Json>(nullptr),
                                            std::optional<Json>(false), std::optional<Json>("true"),
                                            std::optional<Json>(1)}) {
    EXPECT_FALSE(keeps_reminders_on_screen(stored)) << (stored ? stored->dump() : "absent");
  }
}

// Values pass through the reader's corrections before the engine sees them: the stored 0 reaches
// it as 1, and stand_enabled, absent from the file, keeps its default true.
TEST(StoredSettings, AppliedSettingsReachTheEngine) {
  testing::VirtualTime time;
  EngineEnvironment env;
  env.clocks = time.clocks;
  env.runtime = time.runtime;
  env.write_line = [](std::string_view) {};
  auto engine = ReminderEngine::create_default(std::move(env));
  // 23:00 lies inside the default 22:00–07:00 quiet hours but outside the stored 08:00–09:00, so
  // is_in_quiet_hours shows which pair the engine holds.
  time.clocks->set_local_time(23, 0);

  std::ostringstream log;
  StoredSettings s = read_stored_settings(
      Json{{"water_enabled", false}, {"water_interval", 0}, {"stand_interval", 45}, {"snooze_duration", 10},
           {"quiet_hours_start", "08:00"}, {"quiet_hours_end", "09:00"}},
      log);
  apply_stored_settings(s, *engine);

  ReminderState state = engine->get_state();
  EXPECT_FALSE(state.water_enabled);
  EXPECT_TRUE(state.stand_enabled);
  EXPECT_EQ(state.water_interval, 1u);  // never the stored 0
  EXPECT_EQ(state.stand_interval, 45u);
  EXPECT_EQ(state.snooze_duration, 10u);
  EXPECT_FALSE(state.is_in_quiet_hours);  // 23:00 is outside the stored 08:00–09:00
  // 08:30 is inside the stored window, which turns quiet hours on; the earlier check alone could
  // not tell a changed window from quiet hours being off.
  time.clocks->set_local_time(8, 30);
  EXPECT_TRUE(engine->get_state().is_in_quiet_hours);
}

// work_hours_start 10:00 reaches the engine as 600 minutes after midnight and end 02:00 as 120, so
// an end before the start is accepted; sun and mon set the two bits of 0b1000001.
TEST(StoredSettings, StoredGatesAndAPauseStillAheadReachTheEngine) {
  testing::VirtualTime time;
  EngineEnvironment env;
  env.clocks = time.clocks;
  env.runtime = time.runtime;
  auto engine = ReminderEngine::create_default(std::move(env));
  // The pause is set relative to the engine's own wall clock, so it is still 60000 ms ahead when
  // applied.
  const std::int64_t now = time.clocks->wall_clock_now().count();

  std::ostringstream log;
  StoredSettings s = read_stored_settings(
      Json{{"work_hours_enabled", true}, {"work_hours_start", "10:00"}, {"work_hours_end", "02:00"},
           {"work_days", {"sun", "mon"}}, {"smart_pause_enabled", true}, {"snooze_comeback_enabled", true},
           {"paused_until", now + 60'000}},
      log);
  apply_stored_settings(s, *engine);
  EXPECT_EQ(log.str(), "");
  EXPECT_TRUE(engine->work_hours_enabled());
  EXPECT_EQ(engine->work_hours_start(), 600u);
  EXPECT_EQ(engine->work_hours_end(), 120u);
  EXPECT_EQ(engine->work_days(), 0b1000001);
  EXPECT_TRUE(engine->smart_pause_enabled());
  EXPECT_TRUE(engine->snooze_comeback_enabled());
  EXPECT_EQ(engine->paused_until_ms(), now + 60'000);

  // A pause that ended while the app was not running is none.
  auto fresh = ReminderEngine::create_default(EngineEnvironment{time.clocks, time.runtime, nullptr});
  // A paused_until one millisecond in the past leaves the fresh engine unpaused.
  apply_stored_settings(read_stored_settings(Json{{"paused_until", now - 1}}, log), *fresh);
  EXPECT_FALSE(fresh->is_paused());
  // Nothing stored: every gate off, as before.
  apply_stored_settings(StoredSettings{}, *fresh);
  EXPECT_FALSE(fresh->work_hours_enabled());
  EXPECT_EQ(fresh->work_days(), kMondayToFriday);
  EXPECT_FALSE(fresh->smart_pause_enabled());
  EXPECT_FALSE(fresh->snooze_comeback_enabled());
}

// Due only with auto update enabled, when no check is recorded or the last one is at least 24
// hours old. Exactly 24 hours is due and 23 is not; 0 and -5 lie far enough back to be due. With
// auto update off, nothing is due.
TEST(StoredSettings, UpdateCheckIsDueOncePerRolling24Hours) {
  constexpr std::int64_t hour = 60 * 60 * 1000;
  constexpr std::int64_t now = 1'800'000'000'000;
  struct {
    std::optional<std::int64_t> last;
    bool enabled;
    bool due;
  } cases[] = {
      {std::nullopt, true, true}, {0, true, true},         {now - 25 * hour, true, true},
      {now - 24 * hour, true, true}, {now - 23 * hour, true, false}, {now, true, false},
      {now + hour, true, false},  // a time ahead of the clock counts as recent
      {-5, true, true},           {std::nullopt, false, false},      {now - 25 * hour, false, false},
  };
  for (const auto& c : cases) {
    StoredSettings s;
    s.last_update_check = c.last;
    s.auto_update_enabled = c.enabled;
    // The failure message shows the last check relative to now, in milliseconds.
    EXPECT_EQ(update_check_due(s, now), c.due) << (c.last ? std::to_string(*c.last - now) : "none") << " " << c.enabled;
  }
}

}  // namespace
}  // namespace quorvil::reminder_delivery
