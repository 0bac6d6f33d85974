/*
 * Drives EngineSimulator one JSON request line at a time and compares the exact reply lines. A
 * reply holds event, stdout or schedule lines stamped with their virtual instant, and the tests
 * expect an ok or error line to close it. The tests cover the default water and stand reminders
 * and how advance, suspend and stall move the countdowns and local time differently. They also
 * cover input validation and the size limits. ScheduleTest checks the get_reminder_schedule answer
 * and the reminder:schedule event under quiet hours, snoozes and come-back, with the local clock
 * starting at 12:00.
 */
#include "engine_simulator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvil::engine_sim {
namespace {

using Lines = std::vector<std::string>;

class EngineSimulatorTest : public ::testing::Test {
 protected:
  // Returns every line the simulator writes for one request, in emission order.
  Lines send(std::string_view line) { return sim.handle(line); }

  EngineSimulator sim;
};

// Water falls due every 1800 s and stand every 3600 s, with the first due point 1799 s after
// start. Advancing 3599 s therefore crosses water twice and stand once. Lines at the same instant
// come water before stand.
TEST_F(EngineSimulatorTest, RunsTheDefaultScheduleAndAnswersCalls) {
  EXPECT_EQ(send(R"({"start":true})"), Lines{R"({"ok":null})"});
  EXPECT_EQ(send(R"({"advance":3599})"),
            (Lines{
                R"({"event":"reminder:water","payload":"water","at":1799})",
                R"({"event":"reminder:water","payload":"water","at":3599})",
                R"({"event":"reminder:stand","payload":"stand","at":3599})",
                R"({"ok":null})",
            }));
  EXPECT_EQ(send(R"({"call":"set_water_interval","args":{"minutes":45}})"),
            Lines{R"({"ok":null})"});
  // Args may be left out, be null or be an empty object, and all three are accepted.
  EXPECT_EQ(send(R"({"call":"get_water_enabled"})"), Lines{R"({"ok":true})"});
  EXPECT_EQ(send(R"({"call":"get_stand_enabled","args":null})"), Lines{R"({"ok":true})"});
  EXPECT_EQ(
      send(R"({"call":"get_reminder_state","args":{}})"),
      Lines{
          R"({"ok":{"water_enabled":true,"stand_enabled":true,"water_interval":45,"stand_interval":60,)"
          R"("snooze_duration":5,"quiet_hours_enabled":true,"is_in_quiet_hours":false}})"});
  // Fractional minutes are refused, and the error names both the argument and the command.
  EXPECT_EQ(send(R"({"call":"set_water_interval","args":{"minutes":2.5}})"),
            Lines{R"({"error":"invalid args `minutes` for command `set_water_interval`: )"
                  R"(expected a non-negative whole number, got 2.5"})"});
  // Command names are matched case-sensitively.
  EXPECT_EQ(send(R"({"call":"Get_reminder_state"})"),
            Lines{R"({"error":"command Get_reminder_state not found"})"});
}

// An interval of 0 makes water fire on every tick. Ticks count whole seconds from the instant of
// start, here 0.5. The first tick runs only on the next advance, even an advance of 0, so it is
// stamped 0.5 and does not appear in the start reply.
TEST_F(EngineSimulatorTest, FirstTicksAfterStartWaitForTheNextAdvance) {
  send(R"({"call":"set_water_interval","args":{"minutes":0}})");
  send(R"({"advance":0.5})");
  EXPECT_EQ(send(R"({"start":true})"), Lines{R"({"ok":null})"});
  EXPECT_EQ(send(R"({"advance":0})"),
            (Lines{R"({"event":"reminder:water","payload":"water","at":0.5})", R"({"ok":null})"}));
  // Advancing 1.25 s from 0.5 reaches 1.75, which crosses only the tick at 1.5.
  EXPECT_EQ(send(R"({"advance":1.25})"),
            (Lines{R"({"event":"reminder:water","payload":"water","at":1.5})", R"({"ok":null})"}));
}

// The default snooze lasts 5 minutes, so snooze_next at 1700 s covers the water due point at 1799
// s. The snooze is already in force when the next advance runs to 1900 s.
TEST_F(EngineSimulatorTest, TaskCommandsAreAwaited) {
  send(R"({"start":true})");
  send(R"({"advance":1700})");
  EXPECT_EQ(send(R"({"call":"snooze_next"})"), Lines{R"({"ok":null})"});
  EXPECT_EQ(send(R"({"advance":200})"), Lines{R"({"ok":null})"});  // 1799 was snoozed
}

// The at stamps include the suspended hour, but the water countdown does not. Counting 1000 s
// before the suspend and 799 after it reaches the 1799 s due point at 4600 + 799 = 5399. The wake
// line comes at 4605, five seconds after the clock resumed.
TEST_F(EngineSimulatorTest, SuspendMovesOnlyTheSuspendAwareAndWallClocks) {
  send(R"({"local_time":"08:00"})");
  send(R"({"start":true})");
  send(R"({"advance":1000})");
  EXPECT_EQ(send(R"({"suspend":3600})"), Lines{R"({"ok":null})"});
  // 09:16:40 local; the countdown stood still while suspended.
  EXPECT_EQ(send(R"({"advance":799})"),
            (Lines{R"({"stdout":"System wake detected after 3605s - resetting timers","at":4605})",
                   R"({"event":"reminder:water","payload":"water","at":5399})", R"({"ok":null})"}));
}

// Unlike a suspend, a stall lets the countdowns run on. Going from 100 s to 3700.5 s passes water
// at 1799 and 3599 and stand at 3599. All three come after the wake line, stamped with the stall's
// end.
TEST_F(EngineSimulatorTest, StallRunsTheMissedTicksAtItsEnd) {
  send(R"({"start":true})");
  send(R"({"advance":100})");
  EXPECT_EQ(
      send(R"({"stall":3600.5})"),
      (Lines{R"({"stdout":"System wake detected after 3600.5s - resetting timers","at":3700.5})",
             R"({"event":"reminder:water","payload":"water","at":3700.5})",
             R"({"event":"reminder:water","payload":"water","at":3700.5})",
             R"({"event":"reminder:stand","payload":"stand","at":3700.5})", R"({"ok":null})"}));
}

// Under the default quiet hours, 21:59 plus a 60 s advance enters them. Then 06:59 plus a 60 s
// suspend reaches 07:00, where they end, so a suspend moves local time too. A single-digit hour is
// accepted.
TEST_F(EngineSimulatorTest, LocalTimeMovesOnWithVirtualTime) {
  send(R"({"local_time":"21:59"})");
  EXPECT_EQ(send(R"({"call":"get_reminder_state"})")[0].find(R"("is_in_quiet_hours":false)") !=
                std::string::npos,
            true);
  send(R"({"advance":60})");
  EXPECT_NE(send(R"({"call":"get_reminder_state"})")[0].find(R"("is_in_quiet_hours":true)"),
            std::string::npos);
  send(R"({"local_time":"6:59"})");
  send(R"({"suspend":60})");
  EXPECT_NE(send(R"({"call":"get_reminder_state"})")[0].find(R"("is_in_quiet_hours":false)"),
            std::string::npos);
}

// Each of these lines is refused with exactly one error line. The start and the 1799 s advance
// afterwards still give exactly the default first reminder. That shows none of the refused lines
// started the engine, changed an interval or moved the clock.
TEST_F(EngineSimulatorTest, MalformedLinesAreAnsweredWithAnErrorAndChangeNothing) {
  for (const char* line : {
           "",
           "nope",
           "[]",
           "{}",
           "42",
           R"({"advance":-1})",
           R"({"advance":"5"})",
           R"({"advance":1,"x":2})",
           R"({"advance":null})",
           R"({"stall":1e10})",
           R"({"suspend":[1]})",
           R"({"start":false})",
           R"({"start":true,"x":1})",
           R"({"local_time":"24:00"})",
           R"({"local_time":700})",
           R"({"local_time":"07:00:00"})",
           R"({"call":5})",
           R"({"call":"get_water_enabled","args":[1]})",
           R"({"call":"get_water_enabled","extra":1})",
           R"({"what":1})",
           "{\"call\":\"set_water_interval\"",
       }) {
    Lines out = send(line);
    ASSERT_EQ(out.size(), 1u) << line;
    EXPECT_TRUE(out[0].starts_with(R"({"error":")")) << line << " -> " << out[0];
  }
  send(R"({"start":true})");
  EXPECT_EQ(send(R"({"advance":1799})"),
            (Lines{R"({"event":"reminder:water","payload":"water","at":1799})", R"({"ok":null})"}));
}

// The line written through the engine's environment comes out in the next reply as a stdout line
// stamped 2, the current virtual time, ahead of the ok line.
TEST_F(EngineSimulatorTest, LinesWrittenThroughTheEngineShowUpWithTheirInstant) {
  send(R"({"advance":2})");
  sim.engine().environment().write_line("Snooze clicked - next reminder will be snoozed");
  EXPECT_EQ(send(R"({"advance":0})"),
            (Lines{R"({"stdout":"Snooze clicked - next reminder will be snoozed","at":2})",
                   R"({"ok":null})"}));
}

// A run of 100 open brackets exceeds the 16-level depth. The size error reports the line's real
// byte count, which is max_bytes plus the wrapping JSON, against the 65536 limit.
TEST_F(EngineSimulatorTest, OverlongAndOverdeepLinesAreRefusedBeforeParsing) {
  std::string deep = std::string(100, '[') + std::string(100, ']');
  Lines out = send(deep);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], R"({"error":"the line is nested deeper than 16 levels"})");

  // Unknown fields inside args are tolerated, as the last check shows, so only the size makes this
  // line fail.
  std::string large = R"({"call":"get_water_enabled","args":{"pad":")" +
                      std::string(EngineSimulator::kLineLimits.max_bytes, 'x') + "\"}}";
  out = send(large);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], R"({"error":"the line is too large: )" + std::to_string(large.size()) +
                        R"( bytes, at most 65536"})");

  // Nesting within the limit is fine.
  EXPECT_EQ(send(R"({"call":"get_water_enabled","args":{"a":[[[[1]]]]}})"),
            Lines{R"({"ok":true})"});
}

// get_reminder_schedule and the "reminder:schedule" event.
class ScheduleTest : public ::testing::Test {
 protected:
  // Parses only the last reply line, the ok or error answer, and drops any event lines before it.
  Json send_one(std::string_view line) {
    Lines out = sim.handle(line);
    EXPECT_FALSE(out.empty());
    return Json::parse(out.back());
  }
  Json schedule() { return send_one(R"({"call":"get_reminder_schedule"})")["ok"]; }
  // Builds one kind's expected entry: seconds until the next delivery, its local HH:MM, and the
  // reason. For quiet_hours and snoozed entries it also gives the local end and the seconds until
  // that end. Held is null in every expectation here.
  static Json kind(Json seconds, Json local, const char* reason, Json until = nullptr, Json until_in = nullptr) {
    Json json = Json::object();
    json["next_due_in_seconds"] = std::move(seconds);
    json["next_due_local"] = std::move(local);
    json["reason"] = reason;
    json["until_local"] = std::move(until);
    json["until_in_seconds"] = std::move(until_in);
    json["held"] = nullptr;
    return json;
  }
  // A kind that is off has no due point and no end time.
  static Json off() { return kind(nullptr, nullptr, "off"); }
  // The "reminder:schedule" events among `lines`, as JSON.
  static std::vector<Json> schedule_events(const Lines& lines) {
    std::vector<Json> events;
    for (const auto& line : lines) {
      Json json = Json::parse(line);
      if (json.contains("event") && json["event"] == "reminder:schedule") events.push_back(json);
    }
    return events;
  }

  // With these options the start reply also carries a reminder:schedule event, which the first
  // fixture's start reply lacks.
  EngineSimulator sim{SimulatorOptions{SimulatorOptions::Model::schedule, true}};
};

// The local clock starts at 12:00, so the 1799 s due point is 12:29:59, shown truncated to 12:29.
TEST_F(ScheduleTest, BeforeStartAndForADisabledKindNothingIsScheduled) {
  EXPECT_EQ(schedule(), (Json{{"water", off()}, {"stand", off()}}));
  send_one(R"({"start":true})");
  send_one(R"({"call":"set_stand_enabled","args":{"enabled":false}})");
  EXPECT_EQ(schedule()["stand"], off());
  EXPECT_EQ(schedule()["water"], kind(1799, "12:29", "scheduled"));
}

TEST_F(ScheduleTest, DefaultsFollowTheCountdownsAndIntervalChanges) {
  send_one(R"({"start":true})");
  EXPECT_EQ(schedule(), (Json{{"water", kind(1799, "12:29", "scheduled")},
                              {"stand", kind(3599, "12:59", "scheduled")}}));
  send_one(R"({"advance":1000.5})");
  // 1799 − 1000.5 = 798.5 s.
  EXPECT_EQ(schedule()["water"], kind(798.5, "12:29", "scheduled"));
  // Lowered below the seconds already counted: due at the next second.
  send_one(R"({"call":"set_water_interval","args":{"minutes":15}})");
  // At 1000.5 s, 1000 whole seconds are counted, already past a 900 s interval. The next tick at
  // 1001 s delivers it: 0.5 s away, at 12:16:41 local.
  EXPECT_EQ(schedule()["water"], kind(0.5, "12:16", "scheduled"));
  send_one(R"({"call":"set_water_interval","args":{"minutes":0}})");
  EXPECT_EQ(schedule()["water"], kind(0.5, "12:16", "scheduled"));
  // So large it never falls due.
  send_one(R"({"call":"set_stand_interval","args":{"minutes":18446744073709551615}})");
  EXPECT_EQ(schedule()["stand"], kind(nullptr, nullptr, "scheduled"));
  // Due seconds before the end of the clock's range, in quiet hours whose end lies past it.
  send_one(R"({"call":"set_quiet_hours_start","args":{"time":"00:00"}})");
  send_one(R"({"call":"set_quiet_hours_end","args":{"time":"23:59"}})");
  // 153722867 minutes is 9223372020 s.
  send_one(R"({"call":"set_water_interval","args":{"minutes":153722867}})");
  EXPECT_EQ(schedule()["water"], kind(nullptr, nullptr, "scheduled"));
}

TEST_F(ScheduleTest, QuietHoursDropDuePointsUntilTheirEnd) {
  send_one(R"({"local_time":"21:45"})");
  // From 21:45 to the 07:00 end is 33300 s, or 9 h 15 min. The first due points, 22:14:59 and
  // 22:44:59, move nine whole hours on.
  send_one(R"({"start":true})");
  // Due at 22:14:59 and every 30 minutes: the first after 07:00 is 07:14:59.
  EXPECT_EQ(schedule(), (Json{{"water", kind(1799 + 9 * 3600, "07:14", "quiet_hours", "07:00", 33300)},
                              {"stand", kind(3599 + 9 * 3600, "07:44", "quiet_hours", "07:00", 33300)}}));
  // Without quiet hours the plain 1799 s point comes back.
  send_one(R"({"call":"set_quiet_hours_enabled","args":{"enabled":false}})");
  EXPECT_EQ(schedule()["water"], kind(1799, "22:14", "scheduled"));
  send_one(R"({"call":"set_quiet_hours_enabled","args":{"enabled":true}})");
  send_one(R"({"call":"set_quiet_hours_end","args":{"time":"22:30"}})");
  // With the quiet hours ending at 22:30, the 22:14:59 point is dropped and 22:44:59 is next. From
  // 21:45 to 22:30 is 2700 s.
  EXPECT_EQ(schedule()["water"], kind(1799 + 1800, "22:44", "quiet_hours", "22:30", 2700));
  // An interval of a whole day that always lands in quiet hours has no next delivery.
  send_one(R"({"call":"set_water_interval","args":{"minutes":1440}})");
  send_one(R"({"call":"set_quiet_hours_start","args":{"time":"21:00"}})");
  send_one(R"({"call":"set_quiet_hours_end","args":{"time":"23:00"}})");
  // Its first due point is tomorrow at 21:44:59, so the quiet hours named are tomorrow's.
  EXPECT_EQ(schedule()["water"], kind(nullptr, nullptr, "quiet_hours", "23:00", 25 * 3600 + 900));
}

TEST_F(ScheduleTest, ASnoozeOverTheNextDuePointMovesTheDeliveryAFullIntervalOn) {
  send_one(R"({"start":true})");
  send_one(R"({"advance":1700})");
  send_one(R"({"call":"snooze_water"})");  // until 2000 s, 12:33:20
  // Dropping the 1799 s point leaves 3599, which is 1899 s from 1700. The snooze ends 300 s from
  // now.
  EXPECT_EQ(schedule()["water"], kind(1899, "12:59", "snoozed", "12:33", 300));
  // A snooze that ends before the due point changes nothing.
  send_one(R"({"call":"snooze_stand"})");
  EXPECT_EQ(schedule()["stand"], kind(1899, "12:59", "scheduled"));
  // After reset_water the water entry is back at the 1799 s point, 99 s away, with no snooze.
  send_one(R"({"call":"reset_water"})");
  EXPECT_EQ(schedule()["water"], kind(99, "12:29", "scheduled"));
  // Quiet hours are named first when both drop the due point...
  send_one(R"({"call":"set_snooze_duration","args":{"minutes":600}})");
  send_one(R"({"call":"snooze_water"})");  // until 22:28:20
  send_one(R"({"call":"set_quiet_hours_start","args":{"time":"12:00"}})");
  send_one(R"({"call":"set_quiet_hours_end","args":{"time":"23:00"}})");
  // Due points fall at 12:29:59 plus multiples of 30 minutes. The 22nd one, 23:29:59, is the first
  // past the 23:00 end, and 12:28:20 to 23:00 is 37900 s.
  EXPECT_EQ(schedule()["water"], kind(99 + 22 * 1800, "23:29", "quiet_hours", "23:00", 37900));
  // ...unless the snooze runs on past their end: the delivery waits for the snooze.
  send_one(R"({"call":"set_quiet_hours_end","args":{"time":"13:00"}})");
  // The first due point after the 22:28:20 snooze end is 22:29:59, twenty intervals on. The 36000
  // s are the 600 snooze minutes.
  EXPECT_EQ(schedule()["water"], kind(99 + 20 * 1800, "22:29", "snoozed", "22:28", 36000));
}

TEST_F(ScheduleTest, WithComeBackOnADuePointASnoozeDropsIsShownAtTheSnoozesEnd) {
  send_one(R"({"call":"set_snooze_comeback_enabled","args":{"enabled":true}})");
  send_one(R"({"start":true})");
  send_one(R"({"advance":1790})");
  send_one(R"({"call":"snooze_water"})");  // until 2090 s, 12:34:50
  // Come-back moves the delivery to the snooze's end, 300 s away, instead of the next 30-minute
  // point.
  EXPECT_EQ(schedule()["water"], kind(300, "12:34", "snoozed", "12:34", 300));
  send_one(R"({"advance":20})");  // the due point at 1799 s was dropped
  // Once the dropped point has passed, the pending come-back is reported as scheduled, 280 s away.
  EXPECT_EQ(schedule()["water"], kind(280, "12:34", "scheduled"));
  // Snoozed again: it comes back at the new end.
  send_one(R"({"call":"snooze_water"})");  // until 2110 s
  // The new end is 2110 s, which is 12:35:10 local.
  EXPECT_EQ(schedule()["water"], kind(300, "12:35", "scheduled"));
  Lines out = sim.handle(R"({"advance":300})");
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& line) {
    return line.find(R"("event":"reminder:water")") != std::string::npos;
  })) << "delivered when it said";
  // From 2110 s the next due point is 3599, which is 1489 s on.
  EXPECT_EQ(schedule()["water"], kind(1489, "12:59", "scheduled"));

  // Quiet hours at the snooze's end drop the come-back: the due point after it is named.
  send_one(R"({"advance":1400})");  // 3510 s, 12:58:30
  send_one(R"({"call":"snooze_water"})");  // until 3810 s, 13:03:30
  send_one(R"({"call":"set_quiet_hours_start","args":{"time":"13:00"}})");
  send_one(R"({"call":"set_quiet_hours_end","args":{"time":"13:10"}})");
  // The come-back at 13:03:30 falls inside 13:00–13:10, and the snooze dropped the 3599 s point.
  // The next point is therefore 5399, 1889 s from 3510.
  EXPECT_EQ(schedule()["water"], kind(1889, "13:29", "snoozed", "13:03", 300));
}

// An event is emitted only when the reported schedule differs from the one reported before.
TEST_F(ScheduleTest, TheEventComesWhenTheScheduleChangesAndOnlyThen) {
  Lines out = sim.handle(R"({"start":true})");
  auto events = schedule_events(out);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["water"], kind(1799, "12:29", "scheduled"));
  EXPECT_EQ(events[0]["at"], 0);

  // Time passing changes nothing; the same value set again neither.
  EXPECT_TRUE(schedule_events(sim.handle(R"({"advance":100})")).empty());
  EXPECT_TRUE(
      schedule_events(sim.handle(R"({"call":"set_water_interval","args":{"minutes":30}})")).empty());

  // A snooze that ends before the next due point changes nothing either.
  EXPECT_TRUE(schedule_events(sim.handle(R"({"call":"snooze_water"})")).empty());
  sim.handle(R"({"call":"set_snooze_duration","args":{"minutes":30}})");
  // A 30-minute snooze from 100 s runs to 1900 s, past 1799, so the water entry turns to snoozed.
  events = schedule_events(sim.handle(R"({"call":"snooze_water"})"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["water"]["reason"], "snoozed");
  EXPECT_EQ(schedule_events(sim.handle(R"({"call":"reset_water"})")).size(), 1u);

  // A due point passing: the reminder, then the new schedule.
  out = sim.handle(R"({"advance":1699})");
  // The reply has the reminder, then the schedule event, then ok. The next water point, 3599, is
  // 1800 s away.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], R"({"event":"reminder:water","payload":"water","at":1799})");
  events = schedule_events(out);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["water"], kind(1800, "12:59", "scheduled"));
  EXPECT_EQ(events[0]["at"], 1799);

  // A wake clears the snoozes. (The suspend itself moves the local times.)
  sim.handle(R"({"call":"set_snooze_duration","args":{"minutes":60}})");
  // Here snooze_next produces two schedule events, and the second has stand snoozed.
  events = schedule_events(sim.handle(R"({"call":"snooze_next"})"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["payload"]["stand"]["reason"], "snoozed");
  // The suspend changes the reported local times, so an event appears, and stand is still snoozed.
  out = sim.handle(R"({"suspend":7200})");
  ASSERT_EQ(schedule_events(out).size(), 1u);
  EXPECT_EQ(schedule_events(out)[0]["payload"]["stand"]["reason"], "snoozed");
  out = sim.handle(R"({"advance":5})");
  ASSERT_EQ(out.size(), 3u);
  // The suspend left the clock at 8999, and the wake line at 9000 falls inside the 5 s advance.
  // The event after it shows both kinds back to scheduled.
  EXPECT_EQ(out[0], R"({"stdout":"System wake detected after 7205s - resetting timers","at":9000})");
  events = schedule_events(out);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["water"]["reason"], "scheduled");
  EXPECT_EQ(events[0]["payload"]["stand"]["reason"], "scheduled");
}

TEST(SimulatorModels, TheTickModelRunsTheSameProtocol) {
  // The ticks model gives the same replies for the start and the first reminder.
  EngineSimulator ticks({SimulatorOptions::Model::ticks, false});
  EXPECT_EQ(ticks.handle(R"({"start":true})"), Lines{R"({"ok":null})"});
  EXPECT_EQ(ticks.handle(R"({"advance":1799})"),
            (Lines{R"({"event":"reminder:water","payload":"water","at":1799})", R"({"ok":null})"}));
}

}  // namespace
}  // namespace quorvil::engine_sim
