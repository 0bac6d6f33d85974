/*
 * Runs the reminder loops' countdown checks under both models that BothModels supplies, schedule
 * and ticks. Each test starts the engine, moves virtual time forward and compares the seconds on
 * the timers' clock at which water and stand events were emitted. The default 30- and 60-minute
 * intervals first fall due at 1799 s and 3599 s. The helper advance_to turns the fixture's
 * relative advance into an absolute target, so every expected second below counts from the start.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine_fixture.hpp"
#include "reminder_engine/testing/tick_model.hpp"

namespace quorvil::testing {
namespace {

using namespace std::chrono_literals;
using Times = std::vector<std::int64_t>;

// Advances to the instant `second` seconds after the start.
class ReminderLoopTest : public BothModels<> {
 protected:
  // Takes the current reading of the timers' clock away from the target, so the step lands exactly
  // on `second`.
  void advance_to(std::int64_t second) {
    advance(std::chrono::seconds(second) - time.clocks->monotonic_now());
  }
};

// Each reminder's payload is the bare kind name as a JSON string, and its event name is
// "reminder:" followed by the kind.
TEST_P(ReminderLoopTest, FirstDuePointComesOneSecondEarlyThenEveryInterval) {
  start_engine(sink);
  advance_to(4 * 3600);
  EXPECT_EQ(water_times(), (Times{1799, 3599, 5399, 7199, 8999, 10799, 12599, 14399}));
  EXPECT_EQ(stand_times(), (Times{3599, 7199, 10799, 14399}));
  EXPECT_EQ(sink->emitted.front().payload, Json("water"));
  EXPECT_EQ(sink->emitted[2].event, "reminder:stand");
  EXPECT_EQ(sink->emitted[2].payload, Json("stand"));
}

// A zero interval falls due on every tick. advance(0s) shows the tick run right at the start, and
// after 3 s more four ticks have run, at 0, 1, 2 and 3.
TEST_P(ReminderLoopTest, TheFirstTickRunsAtOnce) {
  engine->set_water_interval(0);
  start_engine(sink);
  advance(0s);
  EXPECT_EQ(water_times(), (Times{0}));
  advance(3s);
  EXPECT_EQ(water_times(), (Times{0, 1, 2, 3}));
}

// Disabling at 1790 s covers the 1799 s point, and re-enabling at 2399 s does not deliver it late.
// Because the countdown kept running, the next water point stays at 3599 s.
TEST_P(ReminderLoopTest, ADisabledDuePointIsDroppedAndTheScheduleRunsOn) {
  start_engine(sink);
  advance_to(1790);
  engine->set_water_enabled(false);
  advance_to(1799 + 600);
  engine->set_water_enabled(true);
  advance_to(3600);
  EXPECT_EQ(water_times(), (Times{3599}));
  EXPECT_EQ(stand_times(), (Times{3599}));
}

// Starting at 21:00 local, 1799 s (21:29:59) and 3599 s (21:59:59) come before 22:00. Every point
// up to 35999 s (06:59:59) is dropped, and delivery resumes at 37799 s (07:29:59) for water and
// 39599 s for stand.
TEST_P(ReminderLoopTest, DuePointsInQuietHoursAreDroppedWithNoCatchUp) {
  time.clocks->set_local_time(21, 0);
  start_engine(sink);
  advance_to(11 * 3600);  // 08:00
  EXPECT_EQ(water_times(), (Times{1799, 3599, 37799, 39599}));
  EXPECT_EQ(stand_times(), (Times{3599, 39599}));
}

// A five-minute snooze taken at 1800 s ends near 2100 s, long before 3599 s, so that point is
// delivered on time.
TEST_P(ReminderLoopTest, ASnoozeAfterAnEventDoesNotMoveTheNextOne) {
  start_engine(sink);
  advance_to(1800);
  engine->snooze_water();
  advance_to(3600);
  EXPECT_EQ(water_times(), (Times{1799, 3599}));
}

// snooze_next at 3479 s covers both kinds until 3779 s, across 3599 s. That water point and the
// only stand point in range are dropped, and water next comes 1800 s later, at 5399 s.
TEST_P(ReminderLoopTest, ASnoozeOverADuePointDropsItAndTheNextComesAFullIntervalLater) {
  start_engine(sink);
  advance_to(3599 - 120);
  engine->snooze_next();
  advance_to(5400);
  EXPECT_EQ(water_times(), (Times{1799, 5399}));
  EXPECT_EQ(stand_times(), Times{});
}

// The snooze taken at 1700 s would last until 2000 s. reset_water at 1750 s clears it, so 1799 s
// goes through.
TEST_P(ReminderLoopTest, ResetBeforeADuePointLetsItThrough) {
  start_engine(sink);
  advance_to(1700);
  engine->snooze_water();
  advance_to(1750);
  engine->reset_water();
  advance_to(1800);
  EXPECT_EQ(water_times(), (Times{1799}));
}

// With a one-minute interval the first point is 59 s, where either gate alone would drop it. Once
// both gates are put back, the points at 119 s and 179 s show that the counter restarted at 59 s.
TEST_P(ReminderLoopTest, GatesAreAllCheckedAtTheDuePointAndTheCounterRestartsAnyway) {
  engine->set_water_interval(1);
  start_engine(sink);
  advance_to(58);  // counter 59
  // Quiet hours at the due point; snooze too. The counter still restarts.
  time.clocks->set_local_time(23, 0);
  engine->snooze_water();
  advance_to(59);
  time.clocks->set_local_time(9, 0);
  engine->reset_water();
  advance_to(200);
  EXPECT_EQ(water_times(), (Times{119, 179}));
}

// At 1199 s the stand counter already holds 1200 s, past the new 900 s interval. It falls due at
// the next tick, 1200 s, and then every 900 s, at 2100 s.
TEST_P(ReminderLoopTest, LoweringTheIntervalBelowTheCountedSecondsFallsDueAtTheNextTick) {
  start_engine(sink);
  advance_to(1199);  // 20 minutes counted
  engine->set_stand_interval(15);
  advance_to(2200);
  EXPECT_EQ(stand_times(), (Times{1200, 2100}));
}

// The largest water interval saturates when converted to seconds and is never reached.
TEST_P(ReminderLoopTest, ZeroIntervalFallsDueAtEveryTickAndHugeOnesNever) {
  engine->set_stand_interval(0);
  engine->set_water_interval(std::numeric_limits<std::uint64_t>::max());
  start_engine(sink);
  advance_to(5);
  EXPECT_EQ(stand_times(), (Times{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(water_times(), Times{});
}

TEST_P(ReminderLoopTest, StoppedLoopsEmitNothingMore) {
  engine->set_water_interval(0);
  engine->set_stand_interval(0);
  start_engine(sink);
  advance_to(3);
  engine->stop();
  auto emitted = sink->emitted.size();
  advance_to(3600);
  EXPECT_EQ(sink->emitted.size(), emitted);
}

// stall(1h) at 1000 s holds the runtime until 4600 s. The missed ticks then run back to back, so
// the passed points at 1799 s and 3599 s report 4600 s, and the count stays exact for 5399 s.
TEST_P(ReminderLoopTest, StallsCatchUpMissedTicksOneAfterAnother) {
  start_engine(sink);
  advance_to(1000);
  time.runtime->stall(1h);
  // Both due points passed during the stall run when it ends, at 4600 s.
  EXPECT_EQ(water_times(), (Times{4600, 4600}));
  EXPECT_EQ(stand_times(), (Times{4600}));
  advance_to(5399);
  EXPECT_EQ(water_times(), (Times{4600, 4600, 5399}));
}

// suspend moves wall time but not the timers' clock, so the countdown from 0 s still reaches 1799
// s on that clock.
TEST_P(ReminderLoopTest, SuspendDoesNotAdvanceTheCountdown) {
  start_engine(sink);
  advance_to(1000);
  suspend(10h);
  advance_to(1799);
  EXPECT_EQ(water_times(), (Times{1799}));
}

// Counts each water reminder and then throws from every emit, whatever the event.
class ThrowingSink final : public EventSink {
 public:
  void emit(const std::string& event, const Json&) override {
    if (event.starts_with("reminder:water")) ++reminders;
    throw std::runtime_error("no window");
  }
  int reminders = 0;
};

// With a zero interval the ticks at 0 s to 4 s give five water attempts, each failing without
// ending the loop.
TEST_P(ReminderLoopTest, AnEventThatCannotBeEmittedIsDropped) {
  auto throwing = std::make_shared<ThrowingSink>();
  engine->set_water_interval(0);
  start_engine(throwing);
  advance_to(4);
  // Each failure is its own: the schedule event of every due point fails
  // too, and the reminders still come every second.
  EXPECT_EQ(throwing->reminders, 5);
  // The number of timers left active differs by model: three under ticks, one under schedule.
  EXPECT_EQ(time.runtime->active_timers(), model == Model::ticks ? 3u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Models, ReminderLoopTest, ::testing::Values(Model::schedule, Model::ticks),
                         model_name);

// A loop built directly and never started returns false from tick and leaves its counter at zero.
TEST(ReminderLoopTick, CountsOnlyWhileRunning) {
  VirtualTime time;
  EngineEnvironment env{time.clocks, time.runtime, nullptr};
  auto engine = ReminderEngine::create_default(env);
  ReminderLoop idle(engine, ReminderKind::water, nullptr, 0);
  EXPECT_FALSE(idle.tick());  // not started
  EXPECT_EQ(idle.counter(), 0u);
}

}  // namespace
}  // namespace quorvil::testing
