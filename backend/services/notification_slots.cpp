/*
 * Maps a page's action type to a reminder kind, builds a reminder's presentation and keeps one
 * on-screen notification id per kind. `shown` records an id after removing any kind that held it,
 * `replaces` looks that id up, and `forget` removes every kind that holds it.
 */
#include "services/notification_slots.hpp"

#include <iterator>

namespace quorvil::services {

std::string reminder_kind_of_action_type(std::string_view action_type) {
  if (action_type == "WATER_REMINDER") return "water";
  if (action_type == "STAND_REMINDER") return "stand";
  return "";
}

Presentation reminder_presentation(bool keep_on_screen) {
  Presentation look;
  look.category = kReminderCategory;
  if (keep_on_screen) {
    look.resident = true;
    look.expire_timeout = 0;
  }
  return look;
}

std::uint32_t NotificationSlots::replaces(const std::string& kind) const {
  auto found = on_screen_.find(kind);
  return found == on_screen_.end() ? 0 : found->second;
}

void NotificationSlots::shown(const std::string& kind, std::uint32_t id) {
  // An empty kind or id 0 is never recorded, because 0 is what `replaces` answers when a kind has
  // no slot.
  if (kind.empty() || id == 0) return;
  // A server that reuses a closed notification's id for another kind: that one is gone.
  forget(id);
  on_screen_[kind] = id;
}

void NotificationSlots::forget(std::uint32_t id) {
  for (auto it = on_screen_.begin(); it != on_screen_.end();) {
    it = it->second == id ? on_screen_.erase(it) : std::next(it);
  }
}

}  // namespace quorvil::services
