#include "platform/linux/native_frame.hpp"

#include <gdk/gdkwayland.h>

namespace quorvil::linux_shell {

bool on_wayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

void set_program_name(const std::string& program_name, const std::string& desktop_id) {
  g_set_prgname(on_wayland() && !desktop_id.empty() ? desktop_id.c_str() : program_name.c_str());
  // The class part of WM_CLASS on X11, by which a dock finds the windows'
  // desktop entry (its StartupWMClass); otherwise it comes from the
  // executable's name as it was when the display opened.
  gdk_set_program_class(program_name.c_str());
}

GdkPixbuf* icon_pixbuf(const RgbaIcon* icon) {
  if (!icon || icon->width <= 0 || icon->height <= 0 ||
      icon->rgba.size() != static_cast<std::size_t>(icon->width) * icon->height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height, icon->width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

std::string hex_colour(const GdkRGBA& rgba) {
  char text[8];
  auto channel = [](double v) { return static_cast<unsigned>(v * 255.0 + 0.5) & 0xffu; };
  g_snprintf(text, sizeof text, "#%02x%02x%02x", channel(rgba.red), channel(rgba.green), channel(rgba.blue));
  return text;
}

GtkWidget* new_app_window(const WindowSpec& spec, GdkPixbuf* icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorated);
  if (!on_wayland()) {
    // Centring asks where the pointer is, which a Wayland client cannot know
    // (nor place its window); the role is a property of X11 windows.
    if (spec.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_role(window, spec.label.c_str());
  }
  if (icon) gtk_window_set_icon(window, icon);
  return widget;
}

bool paint_window_background(GtkWidget* window, const std::string& color) {
  GdkRGBA rgba;
  if (color.empty() || !gdk_rgba_parse(&rgba, color.c_str())) return false;
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + hex_colour(rgba) + "; }";
  bool loaded = gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  if (loaded) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
  return loaded;
}

StandInFrame::StandInFrame(const WindowSpec& spec, const RgbaIcon* icon, const std::string& background) {
  GdkPixbuf* pixbuf = icon_pixbuf(icon);
  window_ = new_app_window(spec, pixbuf);
  if (pixbuf) g_object_unref(pixbuf);
  // The real window's smallest size is its web view's; here the frame's own.
  gtk_widget_set_size_request(window_, spec.min_width > 0 ? spec.min_width : -1,
                              spec.min_height > 0 ? spec.min_height : -1);
  paint_window_background(window_, background);
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
  gtk_widget_show(window_);
}

StandInFrame::~StandInFrame() { gtk_widget_destroy(window_); }

}  // namespace quorvil::linux_shell
