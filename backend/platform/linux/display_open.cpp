/*
 * Opens the display with gtk_init_check, switching GDK's OpenGL off only for that call.
 */
#include "platform/linux/display_open.hpp"

#include <gtk/gtk.h>

namespace quorvil::linux_shell {

bool open_display(bool without_gl) {
  if (!without_gl || g_getenv("GDK_GL")) return gtk_init_check(nullptr, nullptr);
  g_setenv("GDK_GL", "disable", TRUE);
  const bool opened = gtk_init_check(nullptr, nullptr);
  // Unset whether or not opening succeeded, so the setting never outlives the call.
  g_unsetenv("GDK_GL");
  return opened;
}

}  // namespace quorvil::linux_shell
