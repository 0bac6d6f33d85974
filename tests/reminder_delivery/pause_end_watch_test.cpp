// The end of a pause, told on virtual time as the tray needs it.

#include "reminder_delivery/pause_end_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reminder_engine/testing/virtual_time.hpp"

namespace quorvil::reminder_delivery {
namespace {

using namespace std::chrono_literals;

class PauseEndWatchTest : public ::testing::Test {
 protected:
  PauseEndWatchTest() {
    EngineEnvironment env;
    env.clocks = time.clocks;
    env.runtime = time.runtime;
    env.write_line = [](std::string_view) {};
    engine = ReminderEngine::create_default(std::move(env));
    watch = std::make_unique<PauseEndWatch>(*time.runtime, engine, [this] {
      // What the tray would show when it is told.
      ends.push_back({seconds_now(), engine->paused_until_local()});
    });
    // As the app does: every change of the pause reaches the watch.
    engine->set_pause_listener([this](std::optional<std::int64_t> until) { watch->pause_changed(until); });
  }
  ~PauseEndWatchTest() override { engine->set_pause_listener(nullptr); }

  std::int64_t seconds_now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(time.clocks->monotonic_now()).count();
  }

  struct End {
    std::int64_t at;
    std::optional<std::string> paused_until;
    bool operator==(const End&) const = default;
  };

  testing::VirtualTime time;
  std::shared_ptr<ReminderEngine> engine;
  std::unique_ptr<PauseEndWatch> watch;
  std::vector<End> ends;
};

TEST_F(PauseEndWatchTest, ToldOnceJustAfterThePauseRunsOut) {
  engine->pause_for(30);
  time.runtime->advance(30min - 1s);
  EXPECT_TRUE(ends.empty());
  time.runtime->advance(2s);
  EXPECT_EQ(ends, (std::vector<End>{{1800, std::nullopt}}));
  time.runtime->advance(24h);
  EXPECT_EQ(ends.size(), 1u);
}

TEST_F(PauseEndWatchTest, AResumedOrReplacedPauseIsToldAtItsOwnEndOnly) {
  engine->pause_for(30);
  time.runtime->advance(10min);
  engine->pause_for(60);  // now ends at 70 minutes
  time.runtime->advance(30min);
  EXPECT_TRUE(ends.empty());
  time.runtime->advance(31min);
  EXPECT_EQ(ends, (std::vector<End>{{4200, std::nullopt}}));

  engine->pause_for(30);
  time.runtime->advance(5min);
  engine->resume();
  time.runtime->advance(2h);
  EXPECT_EQ(ends.size(), 1u);
}

TEST_F(PauseEndWatchTest, APauseRestoredAtStartUpAndOneOfYearsAreWatched) {
  // Restored before the watch heard of it, as at start-up.
  engine->set_pause_listener(nullptr);
  engine->restore_pause(time.clocks->wall_clock_now().count() + 15 * 60'000);
  watch->pause_changed(engine->paused_until_ms());
  time.runtime->advance(15min + 1s);
  EXPECT_EQ(ends, (std::vector<End>{{900, std::nullopt}}));

  // Far beyond what the timers' clock can count in nanoseconds from now.
  watch->pause_changed(std::nullopt);
  engine->set_pause_listener([this](std::optional<std::int64_t> until) { watch->pause_changed(until); });
  engine->pause_for(1'000'000'000);
  time.runtime->advance(24h * 30);
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_TRUE(engine->is_paused());
}

}  // namespace
}  // namespace quorvil::reminder_delivery
