/*
 * Dispatches each Invocation to a handler from one of two name-keyed tables: exact command names,
 * and service names taken from "plugin:<service>|<operation>". Only plugin calls go through the
 * permission check, and it runs before the service lookup. A handler that throws has its exception
 * turned into a rejection of the call.
 */
#include "bridge/router.hpp"

#include <exception>
#include <string_view>
#include <utility>

namespace quorvil::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Runs a handler; an exception that escapes it becomes the call's rejection.
void run_handler(const Router::Handler& handler, Invocation invocation) {
  // The Reply is copied before the invocation is moved into the handler, because it shares its
  // state and is still needed to reject. If the handler already answered before throwing, Reply
  // ignores the later rejection.
  Reply reply = invocation.reply;
  try {
    handler(std::move(invocation));
  } catch (const std::exception& error) {
    reply.reject(error.what());
  } catch (...) {
    reply.reject("unknown error");
  }
}

}  // namespace

void Router::add_command(std::string name, Handler handler) {
  // Registering a name again replaces the earlier handler.
  commands_.insert_or_assign(std::move(name), std::move(handler));
}

void Router::add_plugin(std::string service, Handler handler) {
  plugins_.insert_or_assign(std::move(service), std::move(handler));
}

void Router::set_permission_check(PermissionCheck check) { permission_check_ = std::move(check); }

bool Router::has_command(const std::string& name) const { return commands_.contains(name); }

bool Router::has_plugin(const std::string& service) const { return plugins_.contains(service); }

void Router::invoke(Invocation invocation) const {
  const std::string& command = invocation.command;

  if (command.starts_with(kPluginPrefix)) {
    auto bar = command.find('|');
    if (bar == std::string::npos) {
      invocation.reply.reject("command " + command + " not found");
      return;
    }
    // For "plugin:window|show" this gives "window".
    std::string service = command.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
    // Without a check installed, every plugin call is allowed through.
    if (permission_check_) {
      if (auto denied = permission_check_(invocation)) {
        invocation.reply.reject(*denied);
        return;
      }
    }
    auto it = plugins_.find(service);
    if (it == plugins_.end()) {
      invocation.reply.reject("plugin " + service + " not found");
      return;
    }
    run_handler(it->second, std::move(invocation));
    return;
  }

  auto it = commands_.find(command);
  if (it == commands_.end()) {
    invocation.reply.reject("command " + command + " not found");
    return;
  }
  run_handler(it->second, std::move(invocation));
}

}  // namespace quorvil::bridge
