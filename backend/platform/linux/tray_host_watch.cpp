#include "platform/linux/tray_host_watch.hpp"

#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <utility>

namespace quorvil::linux_shell {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";
constexpr int kReadTimeoutMs = 5000;

// An X11 system tray (XEmbed) owns the selection _NET_SYSTEM_TRAY_S<screen>;
// where one runs, the indicator library's stand-in status icon is seen.
bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(x_display));
  return XGetSelectionOwner(x_display,
                            gdk_x11_get_xatom_by_name_for_display(display, name.c_str())) != None;
}

}  // namespace

struct TrayHostWatch::State {
  std::function<void(bool)> on_change;
  std::function<void()> on_wait_over;
  GCancellable* cancellable = g_cancellable_new();
  guint name_watch = 0;
  guint wait_source = 0;
  GDBusConnection* connection = nullptr;  // while the watcher is on the bus
  std::string owner;                      // the watcher's unique name
  guint subscriptions[4] = {0, 0, 0, 0};
  // Each read carries the generation it was asked in; an answer from before
  // the watcher changed hands (or a later read) is dropped.
  std::uint64_t generation = 0;
  struct Read {
    State* state;
    std::uint64_t generation;
  };

  ~State() {
    g_cancellable_cancel(cancellable);
    if (wait_source != 0) g_source_remove(wait_source);
    if (name_watch != 0) g_bus_unwatch_name(name_watch);
    forget_watcher();
    g_object_unref(cancellable);
  }

  void report(bool host) {
    host = host || xembed_tray_present();
    if (host && wait_source != 0) {
      g_source_remove(wait_source);
      wait_source = 0;
    }
    if (on_change) on_change(host);
  }

  void forget_watcher() {
    ++generation;
    if (connection) {
      for (auto& id : subscriptions) {
        if (id != 0) g_dbus_connection_signal_unsubscribe(connection, id);
        id = 0;
      }
      g_object_unref(connection);
      connection = nullptr;
    }
    owner.clear();
  }

  void watcher_appeared(GDBusConnection* bus, const char* name_owner) {
    forget_watcher();
    connection = G_DBUS_CONNECTION(g_object_ref(bus));
    owner = name_owner;
    // Any of these may mean the host changed; each is answered by reading the property.
    subscriptions[0] = g_dbus_connection_signal_subscribe(
        connection, owner.c_str(), kWatcherInterface, "StatusNotifierHostRegistered", kWatcherPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_signal, this, nullptr);
    subscriptions[1] = g_dbus_connection_signal_subscribe(
        connection, owner.c_str(), kWatcherInterface, "StatusNotifierHostUnregistered",
        kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_signal, this, nullptr);
    // An item registering shows the watcher answers now, also when it took
    // its name before its object was ready and the first read failed.
    subscriptions[3] = g_dbus_connection_signal_subscribe(
        connection, owner.c_str(), kWatcherInterface, "StatusNotifierItemRegistered", kWatcherPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_signal, this, nullptr);
    subscriptions[2] = g_dbus_connection_signal_subscribe(
        connection, owner.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
        kWatcherPath, kWatcherInterface, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_signal, this,
        nullptr);
    read_host();
  }

  void watcher_vanished() {
    forget_watcher();
    report(false);
  }

  void read_host() {
    if (!connection) return;
    g_dbus_connection_call(connection, owner.c_str(), kWatcherPath,
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcherInterface, kHostProperty),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs,
                           cancellable, &State::on_read, new Read{this, generation});
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant*, gpointer data) {
    static_cast<State*>(data)->read_host();
  }

  // A cancelled read means the watch is gone (the cancellable is cancelled
  // only in the destructor): the state is not touched then.
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* read = static_cast<Read*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      delete read;
      return;
    }
    State* state = read->state;
    const bool current = read->generation == state->generation;
    delete read;
    bool host = false;  // a watcher that cannot answer shows no icon we know of
    if (reply) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) host = g_variant_get_boolean(value);
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    if (current) state->report(host);
  }
};

TrayHostWatch::TrayHostWatch(std::function<void(bool)> on_change, std::chrono::milliseconds wait,
                             std::function<void()> on_wait_over)
    : state_(std::make_unique<State>()) {
  state_->on_change = std::move(on_change);
  state_->on_wait_over = std::move(on_wait_over);
  state_->wait_source = g_timeout_add(
      static_cast<guint>(wait.count()),
      [](gpointer data) -> gboolean {
        auto* state = static_cast<State*>(data);
        state->wait_source = 0;
        if (xembed_tray_present() && state->on_change) state->on_change(true);
        if (state->on_wait_over) state->on_wait_over();
        return G_SOURCE_REMOVE;
      },
      state_.get());
  state_->name_watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
        static_cast<State*>(data)->watcher_appeared(bus, owner);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<State*>(data)->watcher_vanished();
      },
      state_.get(), nullptr);
}

TrayHostWatch::~TrayHostWatch() = default;

}  // namespace quorvil::linux_shell
