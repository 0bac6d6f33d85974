/*
 * Subscribes to logind's PrepareForSleep signal once a bus connection, fetched asynchronously,
 * arrives. A shared State owns the callback, the connection, the subscription and a cancellable.
 * Each constructor starts one connection attempt whose heap Attempt holds only a weak pointer to
 * that State; connected then hands the new bus to State::subscribe or drops it. Destroying the
 * watch destroys the State, which cancels a pending attempt and unsubscribes.
 */
#include "platform/linux/suspend_watch.hpp"

#include <gio/gio.h>

#include <utility>

namespace quorvil::linux_shell {

struct SuspendWatch::State {
  std::function<void()> on_resumed;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* connection = nullptr;
  guint subscription = 0;

  ~State() {
    g_cancellable_cancel(cancellable);
    // The subscription gave GDBus `this` as a raw pointer, so it is removed here before the State
    // goes.
    if (connection && subscription != 0)
      g_dbus_connection_signal_unsubscribe(connection, subscription);
    if (connection) g_object_unref(connection);
    g_object_unref(cancellable);
  }

  void subscribe(GDBusConnection* bus) {
    connection = bus;
    subscription = g_dbus_connection_signal_subscribe(
        connection, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_signal, this,
        nullptr);
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = FALSE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    auto* state = static_cast<State*>(data);
    // PrepareForSleep carries true before sleeping and false after waking; only the false one
    // reaches `on_resumed`.
    if (!going_to_sleep && state->on_resumed) state->on_resumed();
  }
};

namespace {

// The connection attempt's callback holds a weak reference: a watch destroyed
// meanwhile cancels the attempt, and a late answer finds nothing to attach to.
template <typename State>
struct Attempt {
  std::weak_ptr<State> state;
};

template <typename State>
void connected(GObject*, GAsyncResult* result, gpointer data, bool by_address) {
  auto* attempt = static_cast<Attempt<State>*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = by_address ? g_dbus_connection_new_for_address_finish(result, &error)
                                    : g_bus_get_finish(result, &error);
  // An expired State means the watch was destroyed meanwhile, so the connection is released
  // unused.
  if (auto state = attempt->state.lock(); state && bus) {
    state->subscribe(bus);
  } else if (bus) {
    g_object_unref(bus);
  }
  // No system bus: nothing to watch; the clock-gap check covers suspends.
  if (error) g_error_free(error);
  // The Attempt is freed here on every outcome, including a cancelled attempt.
  delete attempt;
}

}  // namespace

SuspendWatch::SuspendWatch(std::function<void()> on_resumed) : state_(std::make_shared<State>()) {
  state_->on_resumed = std::move(on_resumed);
  auto* attempt = new Attempt<State>{state_};
  g_bus_get(
      G_BUS_TYPE_SYSTEM, state_->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        connected<State>(source, result, data, false);
      },
      attempt);
}

SuspendWatch::SuspendWatch(std::function<void()> on_resumed, const std::string& bus_address)
    : state_(std::make_shared<State>()) {
  state_->on_resumed = std::move(on_resumed);
  auto* attempt = new Attempt<State>{state_};
  // A connection made by address must authenticate and register with the message bus itself, as
  // g_bus_get does for the system bus, or the signal would not reach it.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(
      bus_address.c_str(), flags, nullptr, state_->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        connected<State>(source, result, data, true);
      },
      attempt);
}

SuspendWatch::~SuspendWatch() = default;

bool SuspendWatch::subscribed() const {
  // Stays false until the asynchronous connection has arrived and subscribed, and stays false for
  // good where it never does.
  return state_->subscription != 0;
}

}  // namespace quorvil::linux_shell
