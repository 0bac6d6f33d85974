#pragma once

// The opener ("plugin:opener|open_url", "reveal_item_in_dir"): opens an
// address with the desktop's default handler, never through a shell.
//
// Only these addresses pass: "http://…", "https://…", "mailto:…", "tel:…" and
// the one system-settings address for the notification settings, which opens
// the desktop's own notification settings (GNOME's or KDE's). Anything else is
// rejected before anything runs. The launching itself is the platform layer's
// DesktopLauncher, called on the main thread.
//
// Shell engineer: inject opener_link_script() at document start into every
// page of the app; it sends clicks on external links to "open_url".

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.hpp"
#include "platform/service_context.hpp"

namespace quorvil::services {

inline constexpr std::string_view kNotificationSettingsAddress =
    "x-apple.systempreferences:com.apple.preference.notifications";

enum class AddressKind {
  link,                   // http, https, mailto, tel: handed to the default handler
  notification_settings,  // opens the desktop's notification settings
  not_allowed,
};

AddressKind classify_address(std::string_view address);

// The page script: a primary click (no Meta or Alt key) on a link with
// target="_blank", or a click on any link with Control or Shift held, for an
// http, https, mailto or tel address, is cancelled and the address goes to
// "plugin:opener|open_url" instead.
const char* opener_link_script();

// The program that shows the desktop's notification settings: GNOME's
// control center or KDE's system settings, the desktop in use
// ($XDG_CURRENT_DESKTOP) first. `find_program` answers a program's full path
// on PATH, or nothing. Nothing when neither is installed.
std::optional<std::vector<std::string>> notification_settings_command(
    std::string_view current_desktop,
    const std::function<std::optional<std::string>(const std::string&)>& find_program);

// What the platform does for the opener. Each call answers through `done`
// (nothing on success, else the error text), exactly once, from any thread.
class DesktopLauncher {
 public:
  using Done = std::function<void(std::optional<std::string> error)>;
  virtual ~DesktopLauncher() = default;
  virtual void open_address(const std::string& address, Done done) = 0;
  virtual void open_notification_settings(Done done) = 0;
  virtual void reveal_items(const std::vector<std::filesystem::path>& paths, Done done) = 0;
};

void register_opener_service(ServiceContext& ctx, std::shared_ptr<DesktopLauncher> launcher);

// Registers the opener with this platform's launcher. Defined by the platform
// layer (quorvil_services_linux on Linux).
void register_opener_service(ServiceContext& ctx);

}  // namespace quorvil::services

// Start-up calls this from the app namespace.
namespace quorvil {
using services::register_opener_service;
}  // namespace quorvil
