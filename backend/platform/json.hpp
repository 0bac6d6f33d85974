#pragma once

// The JSON type used across the bridge and the services. Object members keep
// the order they were added or read in, so results such as the reminder
// state and files such as settings.json come out in a stable, meaningful order.
//
// JSON that comes from outside the process (files, the network, pages, test
// input) is parsed with parse_json_bounded, which refuses text that is too
// large or nested too deeply before anything copies or prints it, and reads
// objects in time linear in their members (nlohmann's ordered object finds a
// key by walking its members, so its own parser is quadratic in them).

#include <cstddef>
#include <optional>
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
// nests arrays and objects deeper than `limits.max_depth` (a scalar has depth
// 0, `[]` depth 1, `{"a":[]}` depth 2). A key that appears twice in one
// object keeps the place of its first appearance and the value of its last.
std::optional<Json> parse_json_bounded(std::string_view text, JsonLimits limits, std::string* error = nullptr);

// How deeply `value` nests arrays and objects, counted as parse_json_bounded
// counts them. Walks the value without recursion, so any value is safe to ask.
std::size_t json_nesting_depth(const Json& value);

namespace detail {

// What one parse cost: how many stored keys a new key was compared with while
// looking for a duplicate. Tests read it to prove the parse is linear.
struct JsonParseWork {
  std::size_t key_comparisons = 0;
  std::size_t index_lookups = 0;
};

std::optional<Json> parse_json_bounded_counted(std::string_view text, JsonLimits limits, std::string* error,
                                               JsonParseWork& work);

}  // namespace detail

}  // namespace quorvil
