#pragma once

// Reading the named arguments of a service call. Each reader throws
// ArgumentError with a sentence naming the argument when it is missing or of
// the wrong type; the router turns that into the call's rejection.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/invocation.hpp"
#include "platform/json.hpp"

namespace quorvil::services {

class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The argument `name`; throws when it is absent.
const Json& required_argument(const Json& args, std::string_view name);
std::string required_string(const Json& args, std::string_view name);
// Absent or null → nothing; any other non-string → ArgumentError.
std::optional<std::string> optional_string(const Json& args, std::string_view name);
// A resource id: a whole number from 0 to 2^32 - 1.
std::uint32_t required_rid(const Json& args, std::string_view name = "rid");

// The standard rejection for an operation a service does not offer.
std::string not_supported(const bridge::Invocation& call);

}  // namespace quorvil::services
