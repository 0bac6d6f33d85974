#pragma once

// Watches whether a StatusNotifierItem host is registered on the session bus:
// org.kde.StatusNotifierWatcher's IsStatusNotifierHostRegistered property. No
// watcher on the bus (or no session bus) means no host.
//
// Entirely signal-driven: the watcher's name appearing and vanishing, its
// StatusNotifierHostRegistered / StatusNotifierHostUnregistered /
// StatusNotifierItemRegistered signals and its PropertiesChanged each lead to
// one read of the property; nothing is polled. On X11 a system tray of the older XEmbed kind also
// counts as a host, since the indicator library then shows its icon there; it is looked for at each
// answer and when the wait is over. `on_change` gets every answer (repeats included) on the thread
// whose GLib main context was the thread-default one at construction (the
// main thread in the app). Besides, `on_wait_over` runs once, `wait` after
// construction, unless a host was reported before; a host that appears later
// is still reported through `on_change`.

#include <chrono>
#include <functional>
#include <memory>

namespace quorvil::linux_shell {

class TrayHostWatch {
 public:
  TrayHostWatch(std::function<void(bool host)> on_change, std::chrono::milliseconds wait,
                std::function<void()> on_wait_over);
  ~TrayHostWatch();

  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvil::linux_shell
