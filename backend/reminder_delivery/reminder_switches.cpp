#include "reminder_delivery/reminder_switches.hpp"

#include <string>

namespace quorvil::reminder_delivery {

const char* enabled_key(ReminderKind kind) { return kind == ReminderKind::water ? "water_enabled" : "stand_enabled"; }

ReminderSwitches::ReminderSwitches(std::shared_ptr<services::StoreService> stores,
                                   std::shared_ptr<services::KeyValueStore> settings,
                                   std::shared_ptr<bridge::EventHub> pages, std::ostream& diagnostics)
    : stores_(std::move(stores)), settings_(std::move(settings)), pages_(std::move(pages)), diagnostics_(diagnostics) {}

void ReminderSwitches::store(ReminderKind kind, bool enabled) {
  const std::string key = enabled_key(kind);
  const std::string state = enabled ? "on" : "off";
  if (!settings_ || !stores_) {
    diagnostics_ << "cannot store " << key << " " << (enabled ? "true" : "false")
                 << ": the settings file could not be read; the reminder is " << state << " until the app ends"
                 << std::endl;
  } else {
    settings_->set(key, enabled);
    stores_->save_in_background(settings_, [key, enabled, &out = diagnostics_](std::optional<std::string> error) {
      if (error) out << "cannot store " << key << " " << (enabled ? "true" : "false") << ": " << *error << std::endl;
    });
  }
  // The engine holds the new state either way; a loaded page shows it.
  if (pages_) pages_->emit(kSettingChangedEvent, Json{{"key", key}, {"value", enabled}});
}

}  // namespace quorvil::reminder_delivery
