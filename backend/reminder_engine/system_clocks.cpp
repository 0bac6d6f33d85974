#include <time.h>

#include "reminder_engine/clocks.hpp"

namespace quorvil {

namespace {

// The local time of day of second `at`, whole seconds since local midnight.
std::chrono::seconds since_local_midnight(time_t at) {
  // localtime_r keeps the zone it read first; tzset reads TZ again and, when
  // TZ is unset, checks whether /etc/localtime has changed.
  tzset();
  tm local{};
  if (!localtime_r(&at, &local)) return {};  // beyond the years a tm holds
  return std::chrono::seconds((static_cast<long long>(local.tm_hour) * 60 + local.tm_min) * 60 +
                              (local.tm_sec > 59 ? 59 : local.tm_sec));
}

class SystemClocks final : public EngineClocks {
 public:
  std::chrono::nanoseconds monotonic_now() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }

  std::chrono::nanoseconds suspend_aware_now() const override {
    timespec ts{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }

  TimeOfDay local_time_of_day() const override {
    auto since_midnight = local_time_since_midnight();
    auto minutes = std::chrono::duration_cast<std::chrono::minutes>(since_midnight).count();
    return TimeOfDay{static_cast<unsigned>(minutes / 60), static_cast<unsigned>(minutes % 60)};
  }

  std::chrono::nanoseconds local_time_since_midnight() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return since_local_midnight(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }

  unsigned local_weekday() const override {
    time_t seconds = time(nullptr);
    tzset();
    tm local{};
    localtime_r(&seconds, &local);
    return static_cast<unsigned>((local.tm_wday + 6) % 7);
  }

  std::chrono::milliseconds wall_clock_now() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) +
           std::chrono::milliseconds(ts.tv_nsec / 1'000'000);
  }

  std::chrono::milliseconds next_local_time_from(std::chrono::milliseconds after,
                                                 unsigned minute_of_day) const override {
    return next_local_time_after(after, minute_of_day);
  }

  std::chrono::nanoseconds local_time_since_midnight_at(std::chrono::milliseconds wall) const override {
    return local_time_since_midnight_at_wall(wall);
  }
};

}  // namespace

std::chrono::milliseconds next_local_time_after(std::chrono::milliseconds now, unsigned minute_of_day) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  tzset();
  time_t now_s = std::chrono::floor<seconds>(now).count();
  tm day{};
  if (!localtime_r(&now_s, &day)) return now + std::chrono::days(1);
  // mktime reads the date and time as local and finds the zone's offset for
  // them itself (tm_isdst -1); a day past the month's end rolls over.
  for (int days = 0; days <= 2; ++days) {
    tm wanted = day;
    wanted.tm_mday += days;
    wanted.tm_hour = static_cast<int>(minute_of_day % 1440 / 60);
    wanted.tm_min = static_cast<int>(minute_of_day % 60);
    wanted.tm_sec = 0;
    wanted.tm_isdst = -1;
    time_t at = mktime(&wanted);
    if (at != static_cast<time_t>(-1) && milliseconds(seconds(at)) > now) return seconds(at);
  }
  return now + std::chrono::days(1);  // a zone mktime cannot work with
}

std::chrono::nanoseconds local_time_since_midnight_at_wall(std::chrono::milliseconds wall) {
  auto whole = std::chrono::floor<std::chrono::seconds>(wall);
  return since_local_midnight(static_cast<time_t>(whole.count())) + (wall - whole);
}

std::shared_ptr<EngineClocks> make_system_clocks() {
  return std::make_shared<SystemClocks>();
}

}  // namespace quorvil
