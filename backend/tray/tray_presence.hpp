#pragma once

// Whether the desktop can show the tray icon, and what the app does about it.
//
// A StatusNotifierItem is only seen where a host (a panel's tray area) is
// registered; stock GNOME has none, and there the icon is unreachable. The
// platform layer reports the host's presence as it changes (host_changed) and
// says when the start-up wait is over (start_up_wait_over). If no host has
// been seen by then, the settings window is shown once in the run, so the user
// can find the app; a host that comes later changes nothing but the status.
//
// Pages read the status with the command "get_tray_status" ({"host": bool})
// and hear every change as the event "tray:status" with the same payload.
// Until the platform has answered, the host is taken to be there, so no page
// flashes a notice while the question is still on the bus.
//
// Main thread only, except host(), which any thread may call.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/router.hpp"
#include "platform/event_sink.hpp"

namespace quorvil::tray {

inline constexpr std::string_view kTrayStatusCommand = "get_tray_status";
inline constexpr std::string_view kTrayStatusEvent = "tray:status";
// How long start-up waits for a host before showing the window: at login the
// panel may come up a moment after the app.
inline constexpr std::chrono::milliseconds kHostWait{3000};
inline constexpr std::string_view kNoHostLine = "No tray host found: showing the settings window";

class TrayPresence {
 public:
  struct Parts {
    EventSink* pages = nullptr;                        // receives "tray:status"
    std::function<void()> show_settings_window;        // shows (or raises) the settings window
    std::function<void(std::string_view)> write_line;  // one diagnostic line on standard output
  };

  explicit TrayPresence(Parts parts);

  // The host registered (true) or gone (false), from the platform's watch.
  void host_changed(bool present);
  // The start-up wait has run out: without a host, the window is shown now.
  void start_up_wait_over();

  // What get_tray_status answers.
  bool host() const { return reported_.load(); }
  // Whether the start-up question has been settled (a host seen, or the wait over).
  bool settled() const { return settled_; }

  // Adds "get_tray_status" to `router`.
  void register_with(bridge::Router& router);

 private:
  enum class Known { not_yet, present, absent };

  void report(bool host);

  Parts parts_;
  Known known_ = Known::not_yet;
  bool settled_ = false;
  std::atomic<bool> reported_{true};
};

}  // namespace quorvil::tray
