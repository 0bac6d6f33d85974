/*
 * Turns engine state, read through TrayApplication, into a TrayMenu description, and maps entry
 * identifiers back onto engine calls. build_tray_menu composes its first line from kind_line for
 * each kind, joined by schedule_line, with short_clock trimming times. handle_tray_menu_event acts
 * on a click and rebuilds the menu through refresh_tray_menu after toggles, pauses and resume.
 * same_layout and changed_entries compare two descriptions, so a drawn menu can be patched in
 * place.
 */
#include "tray/tray_menu.hpp"

namespace quorvil::tray {

namespace {

// Fields follow TrayMenuEntry's declaration order (kind, id, text, accelerator, checked, enabled);
// check entries never carry an accelerator.
TrayMenuEntry check(std::string id, std::string text, bool checked) {
  return {TrayMenuEntry::Kind::check, std::move(id), std::move(text), "", checked, true};
}

TrayMenuEntry entry(std::string id, std::string text, std::string accelerator = "") {
  return {TrayMenuEntry::Kind::normal, std::move(id), std::move(text), std::move(accelerator), false, true};
}

// Separators all share the empty identifier, so same_layout tells them apart only by position.
TrayMenuEntry separator() { return {TrayMenuEntry::Kind::separator, "", "", "", false, true}; }

// "09:06" → "9:06"; anything else as it is.
std::string short_clock(const std::string& text) {
  // Only a five-character text starting with '0' is shortened: "09:06" becomes "9:06", while
  // "10:30" and "9:06" stay as they are.
  if (text.size() == 5 && text[0] == '0') return text.substr(1);
  return text;
}

std::string kind_line(std::string_view name, const KindSchedule& kind) {
  std::string line(name);
  // A hold (away, Do Not Disturb, full screen) outranks the schedule reason; any other SkipReason
  // falls through to the reason switch.
  if (kind.held) {
    switch (*kind.held) {
      case SkipReason::away:
        return line + " waiting until you are back";
      case SkipReason::do_not_disturb:
        return line + " waiting until Do Not Disturb ends";
      case SkipReason::full_screen:
        return line + " waiting until full screen ends";
      default:
        break;
    }
  }
  switch (kind.reason) {
    case KindSchedule::Reason::off:
      return line + " paused";
    case KindSchedule::Reason::snoozed:
      // Each timed reason names its end when until_local is given, e.g. "08:31" gives "Water
      // snoozed until 8:31"; without it only the bare word follows the name.
      return kind.until_local ? line + " snoozed until " + short_clock(*kind.until_local) : line + " snoozed";
    case KindSchedule::Reason::quiet_hours:
      return kind.until_local ? line + " quiet until " + short_clock(*kind.until_local) : line + " quiet";
    case KindSchedule::Reason::paused:
      return kind.until_local ? line + " paused until " + short_clock(*kind.until_local) : line + " paused";
    case KindSchedule::Reason::outside_work_hours:
      return kind.until_local ? line + " after work until " + short_clock(*kind.until_local)
                              : line + " after work";
    case KindSchedule::Reason::scheduled:
      break;
  }
  // Reached for Reason::scheduled: the next due time, e.g. "Stand 9:36", or "not due soon" when
  // the engine gives none.
  return kind.next_due_local ? line + " " + short_clock(*kind.next_due_local) : line + " not due soon";
}

// Flips the kind, stores what the engine now holds, then shows it.
void toggle(TrayApplication& app, ReminderKind kind) {
  bool water = kind == ReminderKind::water;
  water ? app.flip_water_enabled() : app.flip_stand_enabled();
  app.store_enabled(kind, water ? app.water_enabled() : app.stand_enabled());
  // Rebuilding afterwards makes the check mark follow the engine's flag.
  refresh_tray_menu(app);
}

}  // namespace

std::string schedule_line(const ReminderSchedule& schedule) {
  return kind_line("Water", schedule.water) + " · " + kind_line("Stand", schedule.stand);
}

// A pause outranks the per-kind schedule: while one lasts the line is only "Paused until 14:30".
std::string schedule_line(const ReminderSchedule& schedule, const std::optional<std::string>& paused_until) {
  if (paused_until) return "Paused until " + short_clock(*paused_until);
  return schedule_line(schedule);
}

TrayMenu build_tray_menu(const TrayApplication& app) {
  auto paused_until = app.paused_until_local();
  TrayMenuEntry next =
      entry("schedule", app.setup_finished() ? schedule_line(app.schedule(), paused_until) : std::string(kSetupLine));
  // The first line is information only; its "schedule" identifier also matches nothing in
  // handle_tray_menu_event.
  next.enabled = false;
  TrayMenuEntry resume = entry("resume", "▶️ Resume");
  // Resume is clickable only while paused_until_local reports a pause ahead.
  resume.enabled = paused_until.has_value();
  TrayMenu menu;
  // Only texts, checks and enabled flags vary between builds, so two menus from this function
  // always pass same_layout.
  menu.entries = {
      std::move(next),
      check("water", "💧 Water Reminder", app.water_enabled()),
      check("stand", "🧍 Stand Reminder", app.stand_enabled()),
      separator(),
      entry("snooze", "😴 Snooze Next Reminder"),
      entry("pause_30", "⏸️ Pause for 30 minutes"),
      entry("pause_60", "⏸️ Pause for 1 hour"),
      entry("pause_tomorrow", "🌙 Pause until tomorrow"),
      std::move(resume),
      separator(),
      entry("settings", "⚙️ Settings...", "CmdOrCtrl+,"),
      separator(),
      entry("quit", "Quit Quorvil", "CmdOrCtrl+Q"),
  };
  return menu;
}

void refresh_tray_menu(TrayApplication& app) { app.set_tray_menu(kTrayId, build_tray_menu(app)); }

void handle_tray_menu_event(TrayApplication& app, std::string_view id) {
  if (id == "water") {
    toggle(app, ReminderKind::water);
  } else if (id == "stand") {
    toggle(app, ReminderKind::stand);
  } else if (id == "snooze") {
    // No refresh follows here, unlike the pause branches.
    app.spawn_snooze_next();
    app.write_line("Snooze clicked - next reminder will be snoozed");
  } else if (id == "pause_30" || id == "pause_60") {
    app.pause_for(id == "pause_30" ? 30 : 60);
    app.write_line(id == "pause_30" ? "Reminders paused for 30 minutes" : "Reminders paused for 1 hour");
    refresh_tray_menu(app);
  } else if (id == "pause_tomorrow") {
    app.pause_until_tomorrow();
    app.write_line("Reminders paused until tomorrow");
    refresh_tray_menu(app);
  } else if (id == "resume") {
    app.resume();
    app.write_line("Reminders resumed");
    refresh_tray_menu(app);
  } else if (id == "settings") {
    app.open_settings_window();
  } else if (id == "quit") {
    // The engine is stopped before exit is requested with status 0.
    app.stop_engine();
    app.exit(0);
  }
}

// Text, checked and enabled are left out because they are what an in-place update may change; two
// empty menus count as the same layout.
bool same_layout(const TrayMenu& current, const TrayMenu& next) {
  if (current.entries.size() != next.entries.size()) return false;
  for (std::size_t i = 0; i < current.entries.size(); ++i) {
    const auto& a = current.entries[i];
    const auto& b = next.entries[i];
    if (a.kind != b.kind || a.id != b.id || a.accelerator != b.accelerator) return false;
  }
  return true;
}

// Walks only the shorter menu; e.g. starting a pause changes the first line and resume's enabled
// flag, giving {0, 8}.
std::vector<std::size_t> changed_entries(const TrayMenu& current, const TrayMenu& next) {
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < current.entries.size() && i < next.entries.size(); ++i) {
    const auto& a = current.entries[i];
    const auto& b = next.entries[i];
    if (a.text != b.text || a.checked != b.checked || a.enabled != b.enabled) changed.push_back(i);
  }
  return changed;
}

}  // namespace quorvil::tray
