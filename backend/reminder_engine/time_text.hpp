#pragma once

// Small pure helpers of the engine: reading a time of day, the quiet-hours
// rule, the duration text of the wake message and overflow-safe arithmetic.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvil {

// Reads "H:M" as the "%H:%M" pattern does: an hour 0-23 and a minute 0-59 of
// one or two digits each, a colon between them and nothing else. Answers the
// minute of the day (hour * 60 + minute), or nothing when the text does not fit.
std::optional<std::uint64_t> parse_time_of_day(std::string_view text);

// Whether `minute_of_day` lies in the quiet period [start, end). A start after
// the end wraps over midnight; equal bounds are never quiet.
bool is_quiet_minute(std::uint64_t start, std::uint64_t end, std::uint64_t minute_of_day);

// A duration as whole seconds, then "." and the fraction without trailing
// zeros when there is one, then "s": 1801s, 1800.25s, 0.000000001s.
std::string format_seconds(std::chrono::nanoseconds duration);

// minutes * 60 seconds, held at the largest value instead of wrapping.
std::uint64_t saturating_minutes_to_seconds(std::uint64_t minutes);

// `from` plus `minutes`, held at the largest instant instead of overflowing.
std::chrono::nanoseconds saturating_add_minutes(std::chrono::nanoseconds from,
                                                std::uint64_t minutes);

}  // namespace quorvil
