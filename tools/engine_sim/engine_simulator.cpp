/*
 * Implements the simulator on virtual time. handle bounds and parses one line, and handle_request
 * picks a handler by the first known member it finds. Every handler returns one answer. The
 * Recorder collects the engine's events and written lines, stamped with virtual time, and these
 * are returned ahead of that answer. The model option decides how start runs. In the schedule
 * model, the engine is also told about resumes and changes to the local time or weekday.
 */
#include "engine_simulator.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "commands/engine_commands.hpp"
#include "reminder_engine/testing/tick_model.hpp"
#include "reminder_engine/time_text.hpp"

namespace quorvil::engine_sim {

namespace {

// The most one request may move time on by: about 31 years.
constexpr double kMaxSeconds = 1e9;

Json ok(Json value = nullptr) {
  return Json{{"ok", std::move(value)}};
}
Json error(std::string text) {
  return Json{{"error", std::move(text)}};
}

// Seconds as a JSON number: an integer when whole, else a fraction.
Json seconds_value(std::chrono::nanoseconds at) {
  // For example, 3 s (3'000'000'000 ns) gives the integer 3, while 1'500'000'000 ns gives 1.5.
  auto count = at.count();
  if (count % 1'000'000'000 == 0) return Json(count / 1'000'000'000);
  return Json(static_cast<double>(count) / 1e9);
}

// Whether `request` has no members but `allowed`.
bool only_members(const Json& request, std::initializer_list<std::string_view> allowed) {
  // An empty request passes, so callers check for their key separately.
  for (const auto& [key, value] : request.items()) {
    bool known = false;
    for (auto name : allowed) known = known || key == name;
    if (!known) return false;
  }
  return true;
}

}  // namespace

// Collects what the engine emits and writes while time moves, stamped with the
// virtual instant it happened at.
class EngineSimulator::Recorder final : public EventSink {
 public:
  // The Recorder is both the engine's event sink and the target of the engine's write_line
  // callback.
  Recorder(std::shared_ptr<testing::VirtualClocks> clocks, bool schedule_events,
           bool skipped_events)
      : clocks_(std::move(clocks)),
        schedule_events_(schedule_events),
        skipped_events_(skipped_events) {}

  void emit(const std::string& event, const Json& payload) override {
    // Schedule and skipped events are dropped here unless the options asked for them, so they
    // never reach the output.
    if (!schedule_events_ && event == ReminderEngine::kScheduleEvent) return;
    if (!skipped_events_ && event == ReminderEngine::kSkippedEvent) return;
    Json line = Json::object();
    line["event"] = event;
    line["payload"] = payload;
    // The stamp is the suspend-aware clock, so suspended time counts towards "at".
    line["at"] = seconds_value(clocks_->suspend_aware_now());
    lines_.push_back(std::move(line));
  }

  void write_line(std::string_view text) {
    Json line = Json::object();
    line["stdout"] = std::string(text);
    line["at"] = seconds_value(clocks_->suspend_aware_now());
    lines_.push_back(std::move(line));
  }

  // Empties the buffer, so each request returns only what happened since the last take.
  std::vector<Json> take() { return std::exchange(lines_, {}); }

 private:
  std::shared_ptr<testing::VirtualClocks> clocks_;
  bool schedule_events_;
  bool skipped_events_;
  std::vector<Json> lines_;
};

// recorder_ is built from time_.clocks in the initializer list. This relies on time_ being
// declared before recorder_.
EngineSimulator::EngineSimulator(SimulatorOptions options)
    : options_(options),
      recorder_(std::make_shared<Recorder>(time_.clocks, options.schedule_events,
                                           options.skipped_events)) {
  EngineEnvironment env;
  env.clocks = time_.clocks;
  env.runtime = time_.runtime;
  // The lambda holds its own shared_ptr, so the callback keeps the recorder alive.
  env.write_line = [recorder = recorder_](std::string_view line) { recorder->write_line(line); };
  engine_ = ReminderEngine::create_default(std::move(env));
  register_engine_commands(router_, engine_, *time_.runtime);
}

std::vector<std::string> EngineSimulator::handle(std::string_view line) {
  std::vector<Json> answers;
  std::string why;
  // Parsing runs first, but the size check wins: a line that is too large reports its size rather
  // than a parse error. A nesting failure is reported in the words the parser gives.
  auto request = parse_json_bounded(line, kLineLimits, &why);
  if (line.size() > kLineLimits.max_bytes) {
    answers.push_back(error("the line is too large: " + std::to_string(line.size()) +
                            " bytes, at most " + std::to_string(kLineLimits.max_bytes)));
  } else if (!request && why.starts_with("nested deeper")) {
    answers.push_back(error("the line is " + why));
  } else if (!request) {
    answers.push_back(error("the line is not JSON"));
  } else {
    answers = handle_request(*request);
  }
  std::vector<std::string> out;
  out.reserve(answers.size());
  for (const auto& answer : answers)
    out.push_back(answer.dump(-1, ' ', false, Json::error_handler_t::replace));
  return out;
}

// The order of checks decides between members: "call" wins over every other key. Time and desk
// keys are then rejected by the handlers, which check for extra members.
std::vector<Json> EngineSimulator::handle_request(const Json& request) {
  Json answer;
  if (!request.is_object()) {
    answer = error("expected a JSON object");
  } else if (request.contains("call")) {
    answer = call(request);
  } else if (request.contains("start")) {
    // Only exactly {"start":true} is accepted; {"start":1} fails, because 1 is not equal to true.
    if (request.size() != 1 || request["start"] != true) {
      answer = error("expected {\"start\":true}");
    } else {
      if (options_.model == SimulatorOptions::Model::ticks) {
        testing::start_tick_model(engine_, recorder_);
      } else {
        engine_->start(recorder_);
      }
      answer = ok();
    }
  } else if (request.contains("advance")) {
    answer = move_time("advance", request);
  } else if (request.contains("stall")) {
    answer = move_time("stall", request);
  } else if (request.contains("suspend")) {
    answer = move_time("suspend", request);
  } else if (request.contains("local_time")) {
    answer = set_local_time(request);
  } else if (request.contains("weekday")) {
    answer = set_weekday(request);
  } else if (request.contains("away") || request.contains("dnd") ||
             request.contains("fullscreen")) {
    answer = set_desk(request);
  } else {
    answer = error(
        "unknown request: expected one of call, start, advance, local_time, weekday, away, dnd, "
        "fullscreen, suspend, stall");
  }
  // Lines recorded while the handler ran come out before its answer.
  std::vector<Json> out = recorder_->take();
  out.push_back(std::move(answer));
  return out;
}

Json EngineSimulator::call(const Json& request) {
  if (!only_members(request, {"call", "args"}))
    return error("a call has only the members call and args");
  const Json& name = request["call"];
  if (!name.is_string()) return error("call must be a command name (a string)");
  Json args = Json::object();
  if (request.contains("args") && !request["args"].is_null()) {
    if (!request["args"].is_object()) return error("args must be a JSON object");
    args = request["args"];
  }

  // The reply may be delivered only later, from the runtime, so the outcome sits in a shared_ptr
  // that the reply callback can write to.
  auto outcome = std::make_shared<std::optional<bridge::Outcome>>();
  bridge::Invocation invocation;
  invocation.window_label = "settings";
  invocation.command = name.get<std::string>();
  invocation.args = std::move(args);
  invocation.reply = bridge::Reply([outcome](bridge::Outcome o) { *outcome = std::move(o); });
  router_.invoke(std::move(invocation));
  // Task commands answer from the runtime: run what the call spawned.
  time_.runtime->run_ready();

  // If nothing replied, even after the ready tasks ran, the call is an error rather than a silent
  // null.
  if (!outcome->has_value()) return error("command " + name.get<std::string>() + " did not answer");
  bridge::Outcome& result = **outcome;
  // A failed outcome's value goes into "error" as it is, which may not be a string.
  return result.ok ? ok(std::move(result.value)) : Json{{"error", std::move(result.value)}};
}

Json EngineSimulator::move_time(const std::string& how, const Json& request) {
  const Json& value = request[how];
  // The checks run in order: sole member, number, finite and not negative, at most 1e9 s. 1e9 s is
  // 1e18 ns, which fits in the 64-bit count.
  if (request.size() != 1) return error(how + " takes no other members");
  if (!value.is_number()) return error(how + " must be a number of seconds");
  double seconds = value.get<double>();
  if (!std::isfinite(seconds) || seconds < 0)
    return error(how + " must be a number of seconds, 0 or more");
  if (seconds > kMaxSeconds)
    return error(how + " may move time on by at most 1000000000 seconds at a time");

  // Rounds to whole nanoseconds, so 4e-10 s becomes 0 ns.
  auto by = std::chrono::nanoseconds(std::llround(seconds * 1e9));
  // Refuses any move that would push the suspend-aware clock past its largest value, and so
  // overflow it.
  auto headroom = std::chrono::nanoseconds::max() - time_.clocks->suspend_aware_now();
  if (by > headroom) return error(how + " would move the clocks past their range");

  if (how == "advance") {
    time_.runtime->advance(by);
  } else if (how == "stall") {
    time_.runtime->stall(by);
  } else {
    time_.runtime->suspend(by);
    // The desktop says that the system has resumed, as logind does.
    if (options_.model == SimulatorOptions::Model::schedule) engine_->resumed();
  }
  return ok();
}

Json EngineSimulator::set_local_time(const Json& request) {
  if (request.size() != 1) return error("local_time takes no other members");
  const Json& value = request["local_time"];
  auto minute = value.is_string() ? parse_time_of_day(value.get<std::string>()) : std::nullopt;
  if (!minute) return error("local_time must be a time of day \"HH:MM\"");
  // The parsed value is minutes since midnight: "07:30" gives 450, which is 7 h and 30 min.
  time_.clocks->set_local_time(static_cast<unsigned>(*minute / 60),
                               static_cast<unsigned>(*minute % 60));
  if (options_.model == SimulatorOptions::Model::schedule) engine_->local_time_changed();
  return ok();
}

}  // namespace quorvil::engine_sim

namespace quorvil::engine_sim {

Json EngineSimulator::set_weekday(const Json& request) {
  if (request.size() != 1) return error("weekday takes no other members");
  const Json& value = request["weekday"];
  auto day = value.is_string() ? parse_weekday(value.get<std::string>()) : std::nullopt;
  if (!day) return error("weekday must be one of \"mon\" .. \"sun\"");
  time_.clocks->set_weekday(*day);
  // A weekday change is reported to the engine the same way as a local-time change.
  if (options_.model == SimulatorOptions::Model::schedule) engine_->local_time_changed();
  return ok();
}

// Starts from the engine's current conditions, so members left out keep their values. Every value
// is checked to be a boolean before anything is set, so a bad member leaves all three unchanged.
Json EngineSimulator::set_desk(const Json& request) {
  if (!only_members(request, {"away", "dnd", "fullscreen"}))
    return error("away, dnd and fullscreen take no other members");
  DeskConditions conditions = engine_->desk_conditions();
  for (const auto& [key, value] : request.items()) {
    if (!value.is_boolean()) return error(key + " must be true or false");
  }
  if (request.contains("away")) conditions.away = request["away"].get<bool>();
  if (request.contains("dnd")) conditions.dnd = request["dnd"].get<bool>();
  if (request.contains("fullscreen")) conditions.fullscreen = request["fullscreen"].get<bool>();
  engine_->set_desk_conditions(conditions);
  return ok();
}

}  // namespace quorvil::engine_sim
