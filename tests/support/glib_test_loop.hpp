#pragma once

// Helpers for tests that talk D-Bus through GLib's default main context: a
// dbus-daemon of the test's own, and running the main context until
// something happened (or for a moment, to see that nothing more does).

#include <gio/gio.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace quorvil::testing_support {

// A dbus-daemon of the test's own, ended by its process id. address() is
// empty when it could not be started.
class PrivateBus {
 public:
  PrivateBus() {
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[512];
    if (fgets(line, sizeof line, out)) address_ = trim(line);
    if (fgets(line, sizeof line, out)) pid_ = std::stoi(trim(line));
    pclose(out);
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  static std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  std::string address_;
  pid_t pid_ = 0;
};

// Runs the default main context until `done`, for at most five seconds.
inline bool pump_until(const std::function<bool()>& done) {
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Lets pending main-context work run for a moment (to see that nothing more arrives).
inline void settle() {
  gint64 until = g_get_monotonic_time() + 200 * 1000;
  while (g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

}  // namespace quorvil::testing_support
