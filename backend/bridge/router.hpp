#pragma once

// Routes calls from pages to their handlers.
//
// Back-end commands are looked up by exact name and are open to every page of
// the app. Service operations ("plugin:<service>|<operation>") first pass the
// permission check for the calling window, then go to the service's handler.
// Anything else is rejected. The router answers nothing itself once a handler
// has taken a call: the handler owns the Reply.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "bridge/invocation.hpp"

namespace quorvil::bridge {

class Router {
 public:
  using Handler = std::function<void(Invocation)>;
  // Answers the rejection text when the call is not allowed, nothing when it is.
  using PermissionCheck = std::function<std::optional<std::string>(const Invocation&)>;

  void add_command(std::string name, Handler handler);
  // `service` is the part between "plugin:" and "|", e.g. "store".
  void add_plugin(std::string service, Handler handler);
  void set_permission_check(PermissionCheck check);

  bool has_command(const std::string& name) const;
  bool has_plugin(const std::string& service) const;

  // Routes one call; always leads to exactly one answer on its Reply.
  void invoke(Invocation invocation) const;

 private:
  std::map<std::string, Handler, std::less<>> commands_;
  std::map<std::string, Handler, std::less<>> plugins_;
  PermissionCheck permission_check_;
};

}  // namespace quorvil::bridge
