#pragma once

// The desk watch of this desktop: its sources (the X11 full-screen one only
// when the app runs on an X11 display), get_desk_sources answered from it,
// and `on_change` told the combined conditions on the main thread. The watch
// comes back stopped; set_running(true) on the main thread while smart
// pausing is on. Call on the main thread, after GTK is initialised.

#include <memory>

#include "bridge/router.hpp"
#include "platform/desk_watch.hpp"
#include "platform/main_thread.hpp"

namespace quorvil::app {

std::shared_ptr<DeskWatch> start_desk_watch(bridge::Router& router, MainThread& main_thread,
                                            DeskWatch::Listener on_change);

// Runs or stops the watch from any thread (say, when the smart pausing switch
// changes); the change happens on the main thread.
void set_desk_watch_running(const std::shared_ptr<DeskWatch>& watch, MainThread& main_thread, bool running);

}  // namespace quorvil::app
