#pragma once

// The tray process's side of the settings page on Linux: starts the window
// host process when the page is wanted, talks to it over a socket pair, and
// ends it when the page lifetime says so. The tray process itself never starts
// the web engine; the host (this executable again, with kWindowHostArgument
// and the socket as file descriptor 3) owns the window and its web view.
//
// Calls of the page are routed here, under the window label this side
// recorded for the host. When a host exits, released or crashed, its
// listeners are forgotten and its waiting window operations rejected. While
// a host asked to show its window has not made it yet, this process shows a
// stand-in frame of the same shape and colour, so a click is answered at once
// (on X11, where both windows are centred; not on Wayland).
//
// A spare host waits while no page runs: started ahead of need, it has
// opened the display and brought up the toolkit, but has not started the
// web engine (so it holds no page, no web process and no timer). The next
// host wanted is the spare, started from there; a new spare follows once the
// page's host has gone. A spare that dies unused is not replaced until a
// host has shown a window again, so a host that cannot start is not
// restarted over and over; one that dies while the page is being started in
// it is replaced once by a host started for that page.
// Main thread only.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/event_hub.hpp"
#include "bridge/router.hpp"
#include "page_lifetime/page_lifetime.hpp"
#include "page_lifetime/window_host_link.hpp"
#include "platform/app_config.hpp"
#include "platform/main_thread.hpp"
#include "platform/window_shell.hpp"

namespace quorvil::linux_shell {

class SocketLink;
class StandInFrame;

// The internal argument that makes the executable a window host.
inline constexpr const char* kWindowHostArgument = "--quorvil-window-host";
// The socket's file descriptor in the window host.
inline constexpr int kWindowHostFd = 3;

// The frame's colour before any page has painted: the default (light) theme's background.
inline constexpr const char* kDefaultBackground = "#f1f5f9";

struct PageHostOptions {
  std::string window_label = "settings";
  // Remembers the page's background colour for the next window's frame.
  std::filesystem::path background_file;
  // The settings window's shape and icon, for the stand-in frame.
  WindowSpec frame;
  const RgbaIcon* icon = nullptr;
  std::chrono::steady_clock::duration release_delay = page_lifetime::kReleaseDelay;
  page_lifetime::Keep keep = page_lifetime::Keep::while_looked_at;
  // How long after keep_spare() (and after a host has gone) the spare starts:
  // not at once, so that it does not slow the tray's own start.
  std::chrono::milliseconds spare_delay{1500};
};

class PageHost {
 public:
  PageHost(const bridge::Router& router, bridge::EventHub& events, MainThread& main_thread, PageHostOptions options);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Shows and focuses the window, starting the host if it is not running.
  void open();
  // Starts the host with its window hidden, if it is not running.
  void prewarm();
  // From now on a spare host waits whenever no page runs.
  void keep_spare();
  // A "plugin:window|…" call of the page, carried out by the host.
  void window_operation(bridge::Invocation call);
  // Whether a host (and so a page) is running.
  bool page_running() const { return host_ != nullptr; }

  // Ends the host and waits a few seconds for it (and any released host
  // still exiting) to go; one that does not is killed.
  void shut_down();

 private:
  struct Host;

  void apply(page_lifetime::HostRequest request);
  void spawn(bool visible);
  // A new host process and its link, not yet started.
  std::unique_ptr<Host> launch();
  void schedule_spare();
  void spare_gone();
  // Closes the spare's link and forgets the spare.
  void drop_spare();
  void show_stand_in();
  // Lets the host go after a short grace; let_go ends a retiring host at once.
  void release();
  void let_go(std::uint64_t generation, bool from_timer);
  void host_gone(std::uint64_t generation);
  void child_exited(pid_t pid);
  void rearm_timer();
  // The colour remembered from the last page, if any.
  std::optional<std::string> remembered_background() const;
  // The remembered colour, else kDefaultBackground.
  std::string background() const;
  void remember_background(const std::string& color);

  const bridge::Router& router_;
  bridge::EventHub& events_;
  MainThread& main_thread_;
  PageHostOptions options_;
  page_lifetime::PageLifetime lifetime_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<Host> spare_;
  bool spare_wanted_ = false;
  // A spare died unused; none is started again until a host shows a window.
  bool spare_failed_ = false;
  unsigned spare_timer_ = 0;
  std::vector<std::unique_ptr<Host>> retiring_;
  std::unique_ptr<StandInFrame> stand_in_;
  std::uint64_t next_generation_ = 1;
  std::map<pid_t, unsigned> children_;  // child watch source by pid
  unsigned timer_ = 0;
};

}  // namespace quorvil::linux_shell
