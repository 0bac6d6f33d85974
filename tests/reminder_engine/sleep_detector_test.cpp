/*
 * Checks the engine's wake detection under both models. Each test starts the engine and advances
 * 10 s, then suspends or stalls the runtime and checks the printed line, the snoozes and the
 * countdowns. The gap is measured between two of the detector's looks, which these tests take as 5
 * s apart. Only a gap over 1800 s counts as a wake; it prints the gap through format_seconds and
 * clears both snoozes.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace quorvil::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class SleepDetectorTest : public BothModels<> {
 protected:
  void SetUp() override {
    start_engine(sink);
    advance(10s);
  }
};

TEST_P(SleepDetectorTest, RegularLooksPrintNothing) {
  advance(24h);
  EXPECT_EQ(lines, Lines{});
}

TEST_P(SleepDetectorTest, AGapOfExactlyThirtyMinutesIsNoWake) {
  engine->snooze_next();
  // A gap of exactly 1800 s is not over the limit, so both snoozes survive.
  suspend(30min - 5s);  // with the 5 s period: a gap of exactly 30 minutes
  advance(5s);
  EXPECT_EQ(lines, Lines{});
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_TRUE(engine->is_stand_snoozed());
}

TEST_P(SleepDetectorTest, AGapJustOverThirtyMinutesClearsBothSnoozes) {
  engine->snooze_next();
  // One second longer than the case above gives a 1801 s gap, which is just over the limit.
  suspend(30min - 4s);
  advance(5s);
  EXPECT_EQ(lines, Lines{"System wake detected after 1801s - resetting timers"});
  EXPECT_FALSE(engine->is_water_snoozed());
  EXPECT_FALSE(engine->is_stand_snoozed());
  advance(1h);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_P(SleepDetectorTest, AFractionalGapIsWrittenWithItsFraction) {
  // 1795.25 s of suspend plus the 5 s period gives 1800.25 s, written with its fraction.
  suspend(30min - 5s + 250ms);
  advance(5s);
  EXPECT_EQ(lines, Lines{"System wake detected after 1800.25s - resetting timers"});
}

// The wake clears only the snooze taken before the sleep. The ten-minute snooze taken after it
// still holds 9 minutes later, and no second line appears.
TEST_P(SleepDetectorTest, ASnoozeTakenAfterTheWakeStaysInForce) {
  engine->set_snooze_duration(10);
  advance(1s);
  engine->snooze_water();
  suspend(2h);
  advance(4s);  // the wake is seen at the detector's next look
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(engine->is_water_snoozed());
  engine->snooze_water();
  advance(9min);
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_EQ(lines.size(), 1u);
}

TEST_P(SleepDetectorTest, AWakeChangesNoCountdownOrSetting) {
  engine->set_water_interval(1);  // due at 59, 119, ... seconds
  suspend(3h);
  advance(50s);  // to 60 s on the timers' clock
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(water_times(), (std::vector<std::int64_t>{59}));
  EXPECT_EQ(engine->get_state().water_interval, 1u);
}

// A 31-minute stall is 1860 s on the timers' clock, which the detector measures as a gap just as
// it does a suspend.
TEST_P(SleepDetectorTest, AStalledProcessCountsAsAGapToo) {
  time.runtime->stall(31min);
  EXPECT_EQ(lines, Lines{"System wake detected after 1860s - resetting timers"});
}

INSTANTIATE_TEST_SUITE_P(Models, SleepDetectorTest,
                         ::testing::Values(Model::schedule, Model::ticks), model_name);

}  // namespace
}  // namespace quorvil::testing
