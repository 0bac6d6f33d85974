// The engine's schedule against the tick model it replaces: both run the same
// generated request sequences in the engine simulator, and every output line
// must be the same. A failure prints the seed and the requests up to the first
// difference; feed them to `scripts/engine-sim` and `scripts/engine-sim
// --model=ticks` to see both sides.
//
// QUORVIL_EQUIVALENCE_SEED=<n> and QUORVIL_EQUIVALENCE_SCENARIOS=<count> run
// other scenarios than the fixed ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_simulator.hpp"

namespace quorvil::engine_sim {
namespace {

// Every choice comes from random_ through pick, so the same seed always yields the same scenario,
// and a failing seed can be replayed.
class ScenarioGenerator {
 public:
  // `gates`: also work hours, pauses, snooze come-back, smart pausing and the
  // desk conditions, the weekday and the recent list.
  explicit ScenarioGenerator(std::uint64_t seed, bool gates = false)
      : random_(seed), gates_(gates) {}

  // A scenario has zero to four requests before start, one start, then 8 to 30 requests that may
  // repeat start.
  std::vector<std::string> scenario() {
    std::vector<std::string> requests;
    // Settings before the start are as interesting as after it.
    int before = pick(0, 4);
    for (int i = 0; i < before; ++i) requests.push_back(request(false));
    requests.push_back(R"({"start":true})");
    int after = pick(8, 30);
    for (int i = 0; i < after; ++i) requests.push_back(request(true));
    return requests;
  }

 private:
  // Uniform over low..high, with both ends included.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  template <typename T>
  const T& one_of(const std::vector<T>& values) {
    // The vector must not be empty.
    return values[static_cast<std::size_t>(pick(0, static_cast<int>(values.size()) - 1))];
  }

  // Steps of time: mostly short ones, steps around the 5-second look and the
  // 30-minute gap, and now and then a long one.
  std::string seconds(int short_share, int gap_share) {
    static const std::vector<std::string> short_steps = {
        "0", "0.25", "0.5", "1",  "1.5", "2",  "4",   "4.999999999", "5",
        "6", "9.75", "30",  "59", "60",  "61", "299", "300",         "599.5"};
    // 1800.000000001 lies one nanosecond past 1800, as 4.999999999 lies one nanosecond short of 5.
    static const std::vector<std::string> gap_steps = {"1195",   "1199", "1795",           "1799",
                                                       "1799.5", "1800", "1800.000000001", "1800.5",
                                                       "1801",   "1804", "1805",           "1806"};
    static const std::vector<std::string> long_steps = {"3599",    "3600", "5400",
                                                        "7199.25", "7200", "14400"};
    // Rolls run from 1 to 100. Up to short_share gives a short step, the next gap_share a gap
    // step, and the rest a long one. With 70 and 25, 5 rolls in 100 give a long step.
    int roll = pick(1, 100);
    if (roll <= short_share) return one_of(short_steps);
    if (roll <= short_share + gap_share) return one_of(gap_steps);
    return one_of(long_steps);
  }

  std::string minutes() {
    static const std::vector<std::string> values = {
        "0", "1", "2", "3", "5", "15", "30", "45", "60", "1000000", "18446744073709551615"};
    return one_of(values);
  }

  std::string time_text() {
    static const std::vector<std::string> edges = {"22:00", "07:00", "06:59", "21:59", "00:00",
                                                   "12:00", "12:01", "23:59", "24:00", "9pm"};
    // One time in three the result is an edge, including 24:00, which local_time refuses, so both
    // models must give the same error. Otherwise it is a random zero-padded HH:MM.
    if (pick(0, 2) == 0) return one_of(edges);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", pick(0, 23), pick(0, 59));
    return text;
  }

  std::string call(const std::string& name, const std::string& args = "") {
    // For example, call("reset_water") gives {"call":"reset_water"}, while a non-empty args string
    // adds an "args" key holding that text.
    return R"({"call":")" + name + "\"" + (args.empty() ? "" : R"(,"args":)" + args) + "}";
  }

  std::string boolean() { return pick(0, 1) == 0 ? "false" : "true"; }

  std::string gate_request() {
    static const std::vector<std::string> days = {
        R"(["mon","tue","wed","thu","fri"])", R"(["sat","sun"])", R"([])",
        R"(["mon","tue","wed","thu","fri","sat","sun"])", R"(["wed"])"};
    // There are 13 equally likely cases. Cases 7 to 9 give the desk conditions 3 chances in 13,
    // and the default case covers only 12.
    switch (pick(0, 12)) {
      case 0:
        return call("set_work_hours_enabled", R"({"enabled":)" + boolean() + "}");
      case 1:
        return call(one_of<std::string>({"set_work_hours_start", "set_work_hours_end"}),
                    R"({"time":")" + time_text() + "\"}");
      case 2:
        return call("set_work_days", R"({"days":)" + one_of(days) + "}");
      case 3:
        return call("pause_reminders",
                    R"({"minutes":)" + one_of<std::string>({"0", "1", "30", "60", "600"}) + "}");
      case 4:
        return call(one_of<std::string>({"pause_until_tomorrow", "resume_reminders"}));
      case 5:
        return call("set_smart_pause_enabled", R"({"enabled":)" + boolean() + "}");
      case 6:
        return call("set_snooze_comeback_enabled", R"({"enabled":)" + boolean() + "}");
      case 7:
      case 8:
      case 9:
        // For example, {"away":true}.
        return "{\"" + one_of<std::string>({"away", "dnd", "fullscreen"}) + "\":" + boolean() +
               "}";
      case 10:
        return R"({"weekday":")" +
               one_of<std::string>({"mon", "tue", "wed", "thu", "fri", "sat", "sun"}) + "\"}";
      case 11:
        return call(one_of<std::string>({"get_recent_reminders", "get_pause_state"}));
      default:
        return call(one_of<std::string>({"snooze_water", "snooze_stand", "snooze_next"}));
    }
  }

  std::string request(bool started) {
    // With gates on, one request in three is a gate request.
    if (gates_ && pick(0, 2) == 0) return gate_request();
    // There are 22 equally likely cases. Plain advances take cases 0 to 4 and 19 to 21, which is 8
    // in 22.
    switch (pick(0, 21)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        return R"({"advance":)" + seconds(70, 25) + "}";
      case 5:
        return R"({"stall":)" + seconds(45, 45) + "}";
      case 6:
        return R"({"suspend":)" + seconds(35, 50) + "}";
      case 7:
        return R"({"local_time":")" + time_text() + "\"}";
      case 8:
        return call(one_of<std::string>({"set_water_interval", "set_stand_interval"}),
                    R"({"minutes":)" + minutes() + "}");
      case 9:
        return call("set_snooze_duration", R"({"minutes":)" + minutes() + "}");
      case 10:
        return call(one_of<std::string>({"set_water_enabled", "set_stand_enabled"}),
                    std::string(R"({"enabled":)") + (pick(0, 2) == 0 ? "false" : "true") + "}");
      case 11:
        return call("set_quiet_hours_enabled",
                    std::string(R"({"enabled":)") + (pick(0, 1) == 0 ? "false" : "true") + "}");
      case 12:
        return call(one_of<std::string>({"set_quiet_hours_start", "set_quiet_hours_end"}),
                    R"({"time":")" + time_text() + "\"}");
      case 13:
      case 14:
        return call(one_of<std::string>({"snooze_water", "snooze_stand", "snooze_next"}));
      case 15:
        return call(one_of<std::string>({"reset_water", "reset_stand"}));
      case 16:
        return call(
            one_of<std::string>({"get_reminder_state", "get_water_enabled", "get_stand_enabled"}));
      case 17:
        // Before start this is always an advance of 1, so the only start there is the one
        // scenario() inserts. After it, one in four repeats start.
        return started && pick(0, 3) == 0 ? R"({"start":true})" : R"({"advance":1})";
      case 18:
        // A burst of small steps, as a busy user would make them.
        return R"({"advance":)" + one_of<std::string>({"0.1", "0.9", "1", "3"}) + "}";
      default:
        return R"({"advance":)" + seconds(70, 25) + "}";
    }
  }

  // Seeded once in the constructor; draw order alone decides the scenario.
  std::mt19937_64 random_;
  bool gates_;
};

// An unset or empty variable gives the fallback. Other text is read as base 10, and text with no
// leading digits gives 0.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoull(text, nullptr, 10);
}

// Lists requests 0 through upto inclusive, one indented line each, capped at the sequence's
// length.
std::string replay(const std::vector<std::string>& requests, std::size_t upto) {
  std::ostringstream text;
  for (std::size_t i = 0; i <= upto && i < requests.size(); ++i)
    text << "  " << requests[i] << "\n";
  return text.str();
}

// Runs one scenario on both models; answers a description of the first
// difference, or nothing.
struct Tally {
  std::size_t lines = 0;
  std::size_t reminders = 0;
  std::size_t wakes = 0;
  // Skipped reports are counted apart from reminders.
  std::size_t skipped = 0;
  // Skips whose reason is away, do_not_disturb or full_screen.
  std::size_t held_dropped = 0;
};

// The tick model's lines are the expected ones and the only ones tallied. Each request goes to the
// tick model first and then to the schedule model. The loop stops at the first differing request,
// so the tally covers requests up to it.
std::string compare(std::uint64_t seed, Tally* tally, bool gates = false) {
  ScenarioGenerator generator(seed, gates);
  std::vector<std::string> requests = generator.scenario();
  EngineSimulator schedule({SimulatorOptions::Model::schedule, false, gates});
  EngineSimulator ticks({SimulatorOptions::Model::ticks, false, gates});
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto expected = ticks.handle(requests[i]);
    auto got = schedule.handle(requests[i]);
    tally->lines += expected.size();
    for (const auto& line : expected) {
      // This check comes before the reminder prefix, which skipped lines also match, so a skip is
      // never counted as a reminder.
      if (line.starts_with(R"({"event":"reminder:skipped")")) {
        ++tally->skipped;
        if (line.find(R"("reason":"away")") != std::string::npos ||
            line.find(R"("reason":"do_not_disturb")") != std::string::npos ||
            line.find(R"("reason":"full_screen")") != std::string::npos)
          ++tally->held_dropped;
        continue;
      }
      if (line.starts_with(R"({"event":"reminder:)")) ++tally->reminders;
      if (line.starts_with(R"({"stdout":"System wake)")) ++tally->wakes;
    }
    // The vectors must match in count, order and text.
    if (got == expected) continue;
    std::ostringstream why;
    why << "seed " << seed << ": request " << i << " answered differently.\nRequests:\n"
        << replay(requests, i) << "tick model:\n";
    for (const auto& line : expected) why << "  " << line << "\n";
    why << "schedule:\n";
    for (const auto& line : got) why << "  " << line << "\n";
    return why.str();
  }
  return {};
}

TEST(ScheduleEquivalence, EveryGeneratedScenarioGivesTheTickModelsOutputLineForLine) {
  // Scenarios use consecutive seeds starting here, so a reported seed reruns on its own with
  // SCENARIOS=1.
  const std::uint64_t first_seed = env_number("QUORVIL_EQUIVALENCE_SEED", 20261215);
  const std::uint64_t scenarios = env_number("QUORVIL_EQUIVALENCE_SCENARIOS", 3000);
  Tally tally;
  for (std::uint64_t n = 0; n < scenarios; ++n) {
    std::string difference = compare(first_seed + n, &tally);
    // Stops at the first differing scenario, since later ones add nothing to its report.
    ASSERT_TRUE(difference.empty()) << difference;
  }
  std::printf("%llu scenarios from seed %llu: %zu lines compared, %zu reminders, %zu wake lines\n",
              static_cast<unsigned long long>(scenarios),
              static_cast<unsigned long long>(first_seed), tally.lines, tally.reminders,
              tally.wakes);
  // Guards against a generator that stopped producing what is worth comparing.
  EXPECT_GT(tally.reminders, scenarios);
  // With the default 3000 scenarios, this demands more than 3000 reminders and more than 300 wake
  // lines in total.
  EXPECT_GT(tally.wakes, scenarios / 10);
}

// The same with work hours, pauses, snooze come-back, smart pausing and desk
// conditions in the mix, and the skipped reports compared too.
TEST(ScheduleEquivalence, ScenariosWithEveryGateGiveTheTickModelsOutputLineForLine) {
  const std::uint64_t first_seed = env_number("QUORVIL_EQUIVALENCE_SEED", 20261215);
  const std::uint64_t scenarios = env_number("QUORVIL_EQUIVALENCE_SCENARIOS", 1500);
  Tally tally;
  for (std::uint64_t n = 0; n < scenarios; ++n) {
    std::string difference = compare(first_seed + n, &tally, true);
    ASSERT_TRUE(difference.empty()) << difference;
  }
  std::printf("%llu scenarios with every gate: %zu lines, %zu reminders, %zu skipped (%zu by a "
              "desk condition)\n",
              static_cast<unsigned long long>(scenarios), tally.lines, tally.reminders,
              tally.skipped, tally.held_dropped);
  EXPECT_GT(tally.reminders, scenarios);
  EXPECT_GT(tally.skipped, scenarios);
  // With 1500 scenarios, more than 75 skips must come from a desk condition.
  EXPECT_GT(tally.held_dropped, scenarios / 20);
}

}  // namespace
}  // namespace quorvil::engine_sim
