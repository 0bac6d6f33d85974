#pragma once

// Registers the updater's bridge operations, "plugin:updater|check" and
// "plugin:updater|download_and_install", with the router, and the command
// get_update_support → {"self_updating": bool, "reason": text or null}, which
// says without any network whether this copy can update itself (and if not,
// the check's error text).
//
// The endpoints, public key and transport come from the configuration; the
// bundle from where the running executable sits. Throws at registration when
// an endpoint is not https (unless the configuration allows plain http): a
// start-up failure. Work runs on threads of its own (the context's
// BlockingWork, ended at quit), never on the task runtime; answers go through
// the call's Reply. The page that asked for an install restarts the app when
// it is done; when that page has gone meanwhile, the app restarts itself.

#include "platform/service_context.hpp"
#include "updater/updater.hpp"

namespace quorvil {

void register_updater_service(ServiceContext& ctx);

// The settings the service's updater runs with (endpoints, key, version,
// bundle), for another updater of the same app such as the start-up check.
updater::UpdaterSettings updater_settings(const ServiceContext& ctx);

}  // namespace quorvil
