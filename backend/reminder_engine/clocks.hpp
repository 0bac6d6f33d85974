#pragma once

// The three clocks the reminder engine reads, behind one interface so tests and
// the engine simulator can step time instead of waiting for it.
//
// Instants are durations since an arbitrary origin of their own clock; only
// differences between instants of the same clock mean anything.

#include <chrono>
#include <cstdint>
#include <memory>

namespace quorvil {

// A local wall-clock time of day, to the minute.
struct TimeOfDay {
  unsigned hour = 0;    // 0-23
  unsigned minute = 0;  // 0-59

  unsigned minute_of_day() const { return hour * 60 + minute; }
};

class EngineClocks {
 public:
  virtual ~EngineClocks() = default;

  // The clock the task runtime's timers run on. It stops while the system is
  // suspended (CLOCK_MONOTONIC on Linux). Snooze deadlines live on it.
  virtual std::chrono::nanoseconds monotonic_now() const = 0;

  // A clock that keeps counting while the system is suspended (CLOCK_BOOTTIME
  // on Linux), so a sleeping laptop shows as a gap. The sleep detector measures on it.
  virtual std::chrono::nanoseconds suspend_aware_now() const = 0;

  // The local wall-clock time of day, which quiet hours are judged against.
  virtual TimeOfDay local_time_of_day() const = 0;

  // The same to the nanosecond, as time since local midnight (below one day).
  // Used to tell at what local time a future instant falls.
  virtual std::chrono::nanoseconds local_time_since_midnight() const {
    return std::chrono::minutes(local_time_of_day().minute_of_day());
  }

  // The local day of the week: 0 for Monday to 6 for Sunday.
  virtual unsigned local_weekday() const = 0;

  // The wall clock as time since 1970-01-01 00:00 UTC. It jumps when the
  // system's time is set and counts through a suspend; a pause's end lives on
  // it, so the end holds across a restart.
  virtual std::chrono::milliseconds wall_clock_now() const = 0;

  // The wall-clock instant, after now, at which the local clock next reads
  // `minute_of_day` (0-1439): today when that is still ahead, else tomorrow.
  // Local days are counted, not 24-hour steps, so a change to or from summer
  // time in between moves the instant with it. This default has no time zone
  // rules: local time runs in step with the wall clock.
  std::chrono::milliseconds next_local_time(unsigned minute_of_day) const {
    return next_local_time_from(wall_clock_now(), minute_of_day);
  }

  // The same, after the wall-clock instant `after` instead of now.
  virtual std::chrono::milliseconds next_local_time_from(std::chrono::milliseconds after,
                                                         unsigned minute_of_day) const {
    using std::chrono::milliseconds;
    constexpr std::int64_t kDayMs = 86'400'000;
    auto since_midnight = std::chrono::duration_cast<milliseconds>(local_time_since_midnight_at(after));
    auto ahead = ((minute_of_day % 1440 * 60'000LL - since_midnight.count()) % kDayMs + kDayMs) % kDayMs;
    return after + milliseconds(ahead == 0 ? kDayMs : ahead);
  }

  // The local time of day at wall-clock instant `wall`, as time since that
  // day's local midnight (below one day), by the same rules.
  virtual std::chrono::nanoseconds local_time_since_midnight_at(std::chrono::milliseconds wall) const {
    constexpr std::int64_t kDayNs = 86'400'000'000'000;
    auto ahead = std::chrono::nanoseconds((wall - wall_clock_now()) % std::chrono::days(1));
    return std::chrono::nanoseconds(((local_time_since_midnight() + ahead).count() % kDayNs + kDayNs) % kDayNs);
  }
};

// The same two answers by the C library's local time (TZ, /etc/localtime) for
// a given wall-clock instant `now`; the system clocks use them.
std::chrono::milliseconds next_local_time_after(std::chrono::milliseconds now, unsigned minute_of_day);
std::chrono::nanoseconds local_time_since_midnight_at_wall(std::chrono::milliseconds wall);

// The machine's real clocks: steady_clock (the timers' clock of AsioTaskRuntime),
// CLOCK_BOOTTIME and the local time zone. The time zone is looked up afresh at
// every reading (TZ and /etc/localtime), so a change of zone applies at once.
std::shared_ptr<EngineClocks> make_system_clocks();

}  // namespace quorvil
