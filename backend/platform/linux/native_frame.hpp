#pragma once

// The app's top-level GTK windows before any web content is in them: one
// place that turns a WindowSpec into a window, paints it in the page's
// background colour and gives it the app's icon, used for the settings
// window in the window host and for the stand-in frame the tray process
// shows while that host is still starting.

#include <gtk/gtk.h>

#include <string>

#include "platform/app_config.hpp"
#include "platform/window_shell.hpp"

namespace quorvil::linux_shell {

// Names the process to the display, once the toolkit is up and before any
// window is made. An X11 window manager finds the app's desktop entry through
// the window class, and `program_name` keeps it as it has always been there. A
// Wayland compositor finds the entry (and with it the icon and name shown for
// the window, since it ignores a window's own icon) through the window's app
// id, which the toolkit takes from the program name; there the program name
// is `desktop_id`, the entry's file name without ".desktop".
void set_program_name(const std::string& program_name, const std::string& desktop_id);

// Whether the toolkit talks to a Wayland compositor.
bool on_wayland();

// A pixbuf of `icon` (a new reference), or null when the icon is empty or malformed.
GdkPixbuf* icon_pixbuf(const RgbaIcon* icon);

// "#rrggbb" of a parsed colour.
std::string hex_colour(const GdkRGBA& rgba);

// A hidden top-level window shaped by `spec` (title, size, minimum size,
// resizability, decoration, centring, role) with `icon` if there is one.
// Centring and the role are X11 notions; on Wayland the compositor places
// the window.
GtkWidget* new_app_window(const WindowSpec& spec, GdkPixbuf* icon);

// Paints the window's own background in `color` ("#rrggbb"); anything else
// leaves the toolkit's. Answers whether the colour was taken.
bool paint_window_background(GtkWidget* window, const std::string& color);

// A native window in the page's background colour, shown at once by the tray
// process on X11 when the settings window is asked for and its host is not ready,
// so a click is answered within a frame while the host process, the web
// engine and the page start. It cannot be closed itself (it lasts until the
// real window is on screen); destroying the object takes it away.
class StandInFrame {
 public:
  StandInFrame(const WindowSpec& spec, const RgbaIcon* icon, const std::string& background);
  ~StandInFrame();
  StandInFrame(const StandInFrame&) = delete;
  StandInFrame& operator=(const StandInFrame&) = delete;

 private:
  GtkWidget* window_ = nullptr;
};

}  // namespace quorvil::linux_shell
