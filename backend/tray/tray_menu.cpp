#include "tray/tray_menu.hpp"

namespace quorvil::tray {

namespace {

TrayMenuEntry check(std::string id, std::string text, bool checked) {
  return {TrayMenuEntry::Kind::check, std::move(id), std::move(text), "", checked, true};
}

TrayMenuEntry entry(std::string id, std::string text, std::string accelerator = "") {
  return {TrayMenuEntry::Kind::normal, std::move(id), std::move(text), std::move(accelerator), false, true};
}

TrayMenuEntry separator() { return {TrayMenuEntry::Kind::separator, "", "", "", false, true}; }

void rebuild(TrayApplication& app) { app.set_tray_menu(kTrayId, build_tray_menu(app)); }

}  // namespace

TrayMenu build_tray_menu(const TrayApplication& app) {
  TrayMenu menu;
  menu.entries = {
      check("water", "💧 Water Reminder", app.water_enabled()),
      check("stand", "🧍 Stand Reminder", app.stand_enabled()),
      separator(),
      entry("snooze", "😴 Snooze Next Reminder"),
      separator(),
      entry("settings", "⚙️ Settings...", "CmdOrCtrl+,"),
      separator(),
      entry("quit", "Quit Quorvil", "CmdOrCtrl+Q"),
  };
  return menu;
}

void handle_tray_menu_event(TrayApplication& app, std::string_view id) {
  if (id == "water") {
    app.flip_water_enabled();
    rebuild(app);
  } else if (id == "stand") {
    app.flip_stand_enabled();
    rebuild(app);
  } else if (id == "snooze") {
    app.spawn_snooze_next();
    app.write_line("Snooze clicked - next reminder will be snoozed");
  } else if (id == "settings") {
    app.open_settings_window();
  } else if (id == "quit") {
    app.stop_engine();
    app.exit(0);
  }
}

}  // namespace quorvil::tray
