#pragma once

// The bridge's own services: "plugin:window|…" for the calling page's window,
// "plugin:resources|close", and a plain "not supported" answer for every
// service the permission list names but nothing in the app implements.

#include <set>
#include <string>

#include "bridge/resource_table.hpp"
#include "bridge/router.hpp"
#include "platform/window_shell.hpp"

namespace quorvil::bridge {

void register_window_service(Router& router, WindowShell& windows);
void register_resources_service(Router& router, ResourceTable& resources);

// Adds a handler rejecting with "<service>.<operation> is not supported" for
// each service in `services` that has no handler yet.
void register_unsupported_services(Router& router, const std::set<std::string, std::less<>>& services);

}  // namespace quorvil::bridge
