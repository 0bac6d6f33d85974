/*
 * Draws a TrayMenu as a GTK menu handed to an Ayatana AppIndicator, whose library exports it over
 * D-Bus. The constructor checks the RGBA icon, writes it as a PNG into icon_dir_ and registers the
 * indicator with that folder as its icon path; the destructor sets the icon passive and deletes
 * the folder. set_menu either patches the drawn items in place or builds a new menu, and each
 * build re-attaches the AboutToShow watch, since a new menu brings a new dbusmenu root. A clicked
 * item is posted to the main thread and reported by its entry id.
 */
#include "platform/linux/appindicator_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <cctype>
#include <stdexcept>

namespace quorvil::linux_shell {

namespace {

// The indicator looks this name up in icon_dir_, so it must match the PNG file name the
// constructor writes.
constexpr const char* kIconName = "quorvil-tray";

// Callback data for one item's "activate" handler, owned by that connection and deleted by its
// destroy notifier; it points at the tray's own callback and main thread.
struct ItemData {
  AppIndicatorTray::Activated* on_activated;
  MainThread* main_thread;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  // Run after the menu's own signal handling, since the handler changes this menu.
  auto* on_activated = item->on_activated;
  // The id is copied into the task so the task never reads ItemData, which goes away with its item
  // when the menu is rebuilt.
  std::string id = item->id;
  item->main_thread->post([on_activated, id] { (*on_activated)(id); });
}

}  // namespace

// Peels off each "modifier+" prefix and drops unknown modifiers. The loop stops at a '+' that ends
// the string, so "Ctrl++" splits off "Ctrl" and keeps "+" as the key, giving "<Control>+".
std::string gtk_accelerator(const std::string& accelerator) {
  std::string out;
  std::string rest = accelerator;
  while (true) {
    auto plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    std::string modifier = rest.substr(0, plus);
    rest = rest.substr(plus + 1);
    if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl" || modifier == "Ctrl" || modifier == "Control") {
      out += "<Control>";
    } else if (modifier == "Shift") {
      out += "<Shift>";
    } else if (modifier == "Alt" || modifier == "Option") {
      out += "<Alt>";
    } else if (modifier == "Super" || modifier == "Cmd" || modifier == "Command") {
      out += "<Super>";
    }
  }
  // Only an empty input arrives here empty: "Ctrl+" stops the loop at once and is returned
  // unchanged.
  if (rest.empty()) return "";
  if (rest == ",") return out + "comma";
  if (rest == ".") return out + "period";
  // A single character is lowercased, so "Shift+A" gives "<Shift>a"; longer key names such as "F5"
  // pass through as written.
  if (rest.size() == 1) return out + static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
  return out + rest;
}

AppIndicatorTray::AppIndicatorTray(std::string id, const RgbaIcon& icon, const std::filesystem::path& icon_dir,
                                   MainThread& main_thread, Activated on_activated)
    : id_(std::move(id)), icon_dir_(icon_dir), main_thread_(main_thread), on_activated_(std::move(on_activated)) {
  // The buffer must hold exactly width * height * 4 bytes, because the pixbuf below reads unpadded
  // rows of width * 4 bytes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    throw std::runtime_error("the tray icon image is not " + std::to_string(icon.width) + " x " +
                             std::to_string(icon.height) + " RGBA");
  }
  std::error_code error;
  std::filesystem::create_directories(icon_dir_, error);
  if (error) throw std::runtime_error("cannot create " + icon_dir_.string() + ": " + error.message());

  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the bytes, so the
  // local reference can be dropped at once.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  auto file = (icon_dir_ / (std::string(kIconName) + ".png")).string();
  GError* save_error = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &save_error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = save_error ? save_error->message : "unknown error";
    g_clear_error(&save_error);
    throw std::runtime_error("cannot write the tray icon " + file + ": " + message);
  }

  // Passing icon_dir_ makes the indicator find kIconName in that folder rather than in the icon
  // theme.
  indicator_ = app_indicator_new_with_path(id_.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                           icon_dir_.c_str());
  if (!indicator_) throw std::runtime_error("cannot create the tray icon");
  app_indicator_set_title(indicator_, "");
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

AppIndicatorTray::~AppIndicatorTray() {
  // The icon is withdrawn from the panel; the indicator object itself lives
  // until the process ends, since disposing it after the main loop has run
  // trips over signal handlers of objects GTK has already released.
  if (indicator_) app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  // Errors are ignored so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(icon_dir_, ignored);
}

void AppIndicatorTray::set_menu(const tray::TrayMenu& model) {
  // Updating in place relies on the layout match: items_[i] and activate_handlers_[i] must belong
  // to model.entries[i].
  if (built_ && tray::same_layout(shown_, model)) {
    update_menu(model);
  } else {
    build_menu(model);
  }
}

// Changes only what differs. A check item is compared with its widget, since
// GTK has already toggled the item the user clicked; setting it blocks the
// item's own "activate" handler, which GTK would otherwise run and report as
// a click.
void AppIndicatorTray::update_menu(const tray::TrayMenu& model) {
  for (std::size_t i = 0; i < model.entries.size(); ++i) {
    const auto& entry = model.entries[i];
    const auto& before = shown_.entries[i];
    auto* item = static_cast<GtkWidget*>(items_[i]);
    // Separators have no label, check or handler (their handler id is 0), so there is nothing to
    // patch.
    if (entry.kind == tray::TrayMenuEntry::Kind::separator) continue;
    if (entry.text != before.text) gtk_menu_item_set_label(GTK_MENU_ITEM(item), entry.text.c_str());
    if (entry.enabled != before.enabled) gtk_widget_set_sensitive(item, entry.enabled);
    if (entry.kind == tray::TrayMenuEntry::Kind::check) {
      auto* check = GTK_CHECK_MENU_ITEM(item);
      if (static_cast<bool>(gtk_check_menu_item_get_active(check)) != entry.checked) {
        g_signal_handler_block(item, activate_handlers_[i]);
        gtk_check_menu_item_set_active(check, entry.checked);
        g_signal_handler_unblock(item, activate_handlers_[i]);
      }
    }
  }
  // Kept as the baseline for the next diff and the next same_layout test.
  shown_ = model;
}

void AppIndicatorTray::build_menu(const tray::TrayMenu& model) {
  GtkWidget* menu = gtk_menu_new();
  GtkAccelGroup* accel_group = gtk_accel_group_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
  std::vector<void*> items;
  std::vector<unsigned long> handlers;
  for (const auto& entry : model.entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case tray::TrayMenuEntry::Kind::separator:
        item = gtk_separator_menu_item_new();
        break;
      case tray::TrayMenuEntry::Kind::check:
        item = gtk_check_menu_item_new_with_label(entry.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        break;
      case tray::TrayMenuEntry::Kind::normal:
        item = gtk_menu_item_new_with_label(entry.text.c_str());
        break;
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    // An accelerator GTK cannot parse leaves key at 0 and is skipped; GTK_ACCEL_VISIBLE shows the
    // shortcut beside the label.
    if (!entry.accelerator.empty()) {
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(gtk_accelerator(entry.accelerator).c_str(), &key, &modifiers);
      if (key != 0) gtk_widget_add_accelerator(item, "activate", accel_group, key, modifiers, GTK_ACCEL_VISIBLE);
    }
    unsigned long handler = 0;
    if (entry.kind != tray::TrayMenuEntry::Kind::separator) {
      // The destroy notifier deletes the ItemData when the handler is disconnected or the item is
      // destroyed.
      handler = g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate),
                                      new ItemData{&on_activated_, &main_thread_, entry.id},
                                      [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
                                      GConnectFlags(0));
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    items.push_back(item);
    handlers.push_back(handler);
  }
  // The menu holds its own reference to the accel group, so only the reference from
  // gtk_accel_group_new is dropped.
  g_object_unref(accel_group);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  // Replaced only after every item exists, so items_, activate_handlers_ and shown_ always
  // describe the same menu.
  items_ = std::move(items);
  activate_handlers_ = std::move(handlers);
  shown_ = model;
  built_ = true;
  watch_menu_root();
}

void AppIndicatorTray::on_menu_about_to_show(std::function<void()> about_to_show) {
  about_to_show_ = std::move(about_to_show);
  watch_menu_root();
}

// The library exports the menu through a dbusmenu server whose root item
// hears the panel's AboutToShow; a new menu brings a new root.
void AppIndicatorTray::watch_menu_root() {
  // Drops the handler and the reference held on the previous root before looking up the current
  // one; with no callback or no indicator the menu stays unwatched.
  if (menu_root_ && about_to_show_handler_ != 0) {
    g_signal_handler_disconnect(menu_root_, about_to_show_handler_);
  }
  if (menu_root_) g_object_unref(menu_root_);
  menu_root_ = nullptr;
  about_to_show_handler_ = 0;
  if (!about_to_show_ || !indicator_) return;
  DbusmenuServer* server = nullptr;
  // g_object_get hands back a new reference for object properties: the server's is released at
  // once, the root's is kept in menu_root_ until the next call.
  g_object_get(indicator_, "dbus-menu-server", &server, nullptr);
  if (!server) return;
  DbusmenuMenuitem* root = nullptr;
  g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
  g_object_unref(server);
  if (!root) return;
  menu_root_ = root;
  about_to_show_handler_ = g_signal_connect(
      root, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(+[](DbusmenuMenuitem*, gpointer data) -> gboolean {
        auto* self = static_cast<AppIndicatorTray*>(data);
        if (self->about_to_show_) self->about_to_show_();
        return FALSE;
      }),
      this);
}

}  // namespace quorvil::linux_shell
