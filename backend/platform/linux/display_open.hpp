#pragma once

// Opening the display for processes that never draw with OpenGL.
//
// On X11, GDK picks its GL-capable visuals while it opens the display, which
// loads the whole GL driver stack (with Mesa's software driver that is
// libLLVM): about 20 MB of memory and a few hundred milliseconds of start-up
// in a process that only shows a tray icon and plain GTK windows. GDK_GL
// =disable skips that. It is set only around the display's opening, so the
// programs this process starts (the web engine's processes, a browser for a
// link) see the environment the user gave it; a GDK_GL the user set wins.

namespace quorvil::linux_shell {

// gtk_init_check with GDK's OpenGL support off when `without_gl`; false when
// no display can be opened.
bool open_display(bool without_gl);

}  // namespace quorvil::linux_shell
