/*
 * Both public methods funnel into `save`, which sets the key in the shared settings store, saves
 * the file in the background and logs any failure. A loaded page is then told of the change with
 * "settings:changed", whether or not the store could be written.
 */
#include "reminder_delivery/reminder_switches.hpp"

#include <string>

namespace quorvil::reminder_delivery {

// Water maps to "water_enabled"; every other kind maps to "stand_enabled".
const char* enabled_key(ReminderKind kind) { return kind == ReminderKind::water ? "water_enabled" : "stand_enabled"; }

ReminderSwitches::ReminderSwitches(std::shared_ptr<services::StoreService> stores,
                                   std::shared_ptr<services::KeyValueStore> settings,
                                   std::shared_ptr<bridge::EventHub> pages, std::ostream& diagnostics)
    : stores_(std::move(stores)), settings_(std::move(settings)), pages_(std::move(pages)), diagnostics_(diagnostics) {}

void ReminderSwitches::store(ReminderKind kind, bool enabled) {
  save(enabled_key(kind), Json(enabled), std::string("the reminder is ") + (enabled ? "on" : "off"));
}

void ReminderSwitches::store_setting(const std::string& key, const Json& value) {
  save(key, value, "the change holds");
}

void ReminderSwitches::save(const std::string& key, const Json& value, const std::string& meanwhile) {
  // Dumped once, before the branch, so both failure lines print the same text of the value.
  const std::string text = value.dump();
  // With no store, nothing is set or saved; the event below still goes out.
  if (!settings_ || !stores_) {
    diagnostics_ << "cannot store " << key << " " << text << ": the settings file could not be read; " << meanwhile
                 << " until the app ends" << std::endl;
  } else {
    settings_->set(key, value);
    // The callback may run after `save` returns, so it holds copies of the key and text; the
    // diagnostics stream is captured by reference and must outlive the pending save.
    stores_->save_in_background(settings_, [key, text, &out = diagnostics_](std::optional<std::string> error) {
      if (error) out << "cannot store " << key << " " << text << ": " << *error << std::endl;
    });
  }
  // The engine holds the new state either way; a loaded page shows it.
  if (pages_) pages_->emit(kSettingChangedEvent, Json{{"key", key}, {"value", value}});
}

}  // namespace quorvil::reminder_delivery
