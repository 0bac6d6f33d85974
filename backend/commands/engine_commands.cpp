/*
 * Registers the reminder commands, each bound to the shared ReminderEngine. There are three
 * registration helpers. `now` runs on the calling thread and resolves with its result. `task`
 * hands an argumentless engine operation to the TaskRuntime and answers null once it has run.
 * `setter` decodes one named argument, calls the engine, and answers null. Decoders return a
 * Decoded holding either a value or an error text, and with_arg turns that error into a rejection
 * naming the key and the command.
 */
#include "commands/engine_commands.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace quorvil {

namespace {

using bridge::Invocation;

// A decoded argument, or the reason it could not be decoded.
template <typename T>
struct Decoded {
  // The implicit constructor lets decoders return a plain value. Failures go through `failure`,
  // which leaves `value` empty.
  Decoded(T decoded) : value(std::move(decoded)) {}  // NOLINT(google-explicit-constructor)
  static Decoded failure(std::string why) {
    Decoded result;
    result.error = std::move(why);
    return result;
  }

  std::optional<T> value;
  std::string error;

 private:
  Decoded() = default;
};

// A short rendering of a JSON value for an error text.
std::string describe(const Json& value) {
  // The dump is capped at 64 characters plus "...", so a huge argument does not flood the error
  // text.
  std::string text = value.dump();
  constexpr std::size_t kLimit = 64;
  if (text.size() > kLimit) text = text.substr(0, kLimit) + "...";
  return text;
}

const Json* find_arg(const Json& args, std::string_view key) {
  // Arguments that are not an object are treated as if every key were missing.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

Decoded<std::uint64_t> decode_minutes(const Json& value) {
  // Parsed JSON keeps non-negative integers as unsigned, negative ones as
  // signed and anything with a fraction, an exponent or beyond 64 bits as
  // floating point; values built in code may hold a non-negative signed integer.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // 30 is accepted. -5, 2.5 (a floating-point value) and "30" (a string) are all rejected. No
  // upper bound is checked here.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return Decoded<std::uint64_t>::failure("expected a non-negative whole number, got " +
                                         describe(value));
}

Decoded<bool> decode_enabled(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return Decoded<bool>::failure("expected a boolean, got " + describe(value));
}

Decoded<std::string> decode_time(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return Decoded<std::string>::failure("expected a string, got " + describe(value));
}

Decoded<ReminderKind> decode_kind(const Json& value) {
  // This is a JSON comparison, so only those exact strings match, and any non-string value falls
  // through to the failure.
  if (value == "water") return ReminderKind::water;
  if (value == "stand") return ReminderKind::stand;
  return Decoded<ReminderKind>::failure("expected \"water\" or \"stand\", got " + describe(value));
}

// An array of day names ("mon" .. "sun"); a name given twice counts once.
Decoded<WorkDays> decode_days(const Json& value) {
  if (!value.is_array()) {
    return Decoded<WorkDays>::failure("expected an array of day names, got " + describe(value));
  }
  WorkDays days = 0;
  for (const auto& item : value) {
    auto day = item.is_string() ? parse_weekday(item.get<std::string>()) : std::nullopt;
    if (!day) {
      return Decoded<WorkDays>::failure(
          "expected day names \"mon\" .. \"sun\", got " + describe(item));
    }
    // Each day sets bit 1 << its parse_weekday index, and OR makes repeats harmless. Indices 0 and
    // 2 give 5, and an empty array gives 0. One bad item fails the whole argument.
    days = static_cast<WorkDays>(days | (1u << *day));
  }
  return days;
}

// An absent value becomes JSON null.
Json optional_json(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Decodes args[key] with `decode` and hands it to `use`; rejects the call otherwise.
template <typename Decode, typename Use>
void with_arg(const Invocation& call, std::string_view key, Decode decode, Use use) {
  // Example: "invalid args `minutes` for command `set_water_interval`: missing required key
  // `minutes`".
  auto reject = [&](const std::string& why) {
    call.reply.reject("invalid args `" + std::string(key) + "` for command `" + call.command +
                      "`: " + why);
  };
  const Json* value = find_arg(call.args, key);
  if (!value) return reject("missing required key `" + std::string(key) + "`");
  auto decoded = decode(*value);
  if (!decoded.value) return reject(decoded.error);
  // `use` runs only after decoding succeeds, so the engine is untouched when the argument is bad.
  use(std::move(*decoded.value));
}

}  // namespace

// Every handler holds its own copy of the engine pointer, which keeps the engine alive while the
// router holds the handlers. Task handlers keep only a reference to `runtime`, so the runtime must
// outlive the router.
void register_engine_commands(bridge::Router& router, std::shared_ptr<ReminderEngine> engine,
                              TaskRuntime& runtime) {
  using Engine = std::shared_ptr<ReminderEngine>;

  // Commands that answer at once.
  auto now = [&](std::string name, std::function<Json(const Invocation&, const Engine&)> run) {
    router.add_command(std::move(name), [engine, run = std::move(run)](Invocation call) {
      // This runs on the invoking thread. If `run` throws, the exception reaches the router's
      // handler wrapper and the call is rejected.
      Json result = run(call, engine);
      call.reply.resolve(std::move(result));
    });
  };
  // Commands without arguments whose engine operation runs as a task.
  auto task = [&](std::string name, void (ReminderEngine::*operation)()) {
    router.add_command(std::move(name), [engine, &runtime, operation](Invocation call) {
      // The call is answered only after the operation has run on the runtime, not when the task is
      // queued.
      runtime.spawn([engine, operation, reply = call.reply] {
        ((*engine).*operation)();
        reply.resolve(nullptr);
      });
    });
  };
  // Setters with one argument that answer null, or reject the call.
  auto setter = [&]<typename T, typename Decode>(std::string name, std::string_view key,
                                                 Decode decode,
                                                 void (ReminderEngine::*operation)(T)) {
    // T is deduced from the member pointer's parameter, so `decode` must produce a value
    // convertible to it.
    router.add_command(std::move(name), [engine, key, decode, operation](Invocation call) {
      // Capturing `call` by reference is sound here because with_arg calls `use` before returning.
      with_arg(call, key, decode, [&](auto value) {
        ((*engine).*operation)(std::move(value));
        call.reply.resolve(nullptr);
      });
    });
  };

  now("get_water_enabled",
      [](const Invocation&, const Engine& e) { return Json(e->water_enabled()); });
  now("get_stand_enabled",
      [](const Invocation&, const Engine& e) { return Json(e->stand_enabled()); });
  setter("set_water_enabled", "enabled", decode_enabled, &ReminderEngine::set_water_enabled);
  setter("set_stand_enabled", "enabled", decode_enabled, &ReminderEngine::set_stand_enabled);
  // The minutes go to the engine unchanged, and any range rules are left to it.
  setter("set_water_interval", "minutes", decode_minutes, &ReminderEngine::set_water_interval);
  setter("set_stand_interval", "minutes", decode_minutes, &ReminderEngine::set_stand_interval);
  setter("set_snooze_duration", "minutes", decode_minutes, &ReminderEngine::set_snooze_duration);
  setter("set_quiet_hours_enabled", "enabled", decode_enabled,
         &ReminderEngine::set_quiet_hours_enabled);
  // The time text is passed on unparsed, so its format is checked, if at all, by the engine.
  setter("set_quiet_hours_start", "time", decode_time, &ReminderEngine::set_quiet_hours_start);
  setter("set_quiet_hours_end", "time", decode_time, &ReminderEngine::set_quiet_hours_end);
  now("get_reminder_state",
      [](const Invocation&, const Engine& e) { return to_json(e->get_state()); });
  now("get_reminder_schedule",
      [](const Invocation&, const Engine& e) { return to_json(e->schedule()); });
  task("snooze_next", &ReminderEngine::snooze_next);
  task("snooze_water", &ReminderEngine::snooze_water);
  task("snooze_stand", &ReminderEngine::snooze_stand);
  task("reset_water", &ReminderEngine::reset_water);
  task("reset_stand", &ReminderEngine::reset_stand);

  setter("set_work_hours_enabled", "enabled", decode_enabled,
         &ReminderEngine::set_work_hours_enabled);
  setter("set_work_hours_start", "time", decode_time, &ReminderEngine::set_work_hours_start);
  setter("set_work_hours_end", "time", decode_time, &ReminderEngine::set_work_hours_end);
  setter("set_work_days", "days", decode_days, &ReminderEngine::set_work_days);
  setter("set_smart_pause_enabled", "enabled", decode_enabled,
         &ReminderEngine::set_smart_pause_enabled);
  setter("set_snooze_comeback_enabled", "enabled", decode_enabled,
         &ReminderEngine::set_snooze_comeback_enabled);
  // pause_reminders takes the same "minutes" argument and calls pause_for.
  setter("pause_reminders", "minutes", decode_minutes, &ReminderEngine::pause_for);
  // Unlike snoozes and resets, these pause changes run on the invoking thread before the answer.
  now("pause_until_tomorrow", [](const Invocation&, const Engine& e) {
    e->pause_until_tomorrow();
    return Json(nullptr);
  });
  now("resume_reminders", [](const Invocation&, const Engine& e) {
    e->resume();
    return Json(nullptr);
  });
  now("get_pause_state", [](const Invocation&, const Engine& e) {
    Json json = Json::object();
    // Each field becomes null when the engine reports no value for it.
    json["paused_until_ms"] = optional_json(e->paused_until_ms());
    auto local = e->paused_until_local();
    json["until_local"] = local ? Json(*local) : Json(nullptr);
    return json;
  });
  now("get_recent_reminders", [](const Invocation&, const Engine& e) {
    Json list = Json::array();
    // The entries keep the order the engine returns them in.
    for (const auto& reminder : e->recent_reminders()) list.push_back(to_json(reminder));
    return list;
  });
  // "kind" must be exactly "water" or "stand".
  setter("note_reminder_not_shown", "kind", decode_kind, &ReminderEngine::note_not_shown);
}

}  // namespace quorvil
