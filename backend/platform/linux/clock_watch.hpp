#pragma once

// Tells the app when the local time may have jumped: the system clock was set
// (by hand or by a time server's first answer) or the time zone was changed.
// The first is the kernel's word (a CLOCK_REALTIME timerfd armed with
// TFD_TIMER_CANCEL_ON_SET, which is cancelled by any clock set and otherwise
// never fires); the second is an inotify watch on the folder of
// /etc/localtime, for the entries "localtime" and "timezone". Neither wakes
// the process for anything else.
//
// `on_changed` runs on the thread whose GLib main context was the
// thread-default one at construction (the main thread in the app).

#include <filesystem>
#include <functional>
#include <memory>

namespace quorvil::linux_shell {

class ClockWatch {
 public:
  // Watches the system clock and /etc.
  explicit ClockWatch(std::function<void()> on_changed);
  // Watches the system clock and `zone_folder` instead of /etc (for tests).
  ClockWatch(std::function<void()> on_changed, const std::filesystem::path& zone_folder);
  ~ClockWatch();

  ClockWatch(const ClockWatch&) = delete;
  ClockWatch& operator=(const ClockWatch&) = delete;

  // Whether each of the two watches could be set up.
  bool watches_clock() const;
  bool watches_zone() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvil::linux_shell
