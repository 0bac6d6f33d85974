#pragma once

// The tray icon's menu as plain data, and what each of its entries does.
//
// build_tray_menu reads the two reminder flags and describes the eight
// entries; the platform layer turns the description into a native menu and
// reports activations back to handle_tray_menu_event by entry identifier.
// Nothing here touches a toolkit, so the menu and its handler are tested
// without a display.

#include <string>
#include <string_view>
#include <vector>

namespace quorvil::tray {

inline constexpr std::string_view kTrayId = "main-tray";

struct TrayMenuEntry {
  enum class Kind { check, normal, separator };

  Kind kind = Kind::normal;
  std::string id;
  std::string text;
  std::string accelerator;  // e.g. "CmdOrCtrl+Q"; empty for none
  bool checked = false;
  bool enabled = true;
};

struct TrayMenu {
  std::vector<TrayMenuEntry> entries;
};

// What the menu reads and drives: the engine's flags and operations, the
// tray itself, the settings window and the app's exit.
class TrayApplication {
 public:
  virtual ~TrayApplication() = default;

  virtual bool water_enabled() const = 0;
  virtual bool stand_enabled() const = 0;
  virtual void flip_water_enabled() = 0;
  virtual void flip_stand_enabled() = 0;
  // Starts snoozing both kinds on the async runtime; returns at once.
  virtual void spawn_snooze_next() = 0;
  virtual void stop_engine() = 0;

  // Replaces the menu of the tray icon `tray_id`; false when there is no such icon.
  virtual bool set_tray_menu(std::string_view tray_id, const TrayMenu& menu) = 0;
  virtual void open_settings_window() = 0;
  virtual void write_line(std::string_view line) = 0;
  virtual void exit(int status) = 0;
};

TrayMenu build_tray_menu(const TrayApplication& app);

// Acts on the activation of the entry `id`; identifiers of other menus are ignored.
void handle_tray_menu_event(TrayApplication& app, std::string_view id);

}  // namespace quorvil::tray
