// The time-of-day text of quiet hours: anything that reads as a time is a
// minute of the day that prints back to the same time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reminder_engine/time_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto minute = quorvil::parse_time_of_day(text);
  if (!minute) return 0;
  if (*minute >= 24 * 60) std::abort();
  if (text.size() < 3 || text.size() > 5) std::abort();
  char canonical[8];
  std::snprintf(canonical, sizeof canonical, "%02u:%02u", static_cast<unsigned>(*minute / 60),
                static_cast<unsigned>(*minute % 60));
  if (quorvil::parse_time_of_day(canonical) != minute) std::abort();
  // The quiet-hours rule answers for any pair of bounds.
  quorvil::is_quiet_minute(*minute, (*minute * 7) % 1440, (*minute * 13) % 1440);
  return 0;
}
