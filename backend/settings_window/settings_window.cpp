/*
 * Builds the settings window's spec and opens that window through WindowShell; a close request
 * becomes a hide, so the window is created once and later opens only show and focus it.
 */
#include "settings_window/settings_window.hpp"

namespace quorvil::settings_window {

WindowSpec settings_window_spec(bool visible) {
  WindowSpec spec;
  spec.label = kLabel;
  spec.page = "index.html";
  spec.title = "";
  spec.width = 1200;
  spec.height = 800;
  spec.min_width = 1200;
  spec.min_height = 800;
  spec.resizable = true;
  spec.decorated = true;
  spec.centered = true;
  spec.visible = visible;
  return spec;
}

bool create_settings_window(WindowShell& windows, bool visible) {
  if (!windows.create(settings_window_spec(visible))) return false;
  // Returning prevent after hiding keeps the window and its page alive; the lambda holds `windows`
  // by reference, so the shell must outlive the window.
  windows.on_close_requested(kLabel, [&windows](const std::string& label) {
    windows.hide(label);
    return CloseDecision::prevent;
  });
  if (visible) windows.set_focus(kLabel);
  return true;
}

void open_settings_window(WindowShell& windows) {
  if (windows.exists(kLabel)) {
    windows.show(kLabel);
    windows.set_focus(kLabel);
    return;
  }
  create_settings_window(windows, true);
}

}  // namespace quorvil::settings_window
