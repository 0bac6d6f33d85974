/*
 * Registers each platform service with the context in a fixed order and keeps the two handles the
 * back end uses itself, the key-value store and the notifier.
 */
#include "app/service_registry.hpp"

#include "platform/linux/services/notification_service.hpp"
#include "services/app_info_service.hpp"
#include "services/autostart_service.hpp"
#include "services/opener_service.hpp"
#include "services/process_service.hpp"
#include "services/store_service.hpp"
#include "updater/updater_service.hpp"

namespace quorvil::app {

RegisteredServices register_services(ServiceContext& context) {
  RegisteredServices registered;
  register_updater_service(context);
  register_opener_service(context);
  // Kept for the back end's own reminders; ReminderRoad turns a null notifier into lines on
  // standard output.
  registered.notifier = register_notification_service(context);
  // A login item that starts the app with "--flag1" "--flag2".
  register_autostart_service(context);
  registered.store = register_store_service(context);
  register_process_service(context);
  register_app_info_service(context);
  return registered;
}

}  // namespace quorvil::app
