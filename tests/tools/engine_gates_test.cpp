// Work hours, pauses, snooze come-back and smart pausing, seen from outside
// through the engine simulator on virtual clocks. Every case runs on the
// engine's own schedule and on the reference tick model; both must print the
// same lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine_simulator.hpp"

namespace quorvil::engine_sim {
namespace {

using Lines = std::vector<std::string>;

// One table row: its requests go to a fresh simulator in order, and name is streamed into the
// failure message so a mismatch says which row broke.
struct Case {
  const char* name;
  Lines requests;
  // What the requests print besides {"ok":null}, in order.
  Lines printed;
};

// An instant as the simulator prints it: whole seconds without a fraction.
std::string instant(double at) {
  // Truncates toward zero and prints the integer only when nothing was lost: instant(2100) gives
  // "2100", while instant(2099.5) falls through to Json's own dump, "2099.5".
  auto whole = static_cast<long long>(at);
  return static_cast<double>(whole) == at ? std::to_string(whole) : Json(at).dump();
}

// check compares whole strings, so key order and spacing here must match the simulator's printed
// line exactly; water(1799) ends in "at":1799}.
std::string water(double at) {
  return R"({"event":"reminder:water","payload":"water","at":)" + instant(at) + "}";
}
std::string stand(double at) {
  return R"({"event":"reminder:stand","payload":"stand","at":)" + instant(at) + "}";
}
// kind and reason are pasted in unescaped, so they must be plain words such as "water" or
// "paused".
std::string skipped(const char* kind, const char* reason, double at) {
  return std::string(R"({"event":"reminder:skipped","payload":{"kind":")") + kind +
         R"(","reason":")" + reason + R"("},"at":)" + instant(at) + "}";
}

// Water every 30 minutes (due at 1799, 3599, ...), stand off, quiet hours off,
// local time 12:00 on Monday.
const Lines kWaterOnly = {
    R"({"call":"set_stand_enabled","args":{"enabled":false}})",
    R"({"call":"set_quiet_hours_enabled","args":{"enabled":false}})",
};

// first is taken by value and returned with then appended, so shared prefixes such as kWaterOnly
// stay unchanged and calls nest: with(with(a, b), c) is a, then b, then c.
Lines with(Lines first, const Lines& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// A fresh simulator per run keeps cases from sharing state; every printed line is kept except the
// bare {"ok":null} acknowledgement, so tables list only events and non-null answers, in printed
// order.
Lines run(SimulatorOptions::Model model, const Lines& requests) {
  EngineSimulator sim({model, false, true});
  Lines printed;
  for (const auto& request : requests) {
    for (auto& line : sim.handle(request)) {
      if (line != R"({"ok":null})") printed.push_back(std::move(line));
    }
  }
  return printed;
}

// A plain substring test on the printed JSON, so any line with reason "off" matches, whatever its
// kind.
bool reports_off(const std::string& line) { return line.find(R"("reason":"off")") != std::string::npos; }

// A kind switched off reports each of its due points as skipped ("off"); a
// case that expects no such line is compared without them, so the tables
// need not list the other kind's every due point.
Lines without_off_unless_expected(Lines printed, const Lines& expected) {
  // Water-only cases that run past 3599 print the stand's skipped "off" line there; since they
  // expect no off line, it is erased. A case that lists one, such as water switched off, keeps
  // every line.
  if (std::none_of(expected.begin(), expected.end(), reports_off)) std::erase_if(printed, reports_off);
  return printed;
}

// Each case runs from scratch once per model; the two expectations are independent, so a case
// failing on one model reports only that model's label.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(without_off_unless_expected(run(SimulatorOptions::Model::schedule, c.requests), c.printed),
              c.printed)
        << c.name << " (schedule)";
    EXPECT_EQ(without_off_unless_expected(run(SimulatorOptions::Model::ticks, c.requests), c.printed),
              c.printed)
        << c.name << " (ticks)";
  }
}

TEST(EngineGates, AreTestedInOrderOffQuietWorkPausedSnoozed) {
  const Lines work_on = {R"({"call":"set_work_hours_enabled","args":{"enabled":true}})"};
  const Lines pause = {R"({"call":"pause_reminders","args":{"minutes":60}})"};
  // A 60-minute snooze of water, taken before the start, covers the first due point at 1799.
  const Lines snooze = {R"({"call":"set_snooze_duration","args":{"minutes":60}})",
                        R"({"call":"snooze_water"})"};
  // Smart pausing switched on while away, so the desk condition would hold the due point if no
  // earlier gate claimed it.
  const Lines away = {R"({"call":"set_smart_pause_enabled","args":{"enabled":true}})",
                      R"({"away":true})"};
  // Starts the engine and runs to 1799 s, the first water due point, 12:29:59 from the 12:00
  // start.
  const Lines due = {R"({"start":true})", R"({"advance":1799})"};
  // Each case switches on a gate and the one after it in the order off, quiet hours, work hours,
  // pause, snooze, desk condition, and expects only the earlier gate's reason: at 23:00 the
  // default quiet hours outrank work hours, at 19:00 work hours outrank the hour's pause, and so
  // on. The last case shows that with no gate the point is delivered.
  check({
      {"quiet hours before work hours",
       with(with({R"({"local_time":"23:00"})"}, work_on), due),
       {skipped("water", "quiet_hours", 1799)}},
      {"work hours before a pause",
       with(with(with(kWaterOnly, {R"({"local_time":"19:00"})"}), work_on), with(pause, due)),
       {skipped("water", "outside_work_hours", 1799)}},
      {"a pause before a snooze",
       with(with(kWaterOnly, pause), with(snooze, due)),
       {skipped("water", "paused", 1799)}},
      {"a snooze before a desk condition",
       with(with(kWaterOnly, snooze), with(away, due)),
       {skipped("water", "snoozed", 1799)}},
      {"a kind switched off is reported as off",
       with(with(kWaterOnly, {R"({"call":"set_water_enabled","args":{"enabled":false}})"}), due),
       {skipped("water", "off", 1799)}},
      {"every switch off: delivered as before",
       with(kWaterOnly, due),
       {water(1799)}},
  });
}

TEST(EngineGates, WorkHoursFollowTheLocalWeekdayAndRunAcrossMidnight) {
  // Builds the four requests that switch work hours on with the given start, end and days; days is
  // pasted in as raw JSON, so it must be array text such as ["mon"].
  auto hours = [](const char* start, const char* end, const char* days) {
    return Lines{
        R"({"call":"set_work_hours_enabled","args":{"enabled":true}})",
        std::string(R"({"call":"set_work_hours_start","args":{"time":")") + start + "\"}}",
        std::string(R"({"call":"set_work_hours_end","args":{"time":")") + end + "\"}}",
        std::string(R"({"call":"set_work_days","args":{"days":)") + days + "}}",
    };
  };
  const char* weekdays = R"(["mon","tue","wed","thu","fri"])";
  const Lines due = {R"({"start":true})", R"({"advance":1799})"};
  // Every due point here is 1799 s after the set local time: from 12:00 that is 12:29:59, so an
  // end of 12:29 rejects it, as the end minute is outside. With 22:00-06:00 the small hours count
  // toward the previous day: 00:29:59 on Saturday belongs to Friday's shift and is inside, the
  // same time on Monday belongs to Sunday and is outside, and Sunday 22:29:59 is outside because
  // Sunday is not listed. An empty day list is never inside; equal start and end cover the whole
  // day.
  check({
      {"inside 09:00-18:00 on a Monday", with(with(kWaterOnly, hours("09:00", "18:00", weekdays)), due),
       {water(1799)}},
      {"a Saturday noon",
       with(with(kWaterOnly, hours("09:00", "18:00", weekdays)),
            with({R"({"weekday":"sat"})"}, due)),
       {skipped("water", "outside_work_hours", 1799)}},
      {"the end minute is outside",
       with(with(kWaterOnly, hours("09:00", "12:29", weekdays)), due),
       {skipped("water", "outside_work_hours", 1799)}},
      {"22:00-06:00 at 12:30 is outside",
       with(with(kWaterOnly, hours("22:00", "06:00", weekdays)), due),
       {skipped("water", "outside_work_hours", 1799)}},
      {"22:00-06:00 at 00:30 on a Tuesday is inside",
       with(with(kWaterOnly, hours("22:00", "06:00", weekdays)),
            with({R"({"weekday":"tue"})", R"({"local_time":"00:00"})"}, due)),
       {water(1799)}},
      {"22:00-06:00 at 00:30 on a Saturday is inside (Friday's night)",
       with(with(kWaterOnly, hours("22:00", "06:00", weekdays)),
            with({R"({"weekday":"sat"})", R"({"local_time":"00:00"})"}, due)),
       {water(1799)}},
      {"22:00-06:00 at 00:30 on a Monday is outside (Sunday's night)",
       with(with(kWaterOnly, hours("22:00", "06:00", weekdays)),
            with({R"({"weekday":"mon"})", R"({"local_time":"00:00"})"}, due)),
       {skipped("water", "outside_work_hours", 1799)}},
      {"22:00-06:00 at 22:30 on a Sunday is outside",
       with(with(kWaterOnly, hours("22:00", "06:00", weekdays)),
            with({R"({"weekday":"sun"})", R"({"local_time":"22:00"})"}, due)),
       {skipped("water", "outside_work_hours", 1799)}},
      {"no working day at all",
       with(with(kWaterOnly, hours("09:00", "18:00", "[]")), due),
       {skipped("water", "outside_work_hours", 1799)}},
      {"equal bounds are the whole day",
       with(with(kWaterOnly, hours("10:00", "10:00", R"(["mon"])")), due),
       {water(1799)}},
      {"switched off again",
       with(with(kWaterOnly, hours("09:00", "10:00", weekdays)),
            with({R"({"call":"set_work_hours_enabled","args":{"enabled":false}})"}, due)),
       {water(1799)}},
  });
}

TEST(EngineGates, APauseHoldsBothKindsUntilItEndsOrIsResumed) {
  // Only quiet hours go off here, so stand stays on and its hourly 3599 point is in play as well.
  const Lines both = {R"({"call":"set_quiet_hours_enabled","args":{"enabled":false}})"};
  // An hour's pause from 0 ends at 3600: water at 1799 and 3599 and stand at 3599 are skipped,
  // water at 5399 is delivered. Resuming at 600 lets 1799 through. With a 600-minute interval
  // water is due at 35999 (21:59:59) and 71999 (07:59:59 next day); a pause until tomorrow from
  // 12:00 ends at 07:00, 68400 s later, so only the first is skipped, with quiet hours 22:00-07:00
  // or a 13:00-14:00 break alike.
  check({
      {"an hour's pause drops the first due points of both kinds",
       with(both, {R"({"call":"pause_reminders","args":{"minutes":60}})", R"({"start":true})",
                   R"({"advance":5399})"}),
       {skipped("water", "paused", 1799), skipped("water", "paused", 3599),
        skipped("stand", "paused", 3599), water(5399)}},
      {"resumed after ten minutes",
       with(both, {R"({"call":"pause_reminders","args":{"minutes":60}})", R"({"start":true})",
                   R"({"advance":600})", R"({"call":"resume_reminders"})", R"({"advance":1199})"}),
       {water(1799)}},
      {"until tomorrow at 12:00 with quiet hours 22:00-07:00 lasts until 07:00",
       {R"({"call":"set_water_interval","args":{"minutes":600}})",
        R"({"call":"set_stand_enabled","args":{"enabled":false}})",
        R"({"call":"pause_until_tomorrow"})", R"({"start":true})", R"({"advance":86399})"},
       {skipped("water", "paused", 35999), water(71999)}},
      {"until tomorrow at 12:00 with quiet hours 13:00-14:00 (a midday break) lasts until 07:00",
       {R"({"call":"set_water_interval","args":{"minutes":600}})",
        R"({"call":"set_stand_enabled","args":{"enabled":false}})",
        R"({"call":"set_quiet_hours_start","args":{"time":"13:00"}})",
        R"({"call":"set_quiet_hours_end","args":{"time":"14:00"}})", R"({"call":"pause_until_tomorrow"})",
        R"({"start":true})", R"({"advance":86399})"},
       {skipped("water", "paused", 35999), water(71999)}},
  });
}

TEST(EngineGates, APauseUntilTomorrowRunsToTheNextMorningFromTheSmallHoursOn) {
  struct Case {
    const char* now;
    const char* quiet_end;  // quiet hours 22:00 to this, or off
    double hours;           // how long the pause lasts
  };
  // From 04:00 on the pause runs to the next day's morning (04:00 to 07:00 a day later is 27 h,
  // 06:30 gives 24.5 h); before 04:00 it ends this coming morning (03:59 to 07:00 is 3 h 1 min).
  // With quiet hours on, the morning is their end: 01:00 to 06:00 is 5 h, 05:00 gives 25 h, and
  // 06:00 itself a full 24 h.
  const Case cases[] = {
      {"06:30", nullptr, 24.5},  // not the half hour to 07:00 this morning
      {"04:00", nullptr, 27},
      {"03:59", nullptr, 3 + 1.0 / 60},  // a night owl's coming morning
      {"01:00", "06:00", 5},
      {"05:00", "06:00", 25},
      {"06:00", "06:00", 24},
      {"12:00", nullptr, 19},
  };
  for (const auto& c : cases) {
    EngineSimulator sim;
    sim.handle(std::string(R"({"local_time":")") + c.now + R"("})");
    if (c.quiet_end) {
      sim.handle(std::string(R"({"call":"set_quiet_hours_end","args":{"time":")") + c.quiet_end + R"("}})");
    } else {
      sim.handle(R"({"call":"set_quiet_hours_enabled","args":{"enabled":false}})");
    }
    // The answer is the last line handle prints; its "ok" member holds paused_until_ms and
    // until_local.
    auto pause_state = [&] { return Json::parse(sim.handle(R"({"call":"get_pause_state"})").back())["ok"]; };
    // The wall clock now, read through an hour's pause.
    sim.handle(R"({"call":"pause_reminders","args":{"minutes":60}})");
    // Taking the hour's 3,600,000 ms back off the pause end gives now; pause_until_tomorrow then
    // replaces that pause, and its end minus now_ms must equal the row's hours in ms, rounded by
    // llround so 3 + 1/60 h compares as 10,860,000.
    const auto now_ms = pause_state()["paused_until_ms"].get<std::int64_t>() - 3'600'000;
    sim.handle(R"({"call":"pause_until_tomorrow"})");
    auto pause = pause_state();
    // until_local is the quiet-hours end while quiet hours are on, and 07:00 while they are off.
    EXPECT_EQ(pause["until_local"], c.quiet_end ? std::string(c.quiet_end) : std::string("07:00")) << c.now;
    EXPECT_EQ(pause["paused_until_ms"].get<std::int64_t>() - now_ms, std::llround(c.hours * 3'600'000))
        << c.now;
  }
}

TEST(EngineGates, ASnoozeComesBackOnceAtItsEndWhenAskedTo) {
  // The snooze from 1700 ends at 2000 (5 minutes).
  const Lines snoozed = {R"({"start":true})", R"({"advance":1700})", R"({"call":"snooze_water"})"};
  const Lines comeback = {R"({"call":"set_snooze_comeback_enabled","args":{"enabled":true}})"};
  // Each row's snooze at 1700 drops the 1799 point. Without come-back the next water is the
  // regular 3599; with it one extra water arrives at the snooze's end, 2000. A second snooze at
  // 1900 moves that to 2200, reset_water at 1900 cancels it, and a 10-minute pause from 1900 to
  // 2500, covering 2000, leaves no come-back and no skipped line for it; 3599 is delivered in
  // every row.
  check({
      {"off: the dropped due point is gone", with(kWaterOnly, with(snoozed, {R"({"advance":1899})"})),
       {skipped("water", "snoozed", 1799), water(3599)}},
      {"on: it comes back at the snooze's end",
       with(with(kWaterOnly, comeback), with(snoozed, {R"({"advance":1899})"})),
       {skipped("water", "snoozed", 1799), water(2000), water(3599)}},
      {"snoozed again: it comes back at the new end",
       with(with(kWaterOnly, comeback),
            with(snoozed, {R"({"advance":200})", R"({"call":"snooze_water"})", R"({"advance":1699})"})),
       {skipped("water", "snoozed", 1799), water(2200), water(3599)}},
      {"marked done meanwhile: nothing comes back",
       with(with(kWaterOnly, comeback),
            with(snoozed, {R"({"advance":200})", R"({"call":"reset_water"})", R"({"advance":1699})"})),
       {skipped("water", "snoozed", 1799), water(3599)}},
      {"a pause at the snooze's end holds it",
       with(with(kWaterOnly, comeback),
            with(snoozed, {R"({"advance":200})", R"({"call":"pause_reminders","args":{"minutes":10}})",
                           R"({"advance":1699})"})),
       {skipped("water", "snoozed", 1799), water(3599)}},
  });
}

// Suspends from 1900 test the limit across sleep: 660 s wakes at 2560, past the 2399 limit, and
// the drop is reported at 2561; 2400 s wakes at 4300, reports the drop at 4301 and the wake line
// at 4305; 180 s wakes at 2080, within the limit, so returning at 2082 delivers at 2083. Switching
// smart pausing off at 1800 releases the held point at 1801.
TEST(EngineGates, DeskConditionsHoldADuePointForUpToTenMinutes) {
  const Lines smart = {R"({"call":"set_smart_pause_enabled","args":{"enabled":true}})"};
  // The hold limit is 600 s, so the 1799 point waits until 2399 at most. Returning at 2099.5
  // delivers at the next whole second, 2100; staying away past 2399 drops it there as away. Do Not
  // Disturb is named over full screen, and away over both. Full screen ending at 1900, then
  // stepped in two half seconds, delivers at the whole second 1901.
  check({
      {"away, back 5 minutes after the due point: delivered at the next second",
       with(with(kWaterOnly, smart),
            {R"({"away":true})", R"({"start":true})", R"({"advance":2099.5})", R"({"away":false})",
             R"({"advance":1})"}),
       {water(2100)}},
      {"away past the limit: dropped as away at the limit",
       with(with(kWaterOnly, smart),
            {R"({"away":true})", R"({"start":true})", R"({"advance":2500})", R"({"away":false})",
             R"({"advance":10})"}),
       {skipped("water", "away", 2399)}},
      {"Do Not Disturb and full screen: Do Not Disturb is named",
       with(with(kWaterOnly, smart),
            {R"({"fullscreen":true,"dnd":true})", R"({"start":true})", R"({"advance":2500})"}),
       {skipped("water", "do_not_disturb", 2399)}},
      {"away beats the others",
       with(with(kWaterOnly, smart),
            {R"({"fullscreen":true,"away":true})", R"({"start":true})", R"({"advance":2500})"}),
       {skipped("water", "away", 2399)}},
      {"full screen alone",
       with(with(kWaterOnly, smart),
            {R"({"fullscreen":true})", R"({"start":true})", R"({"advance":1900})",
             R"({"fullscreen":false})", R"({"advance":0.5})", R"({"advance":0.5})"}),
       {water(1901)}},
      {"smart pausing off: conditions change nothing",
       with(kWaterOnly, {R"({"away":true})", R"({"dnd":true})", R"({"start":true})",
                         R"({"advance":1799})"}),
       {water(1799)}},
      {"the computer sleeps 11 minutes while holding: dropped as away on waking, as the limit passed",
       with(with(kWaterOnly, smart),
            {R"({"away":true})", R"({"start":true})", R"({"advance":1900})", R"({"suspend":660})",
             R"({"advance":2})", R"({"away":false})", R"({"advance":10})"}),
       {skipped("water", "away", 2561)}},
      {"the computer sleeps 40 minutes while holding: dropped as away, then the wake is seen",
       with(with(kWaterOnly, smart),
            {R"({"away":true})", R"({"start":true})", R"({"advance":1900})", R"({"suspend":2400})",
             R"({"advance":2})", R"({"away":false})", R"({"advance":10})"}),
       {skipped("water", "away", 4301),
        R"({"stdout":"System wake detected after 2405s - resetting timers","at":4305})"}},
      {"asleep 3 minutes while holding: still held, delivered on return",
       with(with(kWaterOnly, smart),
            {R"({"away":true})", R"({"start":true})", R"({"advance":1900})", R"({"suspend":180})",
             R"({"advance":2})", R"({"away":false})", R"({"advance":10})"}),
       {water(2083)}},
      {"switched off while holding: delivered at the next second",
       with(with(kWaterOnly, smart),
            {R"({"dnd":true})", R"({"start":true})", R"({"advance":1800})",
             R"({"call":"set_smart_pause_enabled","args":{"enabled":false}})", R"({"advance":5})"}),
       {water(1801)}},
  });
}

TEST(EngineGates, TheScheduleNamesTheConditionAHeldDuePointWaitsFor) {
  EngineSimulator sim;
  for (const auto& request : kWaterOnly) sim.handle(request);
  sim.handle(R"({"call":"set_smart_pause_enabled","args":{"enabled":true}})");
  sim.handle(R"({"start":true})");
  auto water = [&] {
    return Json::parse(sim.handle(R"({"call":"get_reminder_schedule"})").back())["ok"]["water"];
  };
  EXPECT_EQ(water()["held"], nullptr);
  sim.handle(R"({"dnd":true})");
  EXPECT_EQ(water()["held"], nullptr) << "nothing has fallen due yet";
  sim.handle(R"({"advance":1800})");
  // The 1799 point now waits on Do Not Disturb; next_due_local already shows the following point,
  // 3599 s or 12:59:59.
  EXPECT_EQ(water()["held"], "do_not_disturb");
  EXPECT_EQ(water()["next_due_local"], "12:59");
  sim.handle(R"({"away":true})");
  // Away outranks Do Not Disturb, so the name changes while the same point stays held.
  EXPECT_EQ(water()["held"], "away");
  sim.handle(R"({"call":"pause_reminders","args":{"minutes":60}})");
  EXPECT_EQ(water()["held"], nullptr) << "the pause drops it when the condition ends";
  sim.handle(R"({"call":"resume_reminders"})");
  sim.handle(R"({"away":false,"dnd":false})");
  EXPECT_EQ(water()["held"], nullptr);

  // Held past the limit: dropped, and no longer named.
  sim.handle(R"({"fullscreen":true})");
  // From 1800 with full screen on, the 3599 point falls due and is held; 600 s later, at 4200, its
  // 4199 limit has passed, so it is dropped and held reads null.
  sim.handle(R"({"advance":1800})");
  EXPECT_EQ(water()["held"], "full_screen");
  sim.handle(R"({"advance":600})");
  EXPECT_EQ(water()["held"], nullptr);
}

TEST(EngineGates, AnAwayStretchAsLongAsASnoozeRestartsTheStandCountdown) {
  // Stand only, with smart pausing on; the stand is due hourly at 3599, and away begins at 1000.
  const Lines stand_only = {
      R"({"call":"set_water_enabled","args":{"enabled":false}})",
      R"({"call":"set_quiet_hours_enabled","args":{"enabled":false}})",
      R"({"call":"set_smart_pause_enabled","args":{"enabled":true}})",
      R"({"start":true})",
      R"({"advance":1000})",
      R"({"away":true})",
  };
  // Away 300 s, from 1000 to 1300, restarts the countdown, so the next stand is 3600 s after the
  // return, at 4900; 299 s leaves 3599 in place. Away 2700 s holds 3599 until the return at 3700,
  // drops it at 3701, and the next stand comes at 3700 + 3600 = 7300. A minute away plus 240 s
  // asleep also adds up to 300 s and gives 4900.
  check({
      {"away 5 minutes (the snooze): the next stand comes an hour after the return",
       with(stand_only, {R"({"advance":300})", R"({"away":false})", R"({"advance":3600})"}),
       {stand(4900)}},
      {"away across a stand due point: the held one is dropped, as the break was taken",
       with(stand_only, {R"({"advance":2700})", R"({"away":false})", R"({"advance":3600})"}),
       {skipped("stand", "away", 3701), stand(7300)}},
      {"away 4:59: the countdown runs on",
       with(stand_only, {R"({"advance":299})", R"({"away":false})", R"({"advance":3600})"}),
       {stand(3599)}},
      {"away 1 minute and asleep 4 more: the next stand comes an hour after the return",
       with(stand_only, {R"({"advance":60})", R"({"suspend":240})", R"({"away":false})", R"({"advance":3600})"}),
       {stand(4900)}},
      {"smart pausing off: the countdown runs on",
       with(stand_only, {R"({"call":"set_smart_pause_enabled","args":{"enabled":false}})",
                         R"({"advance":600})", R"({"away":false})", R"({"advance":3600})"}),
       {stand(3599)}},
  });
}

TEST(EngineGates, ScheduleTellsPausesAndWorkHours) {
  EngineSimulator sim;
  for (const auto& request : kWaterOnly) sim.handle(request);
  sim.handle(R"({"start":true})");
  sim.handle(R"({"call":"pause_reminders","args":{"minutes":45}})");
  auto water_schedule = [&] {
    auto answer = Json::parse(sim.handle(R"({"call":"get_reminder_schedule"})").back());
    return answer["ok"]["water"];
  };
  auto paused = water_schedule();
  EXPECT_EQ(paused["reason"], "paused");
  // 12:00 plus 45 minutes; the 12:29:59 point lies inside the pause, so next_due_local names the
  // 3599 point instead.
  EXPECT_EQ(paused["until_local"], "12:45");
  EXPECT_EQ(paused["next_due_local"], "12:59");
  EXPECT_EQ(Json::parse(sim.handle(R"({"call":"get_pause_state"})").back())["ok"]["until_local"],
            "12:45");

  // Pauses of centuries, asked for or read back from the settings file.
  sim.handle(R"({"call":"pause_reminders","args":{"minutes":200000000}})");
  EXPECT_EQ(water_schedule()["reason"], "paused");
  // Even a pause of 200,000,000 minutes is still reported as paused, and its end still formats as
  // a clock time.
  EXPECT_EQ(water_schedule()["until_local"], "09:20");
  // The largest int64 end must read back the same through the schedule as through get_pause_state.
  sim.engine().restore_pause(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(water_schedule()["reason"], "paused");
  EXPECT_EQ(water_schedule()["until_local"],
            Json::parse(sim.handle(R"({"call":"get_pause_state"})").back())["ok"]["until_local"]);

  sim.handle(R"({"call":"resume_reminders"})");
  // After resume both fields are present and null.
  EXPECT_EQ(Json::parse(sim.handle(R"({"call":"get_pause_state"})").back()),
            Json::parse(R"({"ok":{"paused_until_ms":null,"until_local":null}})"));
  sim.handle(R"({"weekday":"sat"})");
  sim.handle(R"({"call":"set_work_hours_enabled","args":{"enabled":true}})");
  auto weekend = water_schedule();
  // Saturday 12:00 with work hours on: the next working moment is Monday 09:00, 12 + 24 + 9 = 45
  // hours on, and the next due point is 09:29, 09:00 plus the 1799 s interval.
  EXPECT_EQ(weekend["reason"], "outside_work_hours");
  EXPECT_EQ(weekend["until_local"], "09:00");
  EXPECT_EQ(weekend["until_in_seconds"], 45 * 3600);  // Monday, not tomorrow
  EXPECT_EQ(weekend["next_due_local"], "09:29");

  // At 22:30 on a Monday, default quiet hours (22:00 to 07:00): the hold
  // named is the one the next reminder waits for.
  struct Case {
    const char* work_start;
    const char* work_end;
    const char* reason;
    const char* until;
    const char* next;
  };
  // Quiet hours run until 07:00. Work from 09:00 starts later, so work hours are named until
  // 09:00; the 20:00-04:00 shift ends at 04:00, inside quiet hours, and resumes only at 20:00;
  // work from 06:00 has begun by 07:00, so quiet hours are named. Each next due point is that end
  // plus 1799 s.
  const Case nights[] = {
      {"09:00", "18:00", "outside_work_hours", "09:00", "09:29"},  // quiet runs into the time before work
      {"20:00", "04:00", "outside_work_hours", "20:00", "20:29"},  // a night shift: work resumes at 20:00
      {"06:00", "18:00", "quiet_hours", "07:00", "07:29"},         // work has begun when quiet hours end
  };
  for (const Case& c : nights) {
    EngineSimulator night;
    night.handle(R"({"local_time":"22:30"})");
    night.handle(R"({"call":"set_stand_enabled","args":{"enabled":false}})");
    night.handle(R"({"call":"set_work_hours_enabled","args":{"enabled":true}})");
    night.handle(std::string(R"({"call":"set_work_hours_start","args":{"time":")") + c.work_start + R"("}})");
    night.handle(std::string(R"({"call":"set_work_hours_end","args":{"time":")") + c.work_end + R"("}})");
    night.handle(R"({"start":true})");
    auto water = Json::parse(night.handle(R"({"call":"get_reminder_schedule"})").back())["ok"]["water"];
    EXPECT_EQ(water["reason"], c.reason) << c.work_start;
    EXPECT_EQ(water["until_local"], c.until) << c.work_start;
    EXPECT_EQ(water["next_due_local"], c.next) << c.work_start;
  }
}

TEST(EngineGates, APauseSurvivesARestartThroughItsStoredEnd) {
  EngineSimulator before;
  before.handle(R"({"call":"pause_reminders","args":{"minutes":60}})");
  auto state = Json::parse(before.handle(R"({"call":"get_pause_state"})").back())["ok"];
  ASSERT_TRUE(state["paused_until_ms"].is_number_integer());
  // The end comes back as epoch milliseconds, the same form restore_pause takes.
  std::int64_t stored = state["paused_until_ms"].get<std::int64_t>();

  // The next start, at the same wall-clock time: the stored end holds.
  EngineSimulator after({SimulatorOptions::Model::schedule, false, true});
  for (const auto& request : kWaterOnly) after.handle(request);
  after.engine().restore_pause(stored);
  after.handle(R"({"start":true})");
  // The restored end lies 3600 s after the start, so water at 1799 and 3599 is skipped as paused
  // and 5399 delivered; this is raw handle output, so the stand's off line and the advance's own
  // {"ok":null} appear too.
  EXPECT_EQ(after.handle(R"({"advance":5399})"),
            (Lines{skipped("water", "paused", 1799), skipped("water", "paused", 3599),
                   skipped("stand", "off", 3599), water(5399), R"({"ok":null})"}));

  // An end already past means no pause.
  EngineSimulator later({SimulatorOptions::Model::schedule, false, true});
  // stored is now plus 3,600,000 ms, so subtracting 3,600,001 gives an end one millisecond in the
  // past, which counts as no pause.
  later.engine().restore_pause(stored - 3'600'001);
  EXPECT_FALSE(later.engine().is_paused());
  EXPECT_EQ(later.engine().paused_until_ms(), std::nullopt);
}

TEST(EngineGates, RecentRemindersKeepTheLastFiftyNewestFirst) {
  EngineSimulator sim;
  sim.handle(R"({"call":"set_quiet_hours_enabled","args":{"enabled":false}})");
  // A one-minute interval makes water due at 59, 119, 179 s and on; 59 is delivered, then a
  // two-minute pause from 59 to 179 skips 119, which the list shows first as the newest.
  sim.handle(R"({"call":"set_water_interval","args":{"minutes":1}})");
  sim.handle(R"({"call":"set_stand_enabled","args":{"enabled":false}})");
  sim.handle(R"({"start":true})");
  sim.handle(R"({"advance":59})");
  sim.handle(R"({"call":"pause_reminders","args":{"minutes":2}})");
  sim.handle(R"({"advance":60})");
  auto list = Json::parse(sim.handle(R"({"call":"get_recent_reminders"})").back())["ok"];
  ASSERT_EQ(list.size(), 2u);
  // 2024-01-01 12:00 UTC is 1704110400000 ms.
  EXPECT_EQ(list[0], Json::parse(R"({"kind":"water","at_ms":1704110519000,"delivered":false,"reason":"paused"})"));
  EXPECT_EQ(list[1], Json::parse(R"({"kind":"water","at_ms":1704110459000,"delivered":true,"reason":null})"));

  sim.handle(R"({"advance":6000})");
  list = Json::parse(sim.handle(R"({"call":"get_recent_reminders"})").back())["ok"];
  ASSERT_EQ(list.size(), 50u);
  // Running on to 6119 s produces far more than 50 entries; only the newest 50 are kept, the first
  // being the water due at 6119.
  EXPECT_EQ(list[0]["at_ms"], 1704110400000 + 6119'000);
  // 49 water reminders a minute apart and, among them, the stand due point
  // at 3599 s that its switch being off skipped.
  EXPECT_EQ(list[49]["at_ms"], 1704110400000 + (6119 - 48 * 60) * 1000);
  // Exactly one off entry, the stand at 3599, shows that skipped points take list slots like
  // delivered ones.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Json& entry) { return entry["reason"] == "off"; }), 1);
}

}  // namespace
}  // namespace quorvil::engine_sim
