/*
 * Tests the bridge commands that read and change the reminder engine, sending each one through a
 * Router with a VirtualTime clock and task runtime so that the tests decide when queued work runs.
 * The fixture builds a default engine at 12:00 local time. send only invokes a command, while call
 * also runs the ready tasks and insists on a reply. The tests fix the argument checks and their
 * exact error texts, and show that rejected calls leave the engine untouched. They also trace how
 * pause, quiet hours, work hours and the recent-reminder list come out as JSON.
 */
#include "commands/engine_commands.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "reminder_engine/testing/virtual_time.hpp"

namespace quorvil {
namespace {

using bridge::Invocation;
using bridge::Outcome;
using testing::VirtualTime;

class EngineCommandsTest : public ::testing::Test {
 protected:
  EngineCommandsTest() {
    // The engine is built in the constructor body, after time and router exist. Registration gets
    // the virtual runtime so that task commands queue their work there and do not run it inline.
    engine = ReminderEngine::create_default(EngineEnvironment{time.clocks, time.runtime, nullptr});
    // Noon lies outside the default quiet hours of 22:00 to 07:00, which the state and pause tests
    // below depend on.
    time.clocks->set_local_time(12, 0);
    register_engine_commands(router, engine, *time.runtime);
  }

  // Sends a call without running any task; answers the outcome if there is one yet.
  std::shared_ptr<std::optional<Outcome>> send(const std::string& command, Json args) {
    // The reply captures a shared_ptr to the outcome, so an answer given later by a queued task
    // still has somewhere to land after send has returned.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    Invocation call;
    call.window_label = "settings";
    call.command = command;
    call.args = std::move(args);
    call.reply = bridge::Reply([outcome](Outcome o) { *outcome = std::move(o); });
    router.invoke(std::move(call));
    return outcome;
  }

  // Sends a call and runs the tasks it spawned.
  Outcome call(const std::string& command, Json args = Json::object()) {
    auto outcome = send(command, std::move(args));
    // Runs every task the call queued; task commands such as snooze_next answer only from inside
    // such a task.
    time.runtime->run_ready();
    EXPECT_TRUE(outcome->has_value()) << command << " did not answer";
    // A missing answer has already failed the EXPECT above; the fallback lets the caller carry on
    // with a failed outcome.
    return outcome->value_or(Outcome{false, Json("no answer")});
  }

  // Reads the state through the command and not the engine, so tests compare the JSON shape users
  // see.
  Json state() { return call("get_reminder_state").value; }

  VirtualTime time;
  bridge::Router router;
  std::shared_ptr<ReminderEngine> engine;
};

TEST_F(EngineCommandsTest, RegistersEveryCommandOfTheTable) {
  // Each name in kEngineCommandNames must have a handler, so a command that was never registered
  // fails here by name.
  for (auto name : kEngineCommandNames) EXPECT_TRUE(router.has_command(std::string(name))) << name;
}

TEST_F(EngineCommandsTest, StateAnswersTheSevenMembersInOrder) {
  Outcome outcome = call("get_reminder_state");
  ASSERT_TRUE(outcome.ok);
  // dump compares text, so the member order is fixed as well as the values: intervals 30 and 60,
  // snooze 5, quiet hours on.
  EXPECT_EQ(outcome.value.dump(),
            R"({"water_enabled":true,"stand_enabled":true,"water_interval":30,"stand_interval":60,)"
            R"("snooze_duration":5,"quiet_hours_enabled":true,"is_in_quiet_hours":false})");
  // 22:00 falls inside the default quiet hours, so the same state call now reports
  // is_in_quiet_hours as true.
  time.clocks->set_local_time(22, 0);
  EXPECT_EQ(state()["is_in_quiet_hours"], true);
}

TEST_F(EngineCommandsTest, AcceptedCallsReachTheEngineAndAnswerTheirResult) {
  struct Case {
    const char* command;
    Json args;
    Json result;
  };
  // Edge values pass here: zero minutes, the largest 64-bit unsigned value, an extra key, and an
  // array in place of an object for a getter that takes no arguments.
  const Case cases[] = {
      {"set_water_interval", {{"minutes", 45}}, nullptr},
      {"set_stand_interval", {{"minutes", 0}}, nullptr},
      {"set_snooze_duration", {{"minutes", 18446744073709551615ULL}}, nullptr},
      {"set_water_enabled", {{"enabled", false}}, nullptr},
      {"get_water_enabled", Json::object(), false},
      {"set_stand_enabled", {{"enabled", false}, {"other", 1}}, nullptr},
      {"get_stand_enabled", Json::array(), false},
      {"set_quiet_hours_enabled", {{"enabled", false}}, nullptr},
      {"set_quiet_hours_start", {{"time", "21:30"}}, nullptr},
      {"set_quiet_hours_end", {{"time", "9pm"}}, nullptr},
  };
  for (const auto& c : cases) {
    Outcome outcome = call(c.command, c.args);
    EXPECT_TRUE(outcome.ok) << c.command << ": " << outcome.value;
    EXPECT_EQ(outcome.value, c.result) << c.command;
  }
  // The snooze duration comes back as the full 18446744073709551615, unchanged.
  EXPECT_EQ(state(),
            Json::parse(R"({"water_enabled":false,"stand_enabled":false,"water_interval":45,)"
                        R"("stand_interval":0,"snooze_duration":18446744073709551615,)"
                        R"("quiet_hours_enabled":false,"is_in_quiet_hours":false})"));
  EXPECT_EQ(engine->quiet_hours_start(), 1290u);
  // "21:30" becomes 21*60+30 = 1290 minutes. "9pm" was answered ok but left the end at its default
  // of 420, which is 07:00.
  EXPECT_EQ(engine->quiet_hours_end(), 420u);
}

TEST_F(EngineCommandsTest, BadArgumentsAreRejectedBeforeTheEngine) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Each error names the key and the command. Keys match case-sensitively, so Minutes is a missing
  // key. Non-object args also read as a missing key. null and every float are rejected, even 5.0.
  // 2^64 does not fit an unsigned value, parses as a double and is shown as
  // 1.8446744073709552e+19. Command names are case-sensitive too.
  const Case cases[] = {
      {"set_water_interval",
       {{"minutes", -5}},
       "invalid args `minutes` for command `set_water_interval`: expected a non-negative whole "
       "number, got -5"},
      {"set_water_interval",
       {{"minutes", 2.5}},
       "invalid args `minutes` for command `set_water_interval`: expected a non-negative whole "
       "number, got 2.5"},
      {"set_water_interval",
       {{"minutes", "45"}},
       "invalid args `minutes` for command `set_water_interval`: expected a non-negative whole "
       "number, got \"45\""},
      {"set_water_interval", Json::object(),
       "invalid args `minutes` for command `set_water_interval`: missing required key `minutes`"},
      {"set_water_interval",
       {{"Minutes", 45}},
       "invalid args `minutes` for command `set_water_interval`: missing required key `minutes`"},
      {"set_stand_interval",
       {{"minutes", nullptr}},
       "invalid args `minutes` for command `set_stand_interval`: expected a non-negative whole "
       "number, got null"},
      {"set_snooze_duration", Json::parse(R"({"minutes": 18446744073709551616})"),
       "invalid args `minutes` for command `set_snooze_duration`: expected a non-negative whole "
       "number, got "
       "1.8446744073709552e+19"},
      {"set_snooze_duration", Json::parse(R"({"minutes": 5.0})"),
       "invalid args `minutes` for command `set_snooze_duration`: expected a non-negative whole "
       "number, got 5.0"},
      {"set_water_enabled",
       {{"enabled", "true"}},
       "invalid args `enabled` for command `set_water_enabled`: expected a boolean, got \"true\""},
      {"set_stand_enabled",
       {{"enabled", 1}},
       "invalid args `enabled` for command `set_stand_enabled`: expected a boolean, got 1"},
      {"set_quiet_hours_enabled", Json::array(),
       "invalid args `enabled` for command `set_quiet_hours_enabled`: missing required key "
       "`enabled`"},
      {"set_quiet_hours_start",
       {{"time", 2130}},
       "invalid args `time` for command `set_quiet_hours_start`: expected a string, got 2130"},
      {"set_quiet_hours_end",
       {{"time", Json::array({"07:00"})}},
       "invalid args `time` for command `set_quiet_hours_end`: expected a string, got [\"07:00\"]"},
      {"Set_water_enabled", {{"enabled", true}}, "command Set_water_enabled not found"},
      {"set_water_Enabled", {{"enabled", true}}, "command set_water_Enabled not found"},
  };
  // Taken before the bad calls so the end check can show that none of them changed anything.
  Json before = state();
  for (const auto& c : cases) {
    Outcome outcome = call(c.command, c.args);
    EXPECT_FALSE(outcome.ok) << c.command << " " << c.args;
    EXPECT_EQ(outcome.value, Json(c.error)) << c.command << " " << c.args;
  }
  EXPECT_EQ(state(), before);
  // The quiet-hours start is still the default 22:00 (1320 minutes) and the end is still 07:00
  // (420).
  EXPECT_EQ(engine->quiet_hours_start(), 1320u);
  EXPECT_EQ(engine->quiet_hours_end(), 420u);
}

TEST_F(EngineCommandsTest, TaskCommandsAnswerOnlyOnceTheEngineOperationRan) {
  // snooze_next answers from a queued task, so right after send there is neither a reply nor a
  // snooze.
  auto outcome = send("snooze_next", Json::object());
  EXPECT_FALSE(outcome->has_value());
  EXPECT_FALSE(engine->is_water_snoozed());
  // Exactly one task was queued, and running it both snoozes and replies null.
  EXPECT_EQ(time.runtime->run_ready(), 1u);
  ASSERT_TRUE(outcome->has_value());
  EXPECT_TRUE((*outcome)->ok);
  EXPECT_EQ((*outcome)->value, nullptr);
  EXPECT_TRUE(engine->is_water_snoozed());
  // snooze_next snoozes both kinds at once.
  EXPECT_TRUE(engine->is_stand_snoozed());
}

TEST_F(EngineCommandsTest, SnoozeAndResetCommandsSetAndClearEachKind) {
  // A null argument value is accepted here. Each snooze and each reset touches only its own kind.
  EXPECT_EQ(call("snooze_water", nullptr).value, nullptr);
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_FALSE(engine->is_stand_snoozed());
  EXPECT_EQ(call("snooze_stand").value, nullptr);
  EXPECT_TRUE(engine->is_stand_snoozed());
  EXPECT_EQ(call("reset_water").value, nullptr);
  EXPECT_FALSE(engine->is_water_snoozed());
  EXPECT_TRUE(engine->is_stand_snoozed());
  EXPECT_EQ(call("reset_stand").value, nullptr);
  EXPECT_FALSE(engine->is_stand_snoozed());
  // Resetting a kind that is not snoozed still answers ok.
  EXPECT_TRUE(call("reset_stand").ok);
}

TEST_F(EngineCommandsTest, UnrepresentableIntervalsNeverCrash) {
  // Parsed from text, so the JSON holds the largest 64-bit unsigned value as an unsigned number.
  const Json max = Json::parse("18446744073709551615");
  EXPECT_TRUE(call("set_water_interval", {{"minutes", max}}).ok);
  EXPECT_TRUE(call("set_snooze_duration", {{"minutes", max}}).ok);
  EXPECT_TRUE(call("snooze_next").ok);
  // Starting the engine and advancing 48 hours lets scheduled work run with these sizes. The water
  // snooze from snooze_next has not run out, because its duration is the huge value.
  engine->start(nullptr);
  time.runtime->advance(std::chrono::hours(48));
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_EQ(state()["water_interval"], max);
}

}  // namespace
}  // namespace quorvil

namespace quorvil {
namespace {

TEST_F(EngineCommandsTest, GateSettersReachTheEngine) {
  struct Case {
    const char* command;
    Json args;
  };
  const Case cases[] = {
      {"set_work_hours_enabled", {{"enabled", true}}},
      {"set_work_hours_start", {{"time", "08:30"}}},
      {"set_work_hours_end", {{"time", "17:15"}}},
      {"set_work_hours_end", {{"time", "25:00"}}},  // ignored, as for quiet hours
      {"set_work_days", {{"days", {"sat", "mon", "mon"}}}},
      {"set_smart_pause_enabled", {{"enabled", true}}},
      {"set_snooze_comeback_enabled", {{"enabled", true}}},
  };
  for (const auto& c : cases) {
    Outcome outcome = call(c.command, c.args);
    EXPECT_TRUE(outcome.ok) << c.command << ": " << outcome.value;
    EXPECT_EQ(outcome.value, nullptr) << c.command;
  }
  EXPECT_TRUE(engine->work_hours_enabled());
  // "08:30" is 8*60+30 = 510 and "17:15" is 17*60+15 = 1035. The later "25:00" answered ok without
  // changing the end.
  EXPECT_EQ(engine->work_hours_start(), 510u);
  EXPECT_EQ(engine->work_hours_end(), 1035u);
  // Monday is bit 0 and Saturday is bit 5, so {"sat","mon","mon"} gives 0b0100001, and the
  // repeated mon sets its bit only once.
  EXPECT_EQ(engine->work_days(), 0b0100001);
  EXPECT_TRUE(engine->smart_pause_enabled());
  EXPECT_TRUE(engine->snooze_comeback_enabled());
  // An empty array is a valid day list and clears every day.
  EXPECT_TRUE(call("set_work_days", {{"days", Json::array()}}).ok);
  EXPECT_EQ(engine->work_days(), 0);
}

TEST_F(EngineCommandsTest, GateSettersRejectBadArguments) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Day names match case-sensitively, so "Tue" fails, and each element must be a string.
  // pause_reminders uses the same non-negative whole-number check as the interval setters.
  const Case cases[] = {
      {"set_work_hours_enabled", {{"enabled", "yes"}},
       "invalid args `enabled` for command `set_work_hours_enabled`: expected a boolean, got \"yes\""},
      {"set_work_hours_start", {{"time", 9}},
       "invalid args `time` for command `set_work_hours_start`: expected a string, got 9"},
      {"set_work_days", {{"days", "mon"}},
       "invalid args `days` for command `set_work_days`: expected an array of day names, got \"mon\""},
      {"set_work_days", {{"days", {"mon", "Tue"}}},
       "invalid args `days` for command `set_work_days`: expected day names \"mon\" .. \"sun\", got "
       "\"Tue\""},
      {"set_work_days", {{"days", {"mon", 1}}},
       "invalid args `days` for command `set_work_days`: expected day names \"mon\" .. \"sun\", got 1"},
      {"set_work_days", Json::object(),
       "invalid args `days` for command `set_work_days`: missing required key `days`"},
      {"pause_reminders", {{"minutes", -1}},
       "invalid args `minutes` for command `pause_reminders`: expected a non-negative whole number, "
       "got -1"},
      {"set_smart_pause_enabled", {{"enabled", nullptr}},
       "invalid args `enabled` for command `set_smart_pause_enabled`: expected a boolean, got null"},
      {"set_snooze_comeback_enabled", Json::object(),
       "invalid args `enabled` for command `set_snooze_comeback_enabled`: missing required key "
       "`enabled`"},
  };
  for (const auto& c : cases) {
    Outcome outcome = call(c.command, c.args);
    EXPECT_FALSE(outcome.ok) << c.command;
    EXPECT_EQ(outcome.value, c.error);
  }
  // Nothing reached the engine.
  EXPECT_EQ(engine->work_days(), kMondayToFriday);
  EXPECT_FALSE(engine->is_paused());
}

TEST_F(EngineCommandsTest, PauseCommandsSetAndClearThePauseAndTellItsEnd) {
  std::vector<std::optional<std::int64_t>> heard;
  // Records each pause end the engine announces, or nullopt when the pause is cleared.
  engine->set_pause_listener([&](std::optional<std::int64_t> until) { heard.push_back(until); });
  // Wall-clock milliseconds at 12:00, the base for every expected end below.
  const std::int64_t now = time.clocks->wall_clock_now().count();

  EXPECT_EQ(call("get_pause_state").value,
            Json::parse(R"({"paused_until_ms":null,"until_local":null})"));
  EXPECT_EQ(call("pause_reminders", {{"minutes", 90}}).value, nullptr);
  // 90 minutes is 90*60000 ms past now, and 12:00 plus 90 minutes reads 13:30 local time.
  EXPECT_EQ(call("get_pause_state").value,
            (Json{{"paused_until_ms", now + 90 * 60'000}, {"until_local", "13:30"}}));

  // Until the end of the coming quiet hours (22:00-07:00): 07:00 tomorrow.
  EXPECT_EQ(call("pause_until_tomorrow").value, nullptr);
  // From 12:00 to 07:00 tomorrow is 19 hours, or 19*3600000 ms.
  EXPECT_EQ(call("get_pause_state").value,
            (Json{{"paused_until_ms", now + 19 * 3'600'000}, {"until_local", "07:00"}}));
  // Quiet hours 01:00-03:00, it is 12:00: 03:00 tomorrow. Quiet hours off: 07:00.
  call("set_quiet_hours_start", {{"time", "01:00"}});
  call("set_quiet_hours_end", {{"time", "03:00"}});
  call("pause_until_tomorrow");
  // From 12:00 to 03:00 tomorrow is 15 hours, the third value the listener hears.
  EXPECT_EQ(call("get_pause_state").value["until_local"], "03:00");
  // Changing the quiet-hours settings does not notify the listener; only the pause commands do, as
  // the heard list shows.
  call("set_quiet_hours_enabled", {{"enabled", false}});
  call("pause_until_tomorrow");
  // With quiet hours off, the end falls back to 07:00, again 19 hours ahead.
  EXPECT_EQ(call("get_pause_state").value["until_local"], "07:00");

  EXPECT_EQ(call("resume_reminders").value, nullptr);
  EXPECT_EQ(call("get_pause_state").value,
            Json::parse(R"({"paused_until_ms":null,"until_local":null})"));
  // A second resume changes nothing and tells nobody.
  call("resume_reminders");
  // Five notices: the four pause ends in order, then a single nullopt from the first resume.
  EXPECT_EQ(heard, (std::vector<std::optional<std::int64_t>>{
                       now + 90 * 60'000, now + 19 * 3'600'000, now + 15 * 3'600'000,
                       now + 19 * 3'600'000, std::nullopt}));

  // A pause that has run out reads as none.
  call("pause_reminders", {{"minutes", 1}});
  // Advancing by exactly the pause length is enough for it to read as ended.
  time.runtime->advance(std::chrono::minutes(1));
  EXPECT_EQ(call("get_pause_state").value,
            Json::parse(R"({"paused_until_ms":null,"until_local":null})"));
}

TEST_F(EngineCommandsTest, RecentRemindersAnswerTheirShape) {
  EXPECT_EQ(call("get_recent_reminders").value, Json::array());
  engine->note_outcome(ReminderKind::stand, SkipReason::do_not_disturb);
  engine->note_outcome(ReminderKind::water, std::nullopt);
  const std::int64_t now = time.clocks->wall_clock_now().count();
  // Newest first, so water, noted last, leads the list. A nullopt reason means a delivered
  // reminder with reason null. A skip reason means an undelivered reminder with that reason's
  // name.
  EXPECT_EQ(call("get_recent_reminders").value,
            (Json{{{"kind", "water"}, {"at_ms", now}, {"delivered", true}, {"reason", nullptr}},
                  {{"kind", "stand"},
                   {"at_ms", now},
                   {"delivered", false},
                   {"reason", "do_not_disturb"}}}));

  // A page that could not show its notification says so.
  EXPECT_TRUE(call("note_reminder_not_shown", {{"kind", "water"}}).ok);
  // The newest entry now reads water, undelivered, with reason not_shown.
  EXPECT_EQ(call("get_recent_reminders").value[0],
            (Json{{"kind", "water"}, {"at_ms", now}, {"delivered", false}, {"reason", "not_shown"}}));
  // kind must name a reminder kind, so another string, a number and null are all rejected.
  for (const Json& bad : {Json("coffee"), Json(1), Json(nullptr)}) {
    EXPECT_FALSE(call("note_reminder_not_shown", {{"kind", bad}}).ok) << bad;
  }
}

}  // namespace
}  // namespace quorvil
