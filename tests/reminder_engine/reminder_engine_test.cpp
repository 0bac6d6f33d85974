#include "reminder_engine/reminder_engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace quorvil::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(EngineTest, StartsFromTheDefaults) {
  EXPECT_EQ(engine->get_state(), (ReminderState{true, true, 30, 60, 5, true, false}));
  EXPECT_EQ(engine->quiet_hours_start(), 1320u);
  EXPECT_EQ(engine->quiet_hours_end(), 420u);
  EXPECT_FALSE(engine->is_running());
  EXPECT_FALSE(engine->is_water_snoozed());
  EXPECT_FALSE(engine->is_stand_snoozed());
}

TEST_F(EngineTest, SnapshotJsonHasItsSevenMembersInOrder) {
  time.clocks->set_local_time(23, 0);
  EXPECT_EQ(to_json(engine->get_state()).dump(),
            R"({"water_enabled":true,"stand_enabled":true,"water_interval":30,"stand_interval":60,)"
            R"("snooze_duration":5,"quiet_hours_enabled":true,"is_in_quiet_hours":true})");
}

TEST_F(EngineTest, DefaultQuietHoursRunFromTenPmToSevenAm) {
  struct Case {
    unsigned hour, minute;
    bool quiet;
  };
  for (auto c : {Case{21, 59, false}, Case{22, 0, true}, Case{0, 0, true}, Case{6, 59, true},
                 Case{7, 0, false}, Case{12, 0, false}}) {
    time.clocks->set_local_time(c.hour, c.minute);
    EXPECT_EQ(engine->is_in_quiet_hours(), c.quiet) << c.hour << ":" << c.minute;
    EXPECT_EQ(engine->get_state().is_in_quiet_hours, c.quiet) << c.hour << ":" << c.minute;
  }
}

TEST_F(EngineTest, QuietHoursFollowTheStoredBoundsAndTheSwitch) {
  engine->set_quiet_hours_start("09:00");
  engine->set_quiet_hours_end("17:00");
  time.clocks->set_local_time(8, 59);
  EXPECT_FALSE(engine->is_in_quiet_hours());
  time.clocks->set_local_time(9, 0);
  EXPECT_TRUE(engine->is_in_quiet_hours());
  time.clocks->advance(8h - 1min);  // 16:59
  EXPECT_TRUE(engine->is_in_quiet_hours());
  time.clocks->advance(1min);  // 17:00
  EXPECT_FALSE(engine->is_in_quiet_hours());

  time.clocks->set_local_time(12, 0);
  engine->set_quiet_hours_enabled(false);
  EXPECT_FALSE(engine->is_in_quiet_hours());
  EXPECT_FALSE(engine->get_state().quiet_hours_enabled);

  engine->set_quiet_hours_enabled(true);
  engine->set_quiet_hours_start("12:00");
  engine->set_quiet_hours_end("12:00");
  EXPECT_FALSE(engine->is_in_quiet_hours());
}

TEST_F(EngineTest, UnparsableQuietHoursTextLeavesTheBoundUnchanged) {
  engine->set_quiet_hours_start("23:30");
  EXPECT_EQ(engine->quiet_hours_start(), 1410u);
  for (const char* text : {"24:00", "22:00:00", "10 pm", ""}) {
    engine->set_quiet_hours_start(text);
    engine->set_quiet_hours_end(text);
    EXPECT_EQ(engine->quiet_hours_start(), 1410u) << text;
    EXPECT_EQ(engine->quiet_hours_end(), 420u) << text;
  }
  engine->set_quiet_hours_end("6:5");
  EXPECT_EQ(engine->quiet_hours_end(), 365u);
}

TEST_F(EngineTest, SettersAndFlipsStoreWhatTheyAreGiven) {
  engine->set_water_interval(45);
  engine->set_stand_interval(0);
  engine->set_snooze_duration(std::numeric_limits<std::uint64_t>::max());
  engine->set_water_enabled(false);
  engine->flip_stand_enabled();
  EXPECT_EQ(
      engine->get_state(),
      (ReminderState{false, false, 45, 0, std::numeric_limits<std::uint64_t>::max(), true, false}));
  engine->flip_water_enabled();
  engine->flip_stand_enabled();
  EXPECT_TRUE(engine->water_enabled());
  EXPECT_TRUE(engine->stand_enabled());
}

TEST_F(EngineTest, SnoozeLastsTheSnoozeDurationOnTheTimersClock) {
  engine->snooze_water();
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_FALSE(engine->is_stand_snoozed());
  time.clocks->advance(5min - 1ns);
  EXPECT_TRUE(engine->is_water_snoozed());
  time.clocks->advance(1ns);
  EXPECT_FALSE(engine->is_water_snoozed());

  // A suspend does not move the timers' clock, so it does not use up a snooze.
  engine->snooze_stand();
  time.clocks->suspend(1h);
  EXPECT_TRUE(engine->is_stand_snoozed());
}

TEST_F(EngineTest, ASecondSnoozeReplacesTheFirstEvenWhenShorter) {
  engine->set_snooze_duration(10);
  engine->snooze_water();
  engine->set_snooze_duration(1);
  engine->snooze_water();
  time.clocks->advance(1min);
  EXPECT_FALSE(engine->is_water_snoozed());
}

TEST_F(EngineTest, SnoozeNextSnoozesBothAndResetClearsOneKind) {
  engine->snooze_next();
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_TRUE(engine->is_stand_snoozed());
  engine->reset_stand();
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_FALSE(engine->is_stand_snoozed());
  engine->reset_stand();  // nothing to clear: no effect
  engine->reset_water();
  EXPECT_FALSE(engine->is_water_snoozed());
}

TEST_F(EngineTest, ZeroAndHugeSnoozeDurationsAreHandled) {
  engine->set_snooze_duration(0);
  engine->snooze_next();
  EXPECT_FALSE(engine->is_water_snoozed());
  EXPECT_FALSE(engine->is_stand_snoozed());

  engine->set_snooze_duration(std::numeric_limits<std::uint64_t>::max());
  engine->snooze_water();
  time.clocks->advance(24h * 365 * 100);
  EXPECT_TRUE(engine->is_water_snoozed());
}

TEST_F(EngineTest, ASecondStartLeavesExactlyOneTimer) {
  engine->start(sink);
  engine->start(sink);
  EXPECT_TRUE(engine->is_running());
  EXPECT_EQ(time.runtime->active_timers(), 1u);
  advance(10s);
  EXPECT_EQ(time.runtime->active_timers(), 1u);
}

TEST_F(EngineTest, StopCancelsTheTimerAndDropsEveryReference) {
  engine->start(sink);
  advance(7s);
  engine->set_water_interval(0);
  engine->stop();
  EXPECT_FALSE(engine->is_running());
  EXPECT_EQ(time.runtime->active_timers(), 0u);
  auto emitted = sink->emitted.size();
  advance(1h);
  EXPECT_EQ(sink->emitted.size(), emitted);
  EXPECT_EQ(engine.use_count(), 1);  // the timer holds no reference to the engine
  EXPECT_EQ(sink.use_count(), 1);    // nor does the engine keep the sink
}

TEST_F(EngineTest, RestartAfterAStopRunsOneScheduleWithFreshCountdowns) {
  engine->set_water_interval(0);
  engine->start(sink);
  advance(0s);
  engine->stop();
  engine->start(sink);
  auto before = water_times().size();
  advance(10s);
  EXPECT_EQ(time.runtime->active_timers(), 1u);
  // One water event per second (0 s to 10 s), not two.
  EXPECT_EQ(water_times().size() - before, 11u);
}

TEST_F(EngineTest, AnIdleDayWakesOnlyAtDuePointsAndEveryHalfHourWithoutDrift) {
  engine->set_quiet_hours_enabled(false);
  engine->start(sink);
  advance(24h);
  std::vector<std::int64_t> water;
  for (std::int64_t at = 1799; at <= 86400; at += 1800) water.push_back(at);
  EXPECT_EQ(water_times(), water);
  EXPECT_EQ(stand_times().back(), 86399);
  // The due points (every 30 minutes) and, between them, the half-hourly look
  // for a hold-up: about 96 firings a day instead of 86,400 ticks of each loop.
  EXPECT_LE(time.runtime->one_shot_firings(), 24u * 4 + 2);
  // With both kinds off their due points still come, each reported as
  // skipped ("off"), so the day costs no more and no less.
  engine->set_water_enabled(false);
  engine->set_stand_enabled(false);
  auto before = time.runtime->one_shot_firings();
  advance(24h);
  EXPECT_LE(time.runtime->one_shot_firings() - before, 24u * 4 + 2);
  EXPECT_EQ(water_times(), water);  // nothing more delivered
}

TEST_F(EngineTest, ASuspendNobodyAnnouncedIsFoundAtTheNextWakeWithTheSameGap) {
  engine->set_water_interval(1);  // due at 59, 119, ... seconds
  engine->snooze_water();
  engine->start(sink);
  advance(10s);
  time.runtime->suspend(2h);  // no resumed() call
  advance(49s);
  // Found when the engine wakes for the due point at 59 s, which the snooze
  // taken before the sleep no longer holds back; the gap is the one the
  // detector's first look after the suspend would have measured.
  EXPECT_EQ(lines, (std::vector<std::string>{"System wake detected after 7205s - resetting timers"}));
  EXPECT_EQ(water_times(), (std::vector<std::int64_t>{59}));
}

// The clock set two hours on (or a new time zone): the schedule tells the
// next reminder's new local time at once, not at the next plan.
TEST_F(EngineTest, ALocalTimeChangeTellsTheScheduleAgain) {
  engine->set_water_interval(60);
  engine->start(sink);
  advance(0s);
  ASSERT_FALSE(sink->schedules.empty());
  EXPECT_EQ(sink->schedules.back().payload["water"]["next_due_local"], Json("09:59"));
  time.clocks->set_local_time(11, 0);
  engine->local_time_changed();
  EXPECT_EQ(sink->schedules.back().payload["water"]["next_due_local"], Json("11:59"));
  EXPECT_TRUE(water_times().empty());
}

TEST_F(EngineTest, ResumedBeforeStartOrAfterStopDoesNothing) {
  engine->resumed();
  engine->local_time_changed();
  engine->start(sink);
  engine->stop();
  engine->resumed();
  EXPECT_EQ(time.runtime->active_timers(), 0u);
  EXPECT_TRUE(lines.empty());
}

// Sets TZ for one test and puts back what was there.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* saved = std::getenv("TZ")) saved_ = saved;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The next 07:00 is counted in local days: on the nights summer time starts
// or ends it is 8 or 10 hours after 22:00, and it reads 07:00 then.
TEST(SystemClocks, TheNextLocalTimeKeepsItsClockReadingAcrossSummerTime) {
  ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
  constexpr std::int64_t kHourMs = 3'600'000;
  struct Case {
    const char* night;
    std::int64_t ten_pm_utc_ms;  // 22:00 local
    std::int64_t hours_to_seven;
    std::int64_t hours_to_ten_pm;  // the next day's
  };
  for (const Case& c : {
           Case{"an ordinary night, 2026-06-10", 1'781'121'600'000, 9, 24},
           Case{"summer time starts, 2026-03-28", 1'774'731'600'000, 8, 23},
           Case{"summer time ends, 2026-10-24", 1'792'872'000'000, 10, 25},
       }) {
    SCOPED_TRACE(c.night);
    std::chrono::milliseconds ten_pm(c.ten_pm_utc_ms);
    ASSERT_EQ(local_time_since_midnight_at_wall(ten_pm), 22h);
    auto seven = next_local_time_after(ten_pm, 7 * 60);
    EXPECT_EQ((seven - ten_pm).count(), c.hours_to_seven * kHourMs);
    EXPECT_EQ(local_time_since_midnight_at_wall(seven), 7h);
    // Today's when it is still ahead; tomorrow's when it is now.
    EXPECT_EQ((next_local_time_after(ten_pm, 23 * 60) - ten_pm).count(), kHourMs);
    EXPECT_EQ((next_local_time_after(ten_pm, 22 * 60) - ten_pm).count(), c.hours_to_ten_pm * kHourMs);
  }
}

// The system clocks read the time zone afresh: a change of TZ applies at once.
TEST(SystemClocks, ATimeZoneChangeAppliesAtTheNextReading) {
  const char* saved = std::getenv("TZ");
  std::string restore = saved ? saved : "";
  auto clocks = make_system_clocks();
  setenv("TZ", "UTC0", 1);
  auto utc = clocks->local_time_since_midnight();
  setenv("TZ", "QRV-5", 1);  // five hours east of UTC
  auto east = clocks->local_time_since_midnight();
  if (saved) {
    setenv("TZ", restore.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  constexpr std::int64_t kDay = 24LL * 3600;
  auto hours = ((std::chrono::duration_cast<std::chrono::seconds>(east - utc).count() + kDay) % kDay +
                1800) / 3600;
  EXPECT_EQ(hours, 5);
  auto minute = clocks->local_time_of_day();
  EXPECT_LT(minute.hour, 24u);
  EXPECT_LT(minute.minute, 60u);
}

}  // namespace
}  // namespace quorvil::testing
