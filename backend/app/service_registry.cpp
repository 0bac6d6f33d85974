#include "app/service_registry.hpp"

#if __has_include("updater/updater_service.hpp")
#include "updater/updater_service.hpp"
#define QUORVIL_HAS_UPDATER 1
#endif
#if __has_include("services/opener_service.hpp")
#include "services/opener_service.hpp"
#define QUORVIL_HAS_OPENER 1
#endif
#if __has_include("platform/linux/services/notification_service.hpp")
#include "platform/linux/services/notification_service.hpp"
#define QUORVIL_HAS_NOTIFICATION 1
#endif
#if __has_include("services/autostart_service.hpp")
#include "services/autostart_service.hpp"
#define QUORVIL_HAS_AUTOSTART 1
#endif
#if __has_include("services/store_service.hpp")
#include "services/store_service.hpp"
#define QUORVIL_HAS_STORE 1
#endif
#if __has_include("services/process_service.hpp")
#include "services/process_service.hpp"
#define QUORVIL_HAS_PROCESS 1
#endif
#if __has_include("services/app_info_service.hpp")
#include "services/app_info_service.hpp"
#define QUORVIL_HAS_APP_INFO 1
#endif

namespace quorvil::app {

RegisteredServices register_services([[maybe_unused]] ServiceContext& context) {
  RegisteredServices registered;
#ifdef QUORVIL_HAS_UPDATER
  register_updater_service(context);
#endif
#ifdef QUORVIL_HAS_OPENER
  register_opener_service(context);
#endif
#ifdef QUORVIL_HAS_NOTIFICATION
  registered.notifier = register_notification_service(context);
#endif
#ifdef QUORVIL_HAS_AUTOSTART
  // A login item that starts the app with "--flag1" "--flag2".
  register_autostart_service(context);
#endif
#ifdef QUORVIL_HAS_STORE
  registered.store = register_store_service(context);
#endif
#ifdef QUORVIL_HAS_PROCESS
  register_process_service(context);
#endif
#ifdef QUORVIL_HAS_APP_INFO
  register_app_info_service(context);
#endif
  return registered;
}

}  // namespace quorvil::app
