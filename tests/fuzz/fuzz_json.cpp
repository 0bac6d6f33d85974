// The bounded JSON parse that reads every JSON from outside: whatever the
// bytes, it answers a value or an error, never crashes, and a value it answers
// is within the limits and reads back the same after printing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorvil::JsonLimits limits{4096, 16};
  std::string error;
  auto parsed = quorvil::parse_json_bounded(text, limits, &error);
  if (!parsed) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (quorvil::json_nesting_depth(*parsed) > limits.max_depth) std::abort();
  std::string printed = parsed->dump(-1, ' ', false, quorvil::Json::error_handler_t::strict);
  auto again = quorvil::parse_json_bounded(printed, {printed.size(), limits.max_depth});
  if (!again || *again != *parsed || again->dump() != printed) std::abort();
  return 0;
}
