#pragma once

// Tells the app when the system resumes from a suspend, as logind announces
// it: org.freedesktop.login1.Manager's PrepareForSleep(false) on the system
// bus. Where there is no system bus (a container, a test machine) it does
// nothing, and the engine finds a suspend by the gap on its clocks alone.
//
// The bus is reached asynchronously; `on_resumed` runs on the thread whose
// GLib main context was the thread-default one at construction (the main
// thread in the app). No timer of any kind is involved.

#include <functional>
#include <memory>
#include <string>

namespace quorvil::linux_shell {

class SuspendWatch {
 public:
  // Watches the system bus.
  explicit SuspendWatch(std::function<void()> on_resumed);
  // Watches the bus at `bus_address` instead (for tests).
  SuspendWatch(std::function<void()> on_resumed, const std::string& bus_address);
  ~SuspendWatch();

  SuspendWatch(const SuspendWatch&) = delete;
  SuspendWatch& operator=(const SuspendWatch&) = delete;

  // Whether the watch has subscribed to the signal.
  bool subscribed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quorvil::linux_shell
