#include <time.h>

#include "reminder_engine/clocks.hpp"

namespace quorvil {

namespace {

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
    // localtime_r keeps the zone it read first; tzset reads TZ again and, when
    // TZ is unset, checks whether /etc/localtime has changed.
    tzset();
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    auto seconds = (static_cast<long long>(local.tm_hour) * 60 + local.tm_min) * 60 +
                   (local.tm_sec > 59 ? 59 : local.tm_sec);
    return std::chrono::seconds(seconds) + std::chrono::nanoseconds(ts.tv_nsec);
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
};

}  // namespace

std::shared_ptr<EngineClocks> make_system_clocks() {
  return std::make_shared<SystemClocks>();
}

}  // namespace quorvil
