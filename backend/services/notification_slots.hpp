#pragma once

// How reminder notifications are presented: the category they carry, whether
// the server is asked to keep them on screen, and which one of each kind is
// still on screen, so that the next reminder of that kind replaces it instead
// of stacking a second one beside it. The notification service applies this
// to the back end's reminders and to a page's alike.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quorvil::services {

// The freedesktop category list has no reminders, so reminders carry a
// vendor category ("x-" vendor "." class).
inline constexpr const char* kReminderCategory = "x-quorvil.reminder";

// The reminder kind ("water", "stand") that a page's action type stands for
// ("WATER_REMINDER", "STAND_REMINDER"), or "" when it is no reminder's.
std::string reminder_kind_of_action_type(std::string_view action_type);

// What a notification asks of the server besides its text and actions.
struct Presentation {
  std::string category;  // "" for none
  // Stays on screen after an action until the app closes it.
  bool resident = false;
  // Milliseconds until it expires: -1 lets the server choose, 0 never.
  std::int32_t expire_timeout = -1;

  bool operator==(const Presentation&) const = default;
};

// A reminder's presentation; `keep_on_screen` is the user's "keep reminders
// on screen until I answer".
Presentation reminder_presentation(bool keep_on_screen);

// The notification server's id of the reminder of each kind that is on
// screen. The server reports a notification closed or answered; either way
// it has left the screen, and the next one of its kind stands alone.
class NotificationSlots {
 public:
  // The id a new notification of `kind` replaces; 0 when none of its kind is on screen.
  std::uint32_t replaces(const std::string& kind) const;
  // A notification of `kind` is on screen under `id` (a replacement may keep the id).
  void shown(const std::string& kind, std::uint32_t id);
  // The notification `id` has left the screen (closed, or an action was picked).
  void forget(std::uint32_t id);
  // The server went away; a new one knows none of our notifications.
  void clear() { on_screen_.clear(); }

 private:
  std::map<std::string, std::uint32_t, std::less<>> on_screen_;
};

}  // namespace quorvil::services
