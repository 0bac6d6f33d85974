#pragma once

// Application information ("plugin:app|…"): name, version, identifier,
// bundle_type and the shell's version (shell_version). The listener
// operations answer "not supported": the desktop sends the app no events of
// that kind.

#include <optional>
#include <string>

#include "platform/app_config.hpp"
#include "platform/json.hpp"
#include "platform/service_context.hpp"

namespace quorvil::services {

// The answer to one app-information operation, or nothing when there is none.
// bundle_type is null unless the build names its packaging.
std::optional<Json> app_info(const AppIdentity& identity, const std::string& operation);

void register_app_info_service(ServiceContext& ctx);

}  // namespace quorvil::services

// Start-up calls this from the app namespace.
namespace quorvil {
using services::register_app_info_service;
}  // namespace quorvil
