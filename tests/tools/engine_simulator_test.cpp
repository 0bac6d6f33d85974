#include "engine_simulator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvil::engine_sim {
namespace {

using Lines = std::vector<std::string>;

class EngineSimulatorTest : public ::testing::Test {
 protected:
  Lines send(std::string_view line) { return sim.handle(line); }

  EngineSimulator sim;
};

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
  EXPECT_EQ(send(R"({"call":"get_water_enabled"})"), Lines{R"({"ok":true})"});
  EXPECT_EQ(send(R"({"call":"get_stand_enabled","args":null})"), Lines{R"({"ok":true})"});
  EXPECT_EQ(
      send(R"({"call":"get_reminder_state","args":{}})"),
      Lines{
          R"({"ok":{"water_enabled":true,"stand_enabled":true,"water_interval":45,"stand_interval":60,)"
          R"("snooze_duration":5,"quiet_hours_enabled":true,"is_in_quiet_hours":false}})"});
  EXPECT_EQ(send(R"({"call":"set_water_interval","args":{"minutes":2.5}})"),
            Lines{R"({"error":"invalid args `minutes` for command `set_water_interval`: )"
                  R"(expected a non-negative whole number, got 2.5"})"});
  EXPECT_EQ(send(R"({"call":"Get_reminder_state"})"),
            Lines{R"({"error":"command Get_reminder_state not found"})"});
}

TEST_F(EngineSimulatorTest, FirstTicksAfterStartWaitForTheNextAdvance) {
  send(R"({"call":"set_water_interval","args":{"minutes":0}})");
  send(R"({"advance":0.5})");
  EXPECT_EQ(send(R"({"start":true})"), Lines{R"({"ok":null})"});
  EXPECT_EQ(send(R"({"advance":0})"),
            (Lines{R"({"event":"reminder:water","payload":"water","at":0.5})", R"({"ok":null})"}));
  EXPECT_EQ(send(R"({"advance":1.25})"),
            (Lines{R"({"event":"reminder:water","payload":"water","at":1.5})", R"({"ok":null})"}));
}

TEST_F(EngineSimulatorTest, TaskCommandsAreAwaited) {
  send(R"({"start":true})");
  send(R"({"advance":1700})");
  EXPECT_EQ(send(R"({"call":"snooze_next"})"), Lines{R"({"ok":null})"});
  EXPECT_EQ(send(R"({"advance":200})"), Lines{R"({"ok":null})"});  // 1799 was snoozed
}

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

TEST_F(EngineSimulatorTest, LinesWrittenThroughTheEngineShowUpWithTheirInstant) {
  send(R"({"advance":2})");
  sim.engine().environment().write_line("Snooze clicked - next reminder will be snoozed");
  EXPECT_EQ(send(R"({"advance":0})"),
            (Lines{R"({"stdout":"Snooze clicked - next reminder will be snoozed","at":2})",
                   R"({"ok":null})"}));
}

}  // namespace
}  // namespace quorvil::engine_sim
