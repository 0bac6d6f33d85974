#pragma once

// The back end's half of the reminder road, put together at start-up: the
// stored settings read through the key-value store the pages share and
// applied to the engine, the sink that delivers reminders with or without a
// page, the activity journal and its commands, and the automatic update
// check. app.cpp makes one and hands its sink to the engine.
//
// It adds the road's commands to the router (reminder_delivery/road_commands.hpp).

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>

#include "activity_journal/activity_journal.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/router.hpp"
#include "platform/notifier.hpp"
#include "platform/service_context.hpp"
#include "reminder_delivery/pause_end_watch.hpp"
#include "reminder_delivery/reminder_delivery.hpp"
#include "reminder_delivery/reminder_switches.hpp"
#include "reminder_delivery/stored_settings.hpp"
#include "reminder_delivery/update_notice.hpp"
#include "reminder_engine/reminder_engine.hpp"
#include "services/key_value_store.hpp"
#include "services/store_service.hpp"

namespace quorvil::app {

class ReminderRoad {
 public:
  struct Parts {
    ServiceContext& services;
    // The key-value store service the pages use; "settings.json" is read through it.
    std::shared_ptr<services::StoreService> stores;
    // Null: notifications become lines on standard output.
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<bridge::EventHub> pages;
    std::shared_ptr<ReminderEngine> engine;
    std::filesystem::path data_dir;
    // Opens the settings window; called on the main thread.
    std::function<void()> open_settings_window;
  };

  // Reads the stored settings and applies them to the engine; registers the commands.
  explicit ReminderRoad(Parts parts);
  ~ReminderRoad();

  ReminderRoad(const ReminderRoad&) = delete;
  ReminderRoad& operator=(const ReminderRoad&) = delete;

  const reminder_delivery::StoredSettings& stored() const { return stored_; }
  // What the engine emits to.
  std::shared_ptr<EventSink> sink() const { return sink_; }
  // Stores a reminder switched on or off from the tray as the pages store it.
  reminder_delivery::ReminderSwitches& switches() { return *switches_; }
  // Whether the setup is finished ("onboarding_completed" is true), read from
  // the store as it is now; until it is, no reminder is shown.
  bool setup_finished() const;

  // Calls `changed` on the main thread after each change of the engine's
  // schedule, and once soon after this call (a change before it is not
  // missed). Never after shut_down.
  void on_schedule_change(std::function<void()> changed);

  // Starts the automatic update check on a thread of its own when it is due.
  void start_update_check();

  // Nothing started here touches the app any more once this returns.
  void shut_down();

 private:
  struct Gate;
  struct ScheduleWatch;
  static std::function<void()> schedule_notice(MainThread& main_thread, std::shared_ptr<Gate> gate,
                                               std::shared_ptr<ScheduleWatch> watch);

  Parts parts_;
  reminder_delivery::StoredSettings stored_;
  std::shared_ptr<services::KeyValueStore> settings_;  // null when unreadable
  std::shared_ptr<activity_journal::ActivityJournal> journal_;
  std::shared_ptr<reminder_delivery::PendingUpdate> pending_update_;
  std::shared_ptr<reminder_delivery::ReminderDelivery> sink_;
  std::shared_ptr<Gate> gate_;
  std::shared_ptr<ScheduleWatch> schedule_watch_;
  std::unique_ptr<reminder_delivery::ReminderSwitches> switches_;
  std::unique_ptr<reminder_delivery::PauseEndWatch> pause_end_;
};

}  // namespace quorvil::app
