#pragma once

// The user's stored choices that the back end acts on by itself, read from
// the settings file ("settings.json") that the interface writes.
//
// Reading is lenient: a missing file or key, or a key holding null, gives the
// default; a value of the wrong type, an interval outside what the interface
// offers, a snooze length it does not offer, or a time that is not "HH:MM" is
// corrected or ignored with one diagnostic line each, so nothing stored can
// make the engine misbehave (a stored interval of 0 would otherwise mean a
// reminder every second).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace quorvil {
class ReminderEngine;
}

namespace quorvil::reminder_delivery {

// The longest reminder interval the interface offers, in minutes.
inline constexpr std::uint64_t kMaxInterval = 120;
// The snooze lengths the interface offers, in minutes.
inline constexpr std::uint64_t kSnoozeChoices[] = {5, 10, 15};

struct StoredSettings {
  bool onboarding_completed = false;
  bool water_enabled = true;
  bool stand_enabled = true;
  std::uint64_t water_interval = 30;
  std::uint64_t stand_interval = 60;
  std::uint64_t snooze_duration = 5;
  bool quiet_hours_enabled = true;
  std::string quiet_hours_start = "22:00";
  std::string quiet_hours_end = "07:00";
  bool work_hours_enabled = false;
  std::string work_hours_start = "09:00";
  std::string work_hours_end = "18:00";
  // Day names "mon" .. "sun", in the order stored.
  std::vector<std::string> work_days = {"mon", "tue", "wed", "thu", "fri"};
  // The end of a pause, milliseconds since 1970; none when not paused.
  std::optional<std::int64_t> paused_until;
  bool smart_pause_enabled = false;
  bool snooze_comeback_enabled = false;
  bool auto_update_enabled = true;
  // "Keep reminders on screen until I answer".
  bool keep_reminders_on_screen = false;
  // Milliseconds since 1970 of the last update check; none before the first.
  std::optional<std::int64_t> last_update_check;

  bool operator==(const StoredSettings&) const = default;
};

// The key of "Keep reminders on screen until I answer". The back end reads
// it afresh for every reminder (keeps_reminders_on_screen), so a change the
// page stores counts from the next reminder on.
inline constexpr const char* kKeepRemindersOnScreenKey = "keep_reminders_on_screen";

// Whether the value stored under that key now asks to keep reminders on
// screen: only true does (absent, null or anything else: no).
bool keeps_reminders_on_screen(const std::optional<Json>& stored);

// Reads the settings file's object (anything else counts as empty).
StoredSettings read_stored_settings(const Json& file, std::ostream& diagnostics);

// Hands the reminder settings to the engine, as the interface's commands would,
// and the stored pause's end (an end already past means no pause).
void apply_stored_settings(const StoredSettings& settings, ReminderEngine& engine);

// Whether the automatic update check is due at `now_ms`: updates are on and
// no check ran in the last 24 hours (a check time ahead of now counts as recent).
bool update_check_due(const StoredSettings& settings, std::int64_t now_ms);

}  // namespace quorvil::reminder_delivery
