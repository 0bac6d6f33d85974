#pragma once

// The opener's launcher on a freedesktop desktop, through GIO: addresses go
// to the default handler (g_app_info_launch_default_for_uri), the
// notification settings to GNOME's or KDE's settings program run with an
// argument vector, and revealing a file to the FileManager1 D-Bus interface,
// or else the default handler of its folder. Nothing runs through a shell.
// Call on the main thread.

#include <memory>

#include "services/opener_service.hpp"

namespace quorvil::services {

std::shared_ptr<DesktopLauncher> make_desktop_launcher();

}  // namespace quorvil::services
