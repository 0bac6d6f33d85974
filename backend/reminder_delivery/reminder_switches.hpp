#pragma once

// A reminder kind switched on or off outside the pages (from the tray menu),
// or a pause started or ended there,
// kept the way a page keeps it: the settings file's "water_enabled" or
// "stand_enabled", set in the very store the pages read and write
// ("settings.json" through the StoreService), saved in the background, and
// announced to a loaded page with the event "settings:changed"
// ({"key": "water_enabled", "value": false}) so its switches and summaries
// show it at once. A failed save writes one line and changes nothing else:
// the engine keeps the new state, and the store keeps it in memory so the
// next save of the file writes it.

#include <memory>
#include <ostream>
#include <string>

#include "bridge/event_hub.hpp"
#include "reminder_engine/reminder_engine.hpp"
#include "services/key_value_store.hpp"
#include "services/store_service.hpp"

namespace quorvil::reminder_delivery {

// The event a page hears when the back end has changed one of its stored settings.
inline constexpr const char* kSettingChangedEvent = "settings:changed";

// "water_enabled" or "stand_enabled".
const char* enabled_key(ReminderKind kind);

class ReminderSwitches {
 public:
  // `settings` is the store of "settings.json" opened through `stores`, or
  // null when it could not be read (then each change only says so).
  ReminderSwitches(std::shared_ptr<services::StoreService> stores, std::shared_ptr<services::KeyValueStore> settings,
                   std::shared_ptr<bridge::EventHub> pages, std::ostream& diagnostics);

  // Main thread; returns at once.
  void store(ReminderKind kind, bool enabled);
  // Any other key the back end sets for the pages (the pause's end
  // "paused_until"), the same way. Main thread; returns at once.
  void store_setting(const std::string& key, const Json& value);

 private:
  void save(const std::string& key, const Json& value, const std::string& meanwhile);

  std::shared_ptr<services::StoreService> stores_;
  std::shared_ptr<services::KeyValueStore> settings_;
  std::shared_ptr<bridge::EventHub> pages_;
  std::ostream& diagnostics_;
};

}  // namespace quorvil::reminder_delivery
