/*
 * Reads typed values out of a call's JSON argument object and turns a missing or mistyped value
 * into an ArgumentError that names the argument. required_string and required_rid share the lookup
 * in required_argument. optional_string does its own lookup so that an absent or null value yields
 * nothing.
 */
#include "services/arguments.hpp"

#include <limits>

namespace quorvil::services {

namespace {

std::string argument_error(std::string_view name, std::string_view expected) {
  return "invalid argument " + std::string(name) + ": expected " + std::string(expected);
}

}  // namespace

// Arguments that are not an object, such as an array or null, are treated like a missing member
// and give the "missing required argument" error.
const Json& required_argument(const Json& args, std::string_view name) {
  if (args.is_object()) {
    auto it = args.find(name);
    if (it != args.end()) return *it;
  }
  throw ArgumentError("missing required argument " + std::string(name));
}

std::string required_string(const Json& args, std::string_view name) {
  const Json& value = required_argument(args, name);
  if (!value.is_string()) throw ArgumentError(argument_error(name, "a string"));
  return value.get<std::string>();
}

std::optional<std::string> optional_string(const Json& args, std::string_view name) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ArgumentError(argument_error(name, "a string"));
  return it->get<std::string>();
}

std::uint32_t required_rid(const Json& args, std::string_view name) {
  const Json& value = required_argument(args, name);
  // Floats fail this test, so 3.0 is refused, and so do negative integers. The upper bound is
  // checked on the 64-bit value before narrowing, so 4294967296 is refused instead of wrapping to
  // 0.
  bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  if (!whole || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    throw ArgumentError(argument_error(name, "a resource id"));
  }
  return value.get<std::uint32_t>();
}

std::string not_supported(const bridge::Invocation& call) {
  return call.command + " is not supported";
}

}  // namespace quorvil::services
