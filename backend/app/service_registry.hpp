#pragma once

// Registers the platform services with the bridge, in their fixed order:
// updater, opener, notifications, login item, key-value store, restart; then
// the app-information service. A service that is not part of this build is
// skipped here and answered "not supported" by the bridge.

#include "platform/service_context.hpp"

namespace quorvil::app {

void register_services(ServiceContext& context);

}  // namespace quorvil::app
