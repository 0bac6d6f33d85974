/*
 * Implements DesktopLauncher with GIO. Addresses open in the default handler. Notification
 * settings open in whichever program notification_settings_command builds from what is found on
 * PATH. Files are revealed through the FileManager1 D-Bus interface, with their folder opened
 * instead when that fails. Each operation reports through its Done, with nullopt on success or an
 * error text, once on every path. Asynchronous calls carry the Done on the heap through GIO user
 * data (hold and take, or Pending) and free it in the callback that ends the call.
 */
#include "platform/linux/services/desktop_launcher.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace quorvil::services {

namespace {

using Done = DesktopLauncher::Done;

// Carries a Done through a GIO callback's user data.
gpointer hold(Done done) { return new Done(std::move(done)); }
// Takes back what hold made: the heap copy is deleted as the moved-out Done is returned, so each
// held pointer must be taken exactly once.
Done take(gpointer data) {
  std::unique_ptr<Done> held(static_cast<Done*>(data));
  return std::move(*held);
}

// Returns at once; done runs later from GIO's completion callback, with the GError's message when
// the launch fails.
void launch_uri(const std::string& uri, Done done) {
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        Done done = take(data);
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return done(std::nullopt);
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        done("cannot open the address: " + text);
      },
      hold(std::move(done)));
}

class GioDesktopLauncher final : public DesktopLauncher {
 public:
  void open_address(const std::string& address, Done done) override { launch_uri(address, std::move(done)); }

  void open_notification_settings(Done done) override {
    // An unset variable is passed as an empty desktop name.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The lookup resolves a bare program name through PATH, giving nullopt when it is not found.
    auto command = notification_settings_command(desktop ? desktop : "", [](const std::string& name) {
      std::optional<std::string> found;
      if (gchar* path = g_find_program_in_path(name.c_str())) {
        found = path;
        g_free(path);
      }
      return found;
    });
    if (!command) {
      return done(
          "cannot open the notification settings: neither GNOME's gnome-control-center nor KDE's systemsettings "
          "is installed");
    }
    // argv points into the command's own strings, which outlive the spawn call; GLib wants a
    // null-terminated array of mutable char pointers.
    std::vector<gchar*> argv;
    for (auto& word : *command) argv.push_back(word.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // The child is reaped by GLib; its output goes where ours does.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
      std::string text = error ? error->message : "unknown error";
      g_clear_error(&error);
      return done("cannot open the notification settings: " + text);
    }
    // Success here means only that the program was started.
    done(std::nullopt);
  }

  void reveal_items(const std::vector<std::filesystem::path>& paths, Done done) override {
    // Collects file URIs into an "as" array; one path that cannot become a URI abandons the whole
    // call.
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : paths) {
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      if (!uri) {
        g_variant_builder_clear(&uris);
        return done("cannot reveal " + path.string() + ": not a valid file name");
      }
      g_variant_builder_add(&uris, "s", uri);
      g_free(uri);
    }
    // The fallback folder is the first path's parent. The ShowItems arguments are the URIs plus an
    // empty startup id, and the floating reference is sunk so that Pending owns it.
    auto* pending = new Pending{paths.front().parent_path(), g_variant_ref_sink(g_variant_new("(ass)", &uris, "")),
                                std::move(done)};
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          // Without a session bus, the folder is opened instead.
          GDBusConnection* bus = g_bus_get_finish(result, nullptr);
          if (!bus) return open_folder(pending);
          g_dbus_connection_call(
              bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
              "ShowItems", pending->arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
              [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                if (!reply) return open_folder(pending);  // no file manager on the bus: show the folder instead
                g_variant_unref(reply);
                std::unique_ptr<Pending> owned(pending);
                owned->done(std::nullopt);
              },
              pending);
          g_object_unref(bus);
        },
        pending);
  }

 private:
  // Passed through both bus callbacks; whichever step ends the call takes ownership and deletes
  // it, which also drops the argument variant.
  struct Pending {
    std::filesystem::path folder;
    GVariant* arguments;  // the ShowItems call's, owned
    Done done;
    ~Pending() { g_variant_unref(arguments); }
  };

  // Takes ownership of pending; its Done either fails here or moves on to launch_uri, which calls
  // it once.
  static void open_folder(Pending* pending) {
    std::unique_ptr<Pending> owned(pending);
    gchar* uri = g_filename_to_uri(owned->folder.c_str(), nullptr, nullptr);
    std::string folder_uri = uri ? uri : "";
    g_free(uri);
    if (folder_uri.empty()) return owned->done("cannot reveal the item: its folder has no address");
    launch_uri(folder_uri, std::move(owned->done));
  }
};

}  // namespace

std::shared_ptr<DesktopLauncher> make_desktop_launcher() { return std::make_shared<GioDesktopLauncher>(); }

// Registers the opener service backed by the GIO launcher.
void register_opener_service(ServiceContext& ctx) { register_opener_service(ctx, make_desktop_launcher()); }

}  // namespace quorvil::services
