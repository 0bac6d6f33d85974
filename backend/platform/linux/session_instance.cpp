/*
 * Keeps one running copy of the app per session through a well-known bus name. claim() exports a
 * ShowSettings object at a path derived from the name, then requests the name without queueing. A
 * second launch gets Claim::taken and calls ask_holder_to_show_settings on the holder. The
 * holder's on_method_call answers at once and runs the show callback, or marks a pending request
 * that on_show_settings runs later. release() unexports the object and gives the name back; the
 * destructor calls it. All bus calls here are synchronous.
 */
#include "platform/linux/session_instance.hpp"

#include <iostream>
#include <utility>

namespace quorvil::linux_shell {

namespace {

// The bus checks incoming calls against this description.
constexpr const char* kInterface = "com.quorvil.App";
constexpr const char* kInterfaceXml = R"(
<node>
  <interface name="com.quorvil.App">
    <method name="ShowSettings"/>
  </interface>
</node>)";
// How long a second launch waits for the running copy to answer; it may be
// starting up itself.
constexpr int kShowTimeoutMs = 10000;

// Flags of the bus's RequestName and the answers that mean we hold the name.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// Takes ownership of the error: it returns the stripped message and frees the error, so the caller
// must not use it again.
std::string take_error(GError* error) {
  if (!error) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

// "com.quorvil.app" → "/com/quorvil/app"; anything outside [A-Za-z0-9_] becomes "_".
std::string object_path_for(const std::string& name) {
  // For example, "my-app.v2" gives "/my_app/v2", and an empty name gives "/".
  std::string path = "/";
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    path += c == '.' ? '/' : plain ? c : '_';
  }
  return path;
}

// Synchronous call to the bus daemon with GIO's default timeout (-1). On failure it fills failure
// and returns null; on success the caller unrefs the answer.
GVariant* call_bus_daemon(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply,
                          std::string& failure) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", method, parameters, reply,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!answer) failure = take_error(error);
  return answer;
}

}  // namespace

// A missing session bus is not fatal: bus_ stays null, and unavailable_ keeps the reason that
// claim and ask_holder_to_show_settings report.
SessionInstance::SessionInstance(std::string name) : name_(std::move(name)), path_(object_path_for(name_)) {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) unavailable_ = "no session bus: " + take_error(error);
}

SessionInstance::~SessionInstance() {
  release();
  if (bus_) g_object_unref(bus_);
}

InstanceBus::Claim SessionInstance::claim() {
  if (!bus_) return Claim::unavailable;
  // Claiming again after a success answers owned without asking the daemon.
  if (owned_) return Claim::owned;
  // Exported first, so a caller that finds the name also finds the method.
  if (!export_object()) return Claim::unavailable;
  std::string failure;
  // DO_NOT_QUEUE makes the daemon answer at once instead of queueing this copy behind the holder.
  GVariant* answer = call_bus_daemon(bus_, "RequestName", g_variant_new("(su)", name_.c_str(), kDoNotQueue),
                                     G_VARIANT_TYPE("(u)"), failure);
  if (!answer) {
    unexport_object();
    unavailable_ = "cannot ask the session bus for the name " + name_ + ": " + failure;
    return Claim::unavailable;
  }
  guint32 result = 0;
  g_variant_get(answer, "(u)", &result);
  g_variant_unref(answer);
  // Any other answer means another copy holds the name, so the object is unexported and only the
  // holder offers ShowSettings.
  owned_ = result == kPrimaryOwner || result == kAlreadyOwner;
  if (!owned_) unexport_object();
  return owned_ ? Claim::owned : Claim::taken;
}

std::optional<std::string> SessionInstance::ask_holder_to_show_settings() {
  if (!bus_) return unavailable_;
  GError* error = nullptr;
  // NO_AUTO_START stops the bus from launching anything for the name, and the call waits up to
  // kShowTimeoutMs. It returns nullopt on success, otherwise the error text.
  GVariant* answer = g_dbus_connection_call_sync(bus_, name_.c_str(), path_.c_str(), kInterface, "ShowSettings",
                                                 nullptr, G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                 kShowTimeoutMs, nullptr, &error);
  if (!answer) return take_error(error);
  g_variant_unref(answer);
  return std::nullopt;
}

void SessionInstance::on_show_settings(std::function<void()> show) {
  show_ = std::move(show);
  // A request that arrived before any callback was set runs now, once; exchange clears the flag.
  if (show_ && std::exchange(show_pending_, false)) show_();
}

void SessionInstance::release() {
  unexport_object();
  if (!owned_) return;
  // owned_ is cleared before the call, so a failed release is only logged and never retried.
  owned_ = false;
  std::string failure;
  if (GVariant* answer = call_bus_daemon(bus_, "ReleaseName", g_variant_new("(s)", name_.c_str()),
                                         G_VARIANT_TYPE("(u)"), failure)) {
    g_variant_unref(answer);
  } else {
    std::cerr << "cannot give back the bus name " << name_ << ": " << failure << std::endl;
  }
}

bool SessionInstance::export_object() {
  if (registration_) return true;
  // Handles method calls only; the interface has no properties.
  static const GDBusInterfaceVTable vtable = {&SessionInstance::on_method_call, nullptr, nullptr, {}};
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, &error);
  if (!node) {
    unavailable_ = "cannot describe the app's bus interface: " + take_error(error);
    return false;
  }
  registration_ =
      g_dbus_connection_register_object(bus_, path_.c_str(), node->interfaces[0], &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (!registration_) {
    unavailable_ = "cannot offer the app's bus interface: " + take_error(error);
    return false;
  }
  return true;
}

void SessionInstance::unexport_object() {
  if (!registration_) return;
  g_dbus_connection_unregister_object(bus_, registration_);
  registration_ = 0;
}

void SessionInstance::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  // The bus checks the interface and the (empty) arguments against the description.
  if (g_strcmp0(method, "ShowSettings") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "unknown method");
    return;
  }
  // The caller is answered before the window is shown, so it does not wait on that work.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  static_cast<SessionInstance*>(self)->show_settings();
}

void SessionInstance::show_settings() {
  std::cout << "Quorvil was launched again: showing the settings window" << std::endl;
  if (show_) {
    show_();
  } else {
    // Until a callback is set, requests collapse into one pending show.
    show_pending_ = true;
  }
}

}  // namespace quorvil::linux_shell
