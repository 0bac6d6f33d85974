#pragma once

// The tray icon on Linux: a StatusNotifierItem through Ayatana AppIndicator
// (which falls back to a plain status icon where no host is running). It draws
// a TrayMenu as a GTK menu, exported over D-Bus by the library, and reports
// each activated entry by its identifier. Main thread only.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/app_config.hpp"
#include "platform/main_thread.hpp"
#include "tray/tray_menu.hpp"

typedef struct _AppIndicator AppIndicator;

namespace quorvil::linux_shell {

class AppIndicatorTray {
 public:
  using Activated = std::function<void(const std::string& id)>;

  // Writes the icon into `icon_dir` and registers the tray icon `id`.
  // Throws std::runtime_error when the icon cannot be made.
  AppIndicatorTray(std::string id, const RgbaIcon& icon, const std::filesystem::path& icon_dir,
                   MainThread& main_thread, Activated on_activated);
  ~AppIndicatorTray();
  AppIndicatorTray(const AppIndicatorTray&) = delete;
  AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

  const std::string& id() const { return id_; }
  // Shows `menu`. A menu of the layout already shown (tray::same_layout)
  // updates the drawn entries in place: their labels, checks and sensitivity.
  // Only a new layout builds a new native menu.
  void set_menu(const tray::TrayMenu& menu);
  // Called when a panel says it is about to show the menu (dbusmenu's
  // AboutToShow), before the user can pick an entry.
  void on_menu_about_to_show(std::function<void()> about_to_show);

 private:
  std::string id_;
  std::filesystem::path icon_dir_;
  MainThread& main_thread_;
  Activated on_activated_;
  std::function<void()> about_to_show_;
  AppIndicator* indicator_ = nullptr;
  // The menu drawn now, its items in the order of `shown_`, and the
  // "activate" handler of each (0 for separators).
  tray::TrayMenu shown_;
  std::vector<void*> items_;
  std::vector<unsigned long> activate_handlers_;
  bool built_ = false;
  void build_menu(const tray::TrayMenu& menu);
  void update_menu(const tray::TrayMenu& menu);
  void* menu_root_ = nullptr;  // the exported menu's root item, watched for AboutToShow
  unsigned long about_to_show_handler_ = 0;
  void watch_menu_root();
};

// "CmdOrCtrl+Q" → "<Control>q", "CmdOrCtrl+," → "<Control>comma"; empty when
// the accelerator has no key.
std::string gtk_accelerator(const std::string& accelerator);

}  // namespace quorvil::linux_shell
