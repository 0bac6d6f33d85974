#pragma once

// The app's well-known name on the session bus (the app's identifier, e.g.
// "com.quorvil.app") and the one method it answers there while it holds it:
// ShowSettings of the interface "com.quorvil.App" at the object path made
// from the name ("/com/quorvil/app"), no arguments and no result, which shows
// the settings window. Only a process on the same session bus (the user's
// own) can call it; the bus sees to that.
//
// Claiming and asking are synchronous: start-up needs the answer before it
// builds anything. Holding the name costs nothing at idle: there is no name
// watch and no timer, only the exported object.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/instance_bus.hpp"

namespace quorvil::linux_shell {

class SessionInstance final : public InstanceBus {
 public:
  // Connects to the session bus (when there is one); claims nothing yet.
  explicit SessionInstance(std::string name);
  // Gives the name back.
  ~SessionInstance() override;

  SessionInstance(const SessionInstance&) = delete;
  SessionInstance& operator=(const SessionInstance&) = delete;

  Claim claim() override;
  std::optional<std::string> ask_holder_to_show_settings() override;
  std::string unavailable_reason() const override { return unavailable_; }

  // Main thread: what a ShowSettings call does. A call answered before this
  // was set runs it at once.
  void on_show_settings(std::function<void()> show);

  // Gives the name back and stops answering, at once (the app calls it when
  // its main loop has ended, so that a new launch, or the process image a
  // restart puts in place, can claim the name straight away).
  void release();

 private:
  static void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  void show_settings();
  bool export_object();
  void unexport_object();

  const std::string name_;
  const std::string path_;
  GDBusConnection* bus_ = nullptr;
  std::string unavailable_;
  guint registration_ = 0;
  bool owned_ = false;
  std::function<void()> show_;
  bool show_pending_ = false;
};

}  // namespace quorvil::linux_shell
