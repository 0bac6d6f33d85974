#pragma once

// The settings window: the one visible window, hosting the interface page.
//
// It is made once and never destroyed: a close request hides it, so its page
// keeps running (and handling reminders) for the rest of the process.
// open_settings_window shows and focuses it, creating it when it is missing;
// showing never reloads the page.

#include "platform/window_shell.hpp"

namespace quorvil::settings_window {

inline constexpr const char* kLabel = "settings";

// The window's properties: "index.html", empty title, 1200 × 800 and never
// smaller, resizable, decorated, centred.
WindowSpec settings_window_spec(bool visible);

// Creates the window hidden (at start-up, so its page runs from launch).
// False when it could not be made.
bool create_settings_window(WindowShell& windows, bool visible);

// Shows and focuses the window, creating it visible when it does not exist.
// Failures are ignored.
void open_settings_window(WindowShell& windows);

}  // namespace quorvil::settings_window
