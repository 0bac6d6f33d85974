/*
 * Creates the desk watch over this display's sources and lets the desk commands ask it which
 * sources exist. Every call into the watch, from a command or from the running switch, is posted
 * to the main thread and holds only a weak reference, so it does nothing once the watch is gone.
 */
#include "app/desk_watch_start.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <string>
#include <utility>

#include "commands/desk_commands.hpp"
#include "platform/linux/desk_sources.hpp"

namespace quorvil::app {

namespace {

// The X11 display the app runs on; empty under Wayland, where no window
// manager tells us about full-screen windows.
std::string x11_display() {
#ifdef GDK_WINDOWING_X11
  // Other GDK backends, or no default display, give the empty name.
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) return gdk_display_get_name(display);
#endif
  return {};
}

}  // namespace

std::shared_ptr<DeskWatch> start_desk_watch(bridge::Router& router, MainThread& main_thread,
                                            DeskWatch::Listener on_change) {
  auto watch = std::make_shared<DeskWatch>(linux_shell::make_desk_sources(x11_display()), std::move(on_change));
  std::weak_ptr<DeskWatch> weak = watch;
  // The router's handler owns nothing either: a request that runs after the watch is destroyed
  // ends without `done` being called.
  register_desk_commands(router, [weak, &main_thread](std::function<void(DeskSources)> done) {
    main_thread.post([weak, done = std::move(done)] {
      if (auto watch = weak.lock()) watch->find_sources(done);
    });
  });
  return watch;
}

void set_desk_watch_running(const std::shared_ptr<DeskWatch>& watch, MainThread& main_thread, bool running) {
  main_thread.post([weak = std::weak_ptr<DeskWatch>(watch), running] {
    if (auto watch = weak.lock()) watch->set_running(running);
  });
}

}  // namespace quorvil::app
