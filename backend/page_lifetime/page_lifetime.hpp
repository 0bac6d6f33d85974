#pragma once

// When the settings page exists: the decisions, without any toolkit.
//
// The page lives in a window host process. It is started when a window must be
// shown (or early, when the tray menu opens, so the usual click finds it warm)
// and released once its window has stayed hidden for the release delay. A host
// that was started but never shown counts as hidden from its start. The
// platform layer carries out what this answers and reports back what happened;
// it arms a timer for release_at() after every call and calls poll() when the
// timer fires.

#include <chrono>
#include <functional>
#include <optional>

namespace quorvil::page_lifetime {

using Clock = std::chrono::steady_clock;

// How long a hidden page is kept before its processes are released.
inline constexpr std::chrono::seconds kReleaseDelay{120};

enum class HostRequest {
  none,
  spawn_hidden,  // start a host whose window stays hidden
  spawn_shown,   // start a host and show its window at once
  show,          // show and focus the running host's window
  release,       // end the running host
};

// Whether a hidden page is ever released.
enum class Keep { while_looked_at, always };

class PageLifetime {
 public:
  using Now = std::function<Clock::time_point()>;

  PageLifetime(Now now, Clock::duration release_delay = kReleaseDelay, Keep keep = Keep::while_looked_at);

  // The user asks for the window.
  HostRequest open();
  // The page will probably be wanted soon (the tray menu is opening).
  HostRequest prewarm();
  // The host's window was shown or hidden (by the user, the page or the tray).
  void set_visible(bool visible);
  // The running host has gone (it was released, or it crashed).
  void host_exited();

  // When the running host is to be released, if it is.
  std::optional<Clock::time_point> release_at() const;
  // Answers release (and forgets the host) once release_at() has come.
  HostRequest poll();

  bool host_running() const { return host_running_; }
  bool visible() const { return visible_; }

 private:
  Now now_;
  Clock::duration release_delay_;
  Keep keep_;
  bool host_running_ = false;
  bool visible_ = false;
  Clock::time_point hidden_since_{};
};

}  // namespace quorvil::page_lifetime
