#pragma once

// An engine on virtual time that records what it emits and writes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "reminder_engine/reminder_engine.hpp"
#include "reminder_engine/testing/tick_model.hpp"
#include "reminder_engine/testing/virtual_time.hpp"

namespace quorvil::testing {

struct Emitted {
  std::string event;
  Json payload;
  std::int64_t at;  // whole virtual seconds on the timers' clock

  bool operator==(const Emitted&) const = default;
};

class RecordingSink final : public EventSink {
 public:
  explicit RecordingSink(std::shared_ptr<VirtualClocks> clocks) : clocks_(std::move(clocks)) {}

  void emit(const std::string& event, const Json& payload) override {
    auto at = std::chrono::duration_cast<std::chrono::seconds>(clocks_->monotonic_now()).count();
    if (event == ReminderEngine::kScheduleEvent) {
      schedules.push_back({event, payload, at});
    } else {
      emitted.push_back({event, payload, at});
    }
  }

  // Seconds at which `event` was emitted.
  std::vector<std::int64_t> times(const std::string& event) const {
    std::vector<std::int64_t> result;
    for (const auto& e : emitted) {
      if (e.event == event) result.push_back(e.at);
    }
    return result;
  }

  std::vector<Emitted> emitted;    // reminders
  std::vector<Emitted> schedules;  // "reminder:schedule" events

 private:
  std::shared_ptr<VirtualClocks> clocks_;
};

// Which driver runs the engine's background work: its own schedule (the app's)
// or the reference tick model.
enum class Model { schedule, ticks };

inline std::string model_name(const ::testing::TestParamInfo<Model>& info) {
  return info.param == Model::schedule ? "Schedule" : "Ticks";
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    EngineEnvironment env;
    env.clocks = time.clocks;
    env.runtime = time.runtime;
    env.write_line = [this](std::string_view line) { lines.emplace_back(line); };
    engine = ReminderEngine::create_default(std::move(env));
    // Outside the default quiet hours unless a test says otherwise.
    time.clocks->set_local_time(9, 0);
  }

  void start_engine(std::shared_ptr<EventSink> app) {
    if (model == Model::ticks) {
      start_tick_model(engine, std::move(app));
    } else {
      engine->start(std::move(app));
    }
  }
  void advance(std::chrono::nanoseconds by) { time.runtime->advance(by); }
  // The computer sleeps for `by`; on waking the desktop says so, as logind does.
  void suspend(std::chrono::nanoseconds by) {
    time.runtime->suspend(by);
    if (model == Model::schedule) engine->resumed();
  }
  std::vector<std::int64_t> water_times() const { return sink->times("reminder:water"); }
  std::vector<std::int64_t> stand_times() const { return sink->times("reminder:stand"); }

  VirtualTime time;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>(time.clocks);
  std::vector<std::string> lines;
  std::shared_ptr<ReminderEngine> engine;
  Model model = Model::schedule;
};

// A fixture run once per model.
template <typename Base = EngineTest>
class BothModels : public Base, public ::testing::WithParamInterface<Model> {
 protected:
  BothModels() { this->model = this->GetParam(); }
};

}  // namespace quorvil::testing
