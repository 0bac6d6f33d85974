#pragma once

// The restart service ("plugin:process|restart"): ends the app in order
// (engine stopped, main loop left) and replaces the process with the same
// executable path. It does not answer when it succeeds; it rejects, and the
// app keeps running, when that executable is no longer there to start.

#include <filesystem>
#include <functional>

#include "platform/restart.hpp"
#include "platform/service_context.hpp"

namespace quorvil::services {

// What runs as the app's last step (platform/restart.hpp).
using quorvil::restart_action;

void register_process_service(ServiceContext& ctx);

}  // namespace quorvil::services

// Start-up calls this from the app namespace.
namespace quorvil {
using services::register_process_service;
}  // namespace quorvil
