#pragma once

// The settings window: the one visible window, hosting the interface page.
//
// It is made once per window host and never destroyed there: a close request
// hides it, so its page keeps its state while the host runs.
// open_settings_window shows and focuses it, creating it when it is missing;
// showing never reloads the page.

#include "platform/window_shell.hpp"

namespace quorvil::settings_window {

inline constexpr const char* kLabel = "settings";

// The window's properties: "index.html", empty title, 1200 × 800 and never
// smaller, resizable, decorated, centred.
WindowSpec settings_window_spec(bool visible);

// Creates the window, shown or hidden, in the colour `background` ("#rrggbb",
// or empty for the toolkit's) until its page paints. False when it could not
// be made.
bool create_settings_window(WindowShell& windows, bool visible, const std::string& background = {});

// Shows and focuses the window, creating it visible when it does not exist.
// Failures are ignored.
void open_settings_window(WindowShell& windows);

}  // namespace quorvil::settings_window
