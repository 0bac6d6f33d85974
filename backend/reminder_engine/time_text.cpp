/*
 * Pure helpers with no state. take_number reads at most two digits, so parse_time_of_day rejects
 * "123:4" because its third character is not a colon; the arithmetic helpers clamp at the largest
 * value instead of wrapping.
 */
#include "reminder_engine/time_text.hpp"

#include <limits>

namespace quorvil {

namespace {

// Reads one or two decimal digits from the front of `text`, moving past them.
std::optional<unsigned> take_number(std::string_view& text) {
  std::size_t digits = 0;
  unsigned value = 0;
  // Stops at two digits; in "007:00" the hour reads as 0, and the next character, '7', is not a
  // colon.
  while (digits < text.size() && digits < 2 && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

}  // namespace

std::optional<std::uint64_t> parse_time_of_day(std::string_view text) {
  auto hour = take_number(text);
  if (!hour || *hour > 23 || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  auto minute = take_number(text);
  if (!minute || *minute > 59 || !text.empty()) return std::nullopt;
  // "9:05" gives 9 * 60 + 5 = 545.
  return std::uint64_t{*hour} * 60 + *minute;
}

bool is_quiet_minute(std::uint64_t start, std::uint64_t end, std::uint64_t minute_of_day) {
  // Wrapping case: start 1320 (22:00), end 420 (07:00); minute 1410 and minute 419 are both quiet.
  if (start > end) return minute_of_day >= start || minute_of_day < end;
  return start <= minute_of_day && minute_of_day < end;
}

std::string format_seconds(std::chrono::nanoseconds duration) {
  using namespace std::chrono;
  // Negative durations print as "0s".
  if (duration < nanoseconds::zero()) duration = nanoseconds::zero();
  auto whole = duration_cast<seconds>(duration);
  auto fraction = (duration - whole).count();
  std::string text = std::to_string(whole.count());
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Pads to nine digits, then drops trailing zeros: 250000000 gives "25", and 1 gives
    // "000000001".
    digits.insert(0, 9 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    text += '.';
    text += digits;
  }
  text += 's';
  return text;
}

std::uint64_t saturating_minutes_to_seconds(std::uint64_t minutes) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // Compares before multiplying, so the product can never wrap.
  return minutes > max / 60 ? max : minutes * 60;
}

std::chrono::nanoseconds saturating_add_minutes(std::chrono::nanoseconds from,
                                                std::uint64_t minutes) {
  using Rep = std::chrono::nanoseconds::rep;
  constexpr Rep max = std::numeric_limits<Rep>::max();
  constexpr std::uint64_t per_minute = 60'000'000'000;
  // Two checks: first the minutes alone overflowing as nanoseconds, then from + span overflowing.
  if (minutes > static_cast<std::uint64_t>(max) / per_minute) return std::chrono::nanoseconds(max);
  Rep span = static_cast<Rep>(minutes * per_minute);
  if (from.count() > max - span) return std::chrono::nanoseconds(max);
  return from + std::chrono::nanoseconds(span);
}

}  // namespace quorvil
