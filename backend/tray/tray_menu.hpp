#pragma once

// The tray icon's menu as plain data, and what each of its entries does.
//
// build_tray_menu reads the engine's schedule, its two reminder flags and its
// pause and describes the entries: an inactive first line saying when each
// reminder comes next (or until when all are paused), then the controls. The platform layer draws the
// description as a native menu and reports activations back to
// handle_tray_menu_event by entry identifier. A later description with the
// same layout (same_layout) is applied to the drawn menu in place, entry by
// entry, instead of replacing it. Nothing here touches a toolkit, so the menu
// and its handler are tested without a display.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reminder_engine/reminder_engine.hpp"

namespace quorvil::tray {

inline constexpr std::string_view kTrayId = "main-tray";

struct TrayMenuEntry {
  enum class Kind { check, normal, separator };

  Kind kind = Kind::normal;
  std::string id;
  std::string text;
  std::string accelerator;  // e.g. "CmdOrCtrl+Q"; empty for none
  bool checked = false;
  bool enabled = true;

  bool operator==(const TrayMenuEntry&) const = default;
};

struct TrayMenu {
  std::vector<TrayMenuEntry> entries;

  bool operator==(const TrayMenu&) const = default;
};

// What the menu reads and drives: the engine's flags, schedule and
// operations, the stored settings, the tray itself, the settings window and
// the app's exit.
class TrayApplication {
 public:
  virtual ~TrayApplication() = default;

  virtual bool water_enabled() const = 0;
  virtual bool stand_enabled() const = 0;
  // When each kind is next delivered, as the engine answers get_reminder_schedule.
  virtual ReminderSchedule schedule() const = 0;
  virtual void flip_water_enabled() = 0;
  virtual void flip_stand_enabled() = 0;
  // Writes a kind's switch to the settings file under the key the pages use
  // ("water_enabled", "stand_enabled") and tells a loaded page; returns at
  // once. A failure is reported by the app, never here.
  virtual void store_enabled(ReminderKind kind, bool enabled) = 0;
  // Starts snoozing both kinds on the async runtime; returns at once.
  virtual void spawn_snooze_next() = 0;
  // Until the setup is finished no reminder is shown, whatever the schedule says.
  virtual bool setup_finished() const { return true; }
  // The local "HH:MM" a pause ends at while one lies ahead.
  virtual std::optional<std::string> paused_until_local() const { return std::nullopt; }
  // Pauses both kinds for `minutes`, or until the end of the coming quiet
  // hours, or ends the pause. The engine reports the change to whoever stores it.
  virtual void pause_for(std::uint64_t /*minutes*/) {}
  virtual void pause_until_tomorrow() {}
  virtual void resume() {}
  virtual void stop_engine() = 0;

  // Shows `menu` as the menu of the tray icon `tray_id`; false when there is no such icon.
  virtual bool set_tray_menu(std::string_view tray_id, const TrayMenu& menu) = 0;
  virtual void open_settings_window() = 0;
  virtual void write_line(std::string_view line) = 0;
  virtual void exit(int status) = 0;
};

// The first, inactive line: "Water 9:06 · Stand 9:36", "Water snoozed until
// 8:31 · Stand paused", "Water quiet until 7:00 · …" (local times, no leading
// zero on the hour), or "Paused until 14:30" while a pause lasts; before the
// setup is finished, kSetupLine.
std::string schedule_line(const ReminderSchedule& schedule);
inline constexpr std::string_view kSetupLine = "Reminders start once the setup is finished";
std::string schedule_line(const ReminderSchedule& schedule, const std::optional<std::string>& paused_until);

TrayMenu build_tray_menu(const TrayApplication& app);

// Builds the menu afresh and shows it; for when the schedule or a flag changed
// somewhere else (a page, a notification, a due point passing).
void refresh_tray_menu(TrayApplication& app);

// Acts on the activation of the entry `id`; identifiers of other menus are ignored.
void handle_tray_menu_event(TrayApplication& app, std::string_view id);

// Whether `next` has the entries of `current` (kinds, identifiers and
// accelerators, in order), so a drawn `current` can become `next` by updating
// its entries' texts, checks and enabled states.
bool same_layout(const TrayMenu& current, const TrayMenu& next);

// The positions of the entries whose text, check or enabled state differ
// between two menus of the same layout.
std::vector<std::size_t> changed_entries(const TrayMenu& current, const TrayMenu& next);

}  // namespace quorvil::tray
