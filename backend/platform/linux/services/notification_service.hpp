#pragma once

// The notification service ("plugin:notification|…") over the freedesktop
// Notifications D-Bus interface on the session bus.
//
// Permission is "granted" when a notification server answers
// GetServerInformation within a short timeout and "denied" when none does.
// `register_action_types` keeps the types for later notifications; it fails
// when the server lacks the "actions" capability. A `notify` whose
// actionTypeId names a registered type shows that type's actions as buttons;
// when the user picks one, every "actionPerformed" listener gets
// {actionTypeId, action}. Only signals from the current owner of the
// notification server's name, about notifications we showed, count. A
// notification that closes is forgotten. Operations this service does not
// offer (cancel, get_pending, channels…) answer "not supported".
//
// The same service shows the back end's own notifications (as a Notifier).
// Every notification remembers who showed it: an action on one the back end
// showed goes only to the back end's callback, one on a page's notification
// only to the pages' listeners. A page's reminder can outlive its page (the
// page is released while the reminder stays on screen): an action on it when
// no listening page is left goes to the back end's handler for unheard
// reminder actions instead, so the user's answer is not lost.
//
// Every notification names the app's desktop entry ("desktop-entry" hint).
// Reminders, a page's ("WATER_REMINDER", "STAND_REMINDER") and the back
// end's alike, also carry the reminder category, and while the user wants
// them kept on screen they never expire and are resident: once the user
// picks an action, the service closes the notification itself. A reminder
// replaces (replaces_id) the previous one of its kind while that one is still
// on screen; one that was closed or answered is forgotten (see
// services/notification_slots.hpp).
//
// All D-Bus work happens asynchronously on the main thread; calls may arrive
// on any thread.

#include <memory>

#include "platform/notifier.hpp"
#include "platform/service_context.hpp"

namespace quorvil::services {

class NotificationService;

// Registers the service with the router and answers its calls. The service
// lives as long as the router keeps its handler.
std::shared_ptr<NotificationService> make_notification_service(ServiceContext& ctx);

// Registers the service and answers it as the back end's notifier.
std::shared_ptr<Notifier> register_notification_service(ServiceContext& ctx);

}  // namespace quorvil::services

// Start-up calls this from the app namespace.
namespace quorvil {
using services::register_notification_service;
}  // namespace quorvil
