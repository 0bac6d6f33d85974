#pragma once

// The back end's own commands: the calls by which the interface drives and
// reads the reminder engine. Each command decodes its argument (if it has
// one), calls one engine operation and answers JSON.
//
// "Now" commands (flags, intervals, quiet hours, the state snapshot, the
// schedule of the next delivered reminders) answer
// inline on the calling thread, the main thread in the app. "Task" commands
// (snooze_next, snooze_water, snooze_stand, reset_water, reset_stand) are
// spawned on the runtime and answer once the engine operation is done, so
// their replies may come in a different order from the calls.
//
// A missing or mistyped argument is rejected before the engine is reached,
// with a text naming the argument and the command, e.g.
// "invalid args `minutes` for command `set_water_interval`: expected a
// non-negative whole number, got -5". Unknown names are the router's to reject.

#include <memory>
#include <string_view>

#include "bridge/router.hpp"
#include "platform/task_runtime.hpp"
#include "reminder_engine/reminder_engine.hpp"

namespace quorvil {

void register_engine_commands(bridge::Router& router, std::shared_ptr<ReminderEngine> engine,
                              TaskRuntime& runtime);

// The names registered above, in table order.
inline constexpr std::string_view kEngineCommandNames[] = {
    "get_water_enabled",     "get_stand_enabled",
    "set_water_enabled",     "set_stand_enabled",
    "set_water_interval",    "set_stand_interval",
    "set_snooze_duration",   "set_quiet_hours_enabled",
    "set_quiet_hours_start", "set_quiet_hours_end",
    "get_reminder_state",    "get_reminder_schedule",
    "snooze_next",           "snooze_water",
    "snooze_stand",          "reset_water",
    "reset_stand",           "set_work_hours_enabled",
    "set_work_hours_start",  "set_work_hours_end",
    "set_work_days",         "set_smart_pause_enabled",
    "set_snooze_comeback_enabled", "pause_reminders",
    "pause_until_tomorrow",  "resume_reminders",
    "get_pause_state",       "get_recent_reminders",
    "note_reminder_not_shown",
};

}  // namespace quorvil
