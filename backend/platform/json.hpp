#pragma once

// The JSON type used across the bridge and the services. Object members keep
// the order they were added or read in, so results such as the reminder
// state and files such as settings.json come out in a stable, meaningful order.
//
// JSON that comes from outside the process (files, the network, pages, test
// input) is parsed with parse_json_bounded, which refuses text that is too
// large or nested too deeply before anything copies or prints it.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvil {

using Json = nlohmann::ordered_json;

struct JsonLimits {
  std::size_t max_bytes = 1 << 20;
  std::size_t max_depth = 64;
};

// Parses `text` as one JSON value. Answers nothing and, when `error` is given,
// says why, when the text is not JSON, is larger than `limits.max_bytes` or
// nests arrays and objects deeper than `limits.max_depth`.
inline std::optional<Json> parse_json_bounded(std::string_view text, JsonLimits limits,
                                              std::string* error = nullptr) {
  auto fail = [error](std::string why) -> std::optional<Json> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.size() > limits.max_bytes) {
    return fail("too large: " + std::to_string(text.size()) + " bytes, at most " +
                std::to_string(limits.max_bytes));
  }
  struct TooDeep {};
  auto depth_check = [&limits](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= limits.max_depth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), depth_check);
  } catch (const TooDeep&) {
    return fail("nested deeper than " + std::to_string(limits.max_depth) + " levels");
  } catch (const Json::exception& parse_error) {
    return fail(parse_error.what());
  }
}

}  // namespace quorvil
