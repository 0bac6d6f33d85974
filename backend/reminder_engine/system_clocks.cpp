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
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return TimeOfDay{static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min)};
  }
};

}  // namespace

std::shared_ptr<EngineClocks> make_system_clocks() {
  return std::make_shared<SystemClocks>();
}

}  // namespace quorvil
