#pragma once

// Registers the platform services with the bridge, in their fixed order:
// updater, opener, notifications, login item, key-value store, restart; then
// the app-information service. A service that is not part of this build is
// skipped here and answered "not supported" by the bridge.

#include <memory>

#include "platform/notifier.hpp"
#include "platform/service_context.hpp"

namespace quorvil::services {
class StoreService;
}

namespace quorvil::app {

// The services the back end itself uses besides the pages; null when not built.
struct RegisteredServices {
  std::shared_ptr<services::StoreService> store;
  std::shared_ptr<Notifier> notifier;
};

RegisteredServices register_services(ServiceContext& context);

}  // namespace quorvil::app
