/*
 * Answers the fixed app-information operations from the identity and from build macros.
 * Registering copies the identity into the handler, which rejects every operation without an
 * answer through not_supported.
 */
#include "services/app_info_service.hpp"

#include "services/arguments.hpp"

#ifndef QUORVIL_SHELL_VERSION
// The version used when the build does not define one.
#define QUORVIL_SHELL_VERSION "0.0.0"
#endif

namespace quorvil::services {

std::optional<Json> app_info(const AppIdentity& identity, const std::string& operation) {
  if (operation == "name") return Json(identity.product_name);
  if (operation == "version") return Json(identity.version);
  if (operation == "identifier") return Json(identity.identifier);
#ifdef QUORVIL_BUNDLE_TYPE
  if (operation == "bundle_type") return Json(QUORVIL_BUNDLE_TYPE);
#else
  if (operation == "bundle_type") return Json(nullptr);
#endif
  // Both names give the same answer.
  if (operation == "shell_version" || operation == "tauri_version") return Json(QUORVIL_SHELL_VERSION);
  return std::nullopt;
}

void register_app_info_service(ServiceContext& ctx) {
  // Copied so that the handler keeps its own identity rather than a reference into ctx.
  AppIdentity identity = ctx.config.identity;
  ctx.router.add_plugin("app", [identity](bridge::Invocation call) {
    if (auto answer = app_info(identity, call.operation())) return call.reply.resolve(std::move(*answer));
    call.reply.reject(not_supported(call));
  });
}

}  // namespace quorvil::services
