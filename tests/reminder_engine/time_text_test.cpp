/*
 * Checks the pure time helpers. They parse "H:M" text into minutes since midnight, test a minute
 * against a half-open quiet period, write a duration as seconds with a trimmed fraction, and clamp
 * minute arithmetic at the largest value of its type instead of wrapping.
 */
#include "reminder_engine/time_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace quorvil {
namespace {

using namespace std::chrono_literals;

// One or two digits are allowed on each side, with hours from 0 to 23 and minutes from 0 to 59.
// "7:05" and "07:5" both give 7 × 60 + 5 = 425.
TEST(ParseTimeOfDay, AcceptsOneOrTwoDigitsInRange) {
  struct Case {
    const char* text;
    std::uint64_t minute;
  };
  for (auto [text, minute] :
       {Case{"23:30", 1410}, Case{"00:00", 0}, Case{"0:0", 0}, Case{"7:05", 425}, Case{"07:5", 425},
        Case{"23:59", 1439}, Case{"21:30", 1290}}) {
    EXPECT_EQ(parse_time_of_day(text), std::optional<std::uint64_t>(minute)) << text;
  }
}

// Out-of-range values, extra fields, suffixes, signs, spaces, other separators, letters and
// three-digit parts are all refused with nullopt.
TEST(ParseTimeOfDay, RejectsAnythingElse) {
  for (const char* text :
       {"24:00", "12:60", "22:00:00", "10 pm", "9pm", "", ":", "12:", ":30", "123:00", "12:345",
        " 12:00", "12:00 ", "12-00", "+1:00", "-1:00", "12:0a", "ab:cd"}) {
    EXPECT_EQ(parse_time_of_day(text), std::nullopt) << '"' << text << '"';
  }
}

// A start after the end wraps over midnight: the minute is quiet from the start to midnight and
// from midnight up to, but not including, the end.
TEST(QuietMinute, FollowsTheHalfOpenPeriodAndWrapsOverMidnight) {
  struct Case {
    std::uint64_t start, end, minute;
    bool quiet;
  };
  constexpr std::uint64_t h = 60;
  for (auto c : {
           // 22:00-07:00 wraps over midnight.
           Case{22 * h, 7 * h, 21 * h + 59, false},
           Case{22 * h, 7 * h, 22 * h, true},
           Case{22 * h, 7 * h, 0, true},
           Case{22 * h, 7 * h, 6 * h + 59, true},
           Case{22 * h, 7 * h, 7 * h, false},
           // 09:00-17:00 does not wrap.
           Case{9 * h, 17 * h, 8 * h + 59, false},
           Case{9 * h, 17 * h, 9 * h, true},
           Case{9 * h, 17 * h, 16 * h + 59, true},
           Case{9 * h, 17 * h, 17 * h, false},
           // Equal bounds are never quiet.
           Case{12 * h, 12 * h, 12 * h, false},
           Case{12 * h, 12 * h, 0, false},
           Case{0, 0, 0, false},
       }) {
    EXPECT_EQ(is_quiet_minute(c.start, c.end, c.minute), c.quiet)
        << c.start << "-" << c.end << " at " << c.minute;
  }
}

// Whole seconds carry no decimal point. Otherwise the nanosecond fraction is written without its
// trailing zeros, as ".25", ".1" or nine digits for 1 ns.
TEST(FormatSeconds, WritesWholeSecondsAndATrimmedFraction) {
  EXPECT_EQ(format_seconds(1801s), "1801s");
  EXPECT_EQ(format_seconds(1800s + 250ms), "1800.25s");
  EXPECT_EQ(format_seconds(1800s + 1ns), "1800.000000001s");
  EXPECT_EQ(format_seconds(7200s + 100ms), "7200.1s");
  EXPECT_EQ(format_seconds(0s), "0s");
}

// The conversion to seconds multiplies by 60 and clamps to the uint64 maximum once minutes exceed
// max/60. Adding minutes to a nanosecond duration clamps to nanoseconds::max.
TEST(Saturation, HoldsAtTheLargestValueInsteadOfWrapping) {
  constexpr auto max_u64 = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(saturating_minutes_to_seconds(30), 1800u);
  EXPECT_EQ(saturating_minutes_to_seconds(max_u64 / 60), (max_u64 / 60) * 60);
  EXPECT_EQ(saturating_minutes_to_seconds(max_u64 / 60 + 1), max_u64);
  EXPECT_EQ(saturating_minutes_to_seconds(max_u64), max_u64);

  const auto max_ns = std::chrono::nanoseconds::max();
  EXPECT_EQ(saturating_add_minutes(10s, 5), 310s);
  EXPECT_EQ(saturating_add_minutes(10s, max_u64), max_ns);
  EXPECT_EQ(saturating_add_minutes(10s, 153'722'868), max_ns);  // the span alone is above 2^63 ns
  // 153,722,867 minutes is about 16.85 s short of the nanosecond maximum. From 0 s the result fits
  // exactly, while from 20 s it saturates.
  EXPECT_EQ(saturating_add_minutes(0s, 153'722'867), 153'722'867min);
  EXPECT_EQ(saturating_add_minutes(20s, 153'722'867), max_ns);  // the sum is above 2^63 ns
  EXPECT_EQ(saturating_add_minutes(max_ns - 1s, 1), max_ns);
}

}  // namespace
}  // namespace quorvil
