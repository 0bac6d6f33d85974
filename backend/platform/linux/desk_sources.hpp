#pragma once

// The Linux desktop's sources for DeskWatch, each over what a desktop
// commonly offers:
// - away: GNOME's idle monitor (org.gnome.Mutter.IdleMonitor: an idle watch
//   and a user-active watch, both signals); the screen saver
//   (org.freedesktop.ScreenSaver: GetActive and ActiveChanged, and where no
//   idle monitor runs, GetSessionIdleTime asked at most once a minute while
//   the watch runs); logind's LockedHint of this session (system bus).
// - dnd: GNOME's org.gnome.desktop.notifications show-banners setting (only
//   when that schema is installed); the notification server's Inhibited
//   property (KDE Plasma).
// - fullscreen: on X11, _NET_WM_STATE_FULLSCREEN of the window named by the
//   root window's _NET_ACTIVE_WINDOW, followed by PropertyNotify events on a
//   connection of its own. Under Wayland nothing tells it: no source.
//
// All of them answer on the thread whose GLib main context was the
// thread-default one when they were made (the main thread in the app). A bus
// method call never blocks: calls are asynchronous and cancelled on stop. A
// service that is not there (no owner of its bus name, a method it does not
// have) makes the source missing; one that leaves while watched counts as
// "does not hold" until it comes back.

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/desk_watch.hpp"

namespace quorvil::linux_shell {

// The bus a source talks to: the user's session or system bus when empty, or
// a bus at this address (tests).
struct BusChoice {
  GBusType type = G_BUS_TYPE_SESSION;
  std::string address;
};

struct IdleTiming {
  // Idle this long counts as away.
  std::chrono::milliseconds threshold = std::chrono::minutes(5);
  // The shortest wait between two idle-time questions where only a question
  // can tell (the screen saver's GetSessionIdleTime).
  std::chrono::milliseconds fastest_poll = std::chrono::minutes(1);
};

// When to ask for the idle time next, having been told it is `idle`: as soon
// as the threshold could be reached, never sooner than `fastest_poll`.
std::chrono::milliseconds next_idle_poll(std::chrono::milliseconds idle, const IdleTiming& timing);

std::unique_ptr<DeskSource> make_mutter_idle_source(BusChoice bus, IdleTiming timing = {});
std::unique_ptr<DeskSource> make_screen_saver_active_source(BusChoice bus);
std::unique_ptr<DeskSource> make_screen_saver_idle_source(BusChoice bus, IdleTiming timing = {});
// `session_id` is the logind session to watch (XDG_SESSION_ID); empty asks
// logind for the session of this process.
std::unique_ptr<DeskSource> make_logind_lock_source(BusChoice bus, std::string session_id);
std::unique_ptr<DeskSource> make_notifications_inhibited_source(BusChoice bus);
// `schemas` null: the installed schemas.
std::unique_ptr<DeskSource> make_gnome_banners_source(GSettingsSchemaSource* schemas = nullptr);
// `display` is an X11 display name (":0").
std::unique_ptr<DeskSource> make_x11_fullscreen_source(std::string display);

// Every source this desktop may offer. `x11_display` empty: no X11 display
// (a Wayland session), so no full-screen source.
std::vector<std::unique_ptr<DeskSource>> make_desk_sources(const std::string& x11_display);

}  // namespace quorvil::linux_shell
