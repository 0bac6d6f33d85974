// DeskWatch with scripted sources: when it starts and stops them, how it ORs
// the sources of one condition, when it tells its listener, and how it
// answers which conditions this desktop can tell.

#include "platform/desk_watch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvil {
namespace {

// What a scripted source was asked, and the hooks to answer as the desktop would.
struct Script {
  int starts = 0;
  int stops = 0;
  std::function<void(bool)> changed;        // set while started
  std::vector<std::function<void(bool)>> probes;  // unanswered probes
};

class ScriptedSource final : public DeskSource {
 public:
  ScriptedSource(DeskCondition condition, std::shared_ptr<Script> script)
      : condition_(condition), script_(std::move(script)) {}
  DeskCondition condition() const override { return condition_; }
  void probe(std::function<void(bool)> done) override { script_->probes.push_back(std::move(done)); }
  void start(std::function<void(bool)> changed) override {
    ++script_->starts;
    script_->changed = std::move(changed);
  }
  void stop() override {
    ++script_->stops;
    script_->changed = nullptr;
  }

 private:
  DeskCondition condition_;
  std::shared_ptr<Script> script_;
};

// A watch over scripted sources of the given conditions, recording what its listener hears.
struct Rig {
  explicit Rig(std::vector<DeskCondition> conditions) {
    std::vector<std::unique_ptr<DeskSource>> sources;
    for (DeskCondition condition : conditions) {
      scripts.push_back(std::make_shared<Script>());
      sources.push_back(std::make_unique<ScriptedSource>(condition, scripts.back()));
    }
    watch = std::make_unique<DeskWatch>(std::move(sources), [this](DeskConditions now) { heard.push_back(now); });
  }
  void say(std::size_t source, bool holds) {
    ASSERT_TRUE(scripts[source]->changed) << "source " << source << " is not started";
    scripts[source]->changed(holds);
  }

  std::vector<std::shared_ptr<Script>> scripts;
  std::vector<DeskConditions> heard;
  std::unique_ptr<DeskWatch> watch;
};

constexpr DeskConditions kNone{};
constexpr DeskConditions kAway{true, false, false};

TEST(DeskWatch, StoppedItStartsNothingAndHoldsNothing) {
  Rig rig({DeskCondition::away, DeskCondition::dnd, DeskCondition::fullscreen});
  for (const auto& script : rig.scripts) EXPECT_EQ(script->starts, 0);
  EXPECT_FALSE(rig.watch->running());
  EXPECT_EQ(rig.watch->conditions(), kNone);
  rig.watch->set_running(false);
  for (const auto& script : rig.scripts) EXPECT_EQ(script->stops, 0);
  EXPECT_TRUE(rig.heard.empty());
}

TEST(DeskWatch, SourcesOfOneConditionAreOredAndOnlyChangesAreTold) {
  // Two away sources (say idle and lock), one for Do Not Disturb, one for full screen.
  Rig rig({DeskCondition::away, DeskCondition::away, DeskCondition::dnd, DeskCondition::fullscreen});
  rig.watch->set_running(true);
  rig.watch->set_running(true);  // again: nothing more
  for (const auto& script : rig.scripts) EXPECT_EQ(script->starts, 1);

  struct Step {
    std::size_t source;
    bool holds;
    std::optional<DeskConditions> told;  // nothing: the listener hears nothing
  };
  const Step steps[] = {
      {0, false, std::nullopt},                    // first values that hold nothing
      {2, false, std::nullopt},
      {0, true, kAway},                            // idle
      {1, true, std::nullopt},                     // and locked: still just away
      {0, false, std::nullopt},                    // back from idle, still locked
      {2, true, DeskConditions{true, true, false}},
      {3, true, DeskConditions{true, true, true}},
      {3, true, std::nullopt},                     // a source repeating itself
      {1, false, DeskConditions{false, true, true}},
      {2, false, DeskConditions{false, false, true}},
      {3, false, kNone},
  };
  for (const Step& step : steps) {
    std::size_t before = rig.heard.size();
    rig.say(step.source, step.holds);
    if (step.told) {
      ASSERT_EQ(rig.heard.size(), before + 1) << "source " << step.source << " said " << step.holds;
      EXPECT_EQ(rig.heard.back(), *step.told);
      EXPECT_EQ(rig.watch->conditions(), *step.told);
    } else {
      EXPECT_EQ(rig.heard.size(), before) << "source " << step.source << " said " << step.holds;
    }
  }
}

TEST(DeskWatch, StoppingClearsWhatHeldAndLateWordsAreIgnored) {
  Rig rig({DeskCondition::away, DeskCondition::fullscreen});
  rig.watch->set_running(true);
  auto late_away = rig.scripts[0]->changed;  // a source that calls back after its stop
  rig.say(0, true);
  rig.say(1, true);
  rig.heard.clear();

  rig.watch->set_running(false);
  for (const auto& script : rig.scripts) EXPECT_EQ(script->stops, 1);
  ASSERT_EQ(rig.heard.size(), 1u);
  EXPECT_EQ(rig.heard.back(), kNone);
  EXPECT_EQ(rig.watch->conditions(), kNone);

  late_away(true);
  EXPECT_EQ(rig.heard.size(), 1u);
  EXPECT_EQ(rig.watch->conditions(), kNone);

  // Started again, a source's old value does not come back with it.
  rig.watch->set_running(true);
  rig.say(1, false);
  EXPECT_EQ(rig.watch->conditions(), kNone);
  EXPECT_EQ(rig.heard.size(), 1u);
  rig.say(0, true);
  EXPECT_EQ(rig.watch->conditions(), kAway);

  // Stopping with nothing held tells nothing.
  rig.say(0, false);
  rig.heard.clear();
  rig.watch->set_running(false);
  EXPECT_TRUE(rig.heard.empty());
}

TEST(DeskWatch, ASourceCallingBackAfterTheWatchIsGoneDoesNoHarm) {
  std::function<void(bool)> kept;
  {
    Rig rig({DeskCondition::dnd});
    rig.watch->set_running(true);
    kept = rig.scripts[0]->changed;
    rig.watch.reset();
    EXPECT_EQ(rig.scripts[0]->stops, 1);  // the watch stops its sources on the way out
  }
  kept(true);
}

TEST(DeskWatch, FindSourcesAnswersOnceEverySourceHasSaid) {
  Rig rig({DeskCondition::away, DeskCondition::away, DeskCondition::dnd, DeskCondition::fullscreen});
  std::vector<DeskSources> answers;
  rig.watch->find_sources([&](DeskSources found) { answers.push_back(found); });
  for (const auto& script : rig.scripts) ASSERT_EQ(script->probes.size(), 1u);
  EXPECT_EQ(rig.scripts[0]->starts, 0) << "asking starts no watching";

  rig.scripts[0]->probes[0](false);
  rig.scripts[0]->probes[0](true);  // a second answer from the same source counts nothing
  rig.scripts[1]->probes[0](true);  // the other away source exists
  rig.scripts[2]->probes[0](false);
  EXPECT_TRUE(answers.empty());
  rig.scripts[3]->probes[0](true);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (DeskSources{true, false, true}));

  // Two questions at once are answered each from its own probes.
  rig.watch->find_sources([&](DeskSources found) { answers.push_back(found); });
  rig.watch->find_sources([&](DeskSources found) { answers.push_back(found); });
  for (const auto& script : rig.scripts) {
    script->probes[2](false);
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], DeskSources{});
  for (const auto& script : rig.scripts) script->probes[1](true);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2], (DeskSources{true, true, true}));
}

TEST(DeskWatch, NoSourcesMeansNothingCanBeTold) {
  Rig rig({});
  std::optional<DeskSources> answer;
  rig.watch->find_sources([&](DeskSources found) { answer = found; });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, DeskSources{});
  rig.watch->set_running(true);
  EXPECT_EQ(rig.watch->conditions(), kNone);
}

}  // namespace
}  // namespace quorvil
