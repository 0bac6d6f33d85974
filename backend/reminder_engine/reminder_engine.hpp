#pragma once

// The reminder engine: the reminder settings in force, the two snooze
// deadlines, the sleep detector's last look and the flag that keeps the
// background tasks alive. It persists nothing and notifies nobody; the tray and
// the interface read what they need when they need it.
//
// Threads. Every scalar setting is a sequentially consistent atomic. The two
// snooze deadlines and the sleep detector's last look each sit behind their
// own lock, always taken in the order last check -> water deadline -> stand
// deadline. Only the sleep detector holds two at once; everything else holds
// one lock at a time. The locks are plain std::mutex: each is held only for the
// store or comparison it protects (never across a wait or a call out), so a
// caller is blocked for no longer than a few instructions. Callers still run
// the snooze, reset and snoozed-test operations as tasks on the runtime, as
// the command layer does.
//
// Background work. `start` does not tick. The engine keeps the reminder
// loops' and the sleep detector's state in closed form (the last due point of
// each kind, the detector's last look) and arms one timer for the next instant
// anything observable can happen: a due point of an enabled kind, a look that
// will see a wake, or the latest instant a hold-up of the process could begin
// to show as a gap (30 minutes after the detector's last look). Every setter,
// snooze, reset, start, stop and resume brings that state up to date first and
// plans again. What comes out (events with their instants, wake lines with
// their gap text) is what a reminder loop ticking every second and a sleep
// detector looking every 5 seconds would produce; tests keep such a tick model
// (reminder_engine/testing/tick_model.hpp) and compare the two.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desk_conditions.hpp"
#include "platform/event_sink.hpp"
#include "platform/json.hpp"
#include "platform/task_runtime.hpp"
#include "reminder_engine/clocks.hpp"

namespace quorvil {

enum class ReminderKind { water, stand };

// "water" or "stand", as the kind is written on the bridge and in events.
std::string_view to_string(ReminderKind kind);

// The snapshot answered by get_reminder_state. Carries neither the quiet-hours
// bounds nor the snooze deadlines.
struct ReminderState {
  bool water_enabled = true;
  bool stand_enabled = true;
  std::uint64_t water_interval = 30;  // minutes
  std::uint64_t stand_interval = 60;  // minutes
  std::uint64_t snooze_duration = 5;  // minutes
  bool quiet_hours_enabled = true;
  bool is_in_quiet_hours = false;  // at the moment of the snapshot

  bool operator==(const ReminderState&) const = default;
};

// The state as a JSON object with its 7 members in the order above.
Json to_json(const ReminderState& state);

// Why a due point was not delivered.
enum class SkipReason {
  off,
  quiet_hours,
  outside_work_hours,
  paused,
  snoozed,
  away,
  do_not_disturb,
  full_screen
};
std::string_view to_string(SkipReason reason);

// What get_reminder_schedule answers for one kind: the next due point that
// will really be delivered, or none, and why the nearest one will not.
struct KindSchedule {
  enum class Reason { scheduled, off, quiet_hours, snoozed, paused, outside_work_hours };
  // Seconds from now (may have a fraction) and the local time of day then.
  std::optional<std::chrono::nanoseconds> next_due_in;
  std::optional<std::string> next_due_local;  // "HH:MM"
  Reason reason = Reason::off;
  // The end of the quiet hours, work-free time, pause or snooze that drops the
  // nearest due point.
  std::optional<std::string> until_local;  // "HH:MM"
  // How long from now until then, so a reader can tell which day it falls on.
  std::optional<std::chrono::nanoseconds> until_in;
  // The desk condition a due point that has fallen due is waiting on: it
  // comes as soon as that ends (unless it has waited too long by then).
  std::optional<SkipReason> held;

  bool operator==(const KindSchedule&) const = default;
};

struct ReminderSchedule {
  KindSchedule water;
  KindSchedule stand;

  bool operator==(const ReminderSchedule&) const = default;
};

std::string_view to_string(KindSchedule::Reason reason);
// {"water": {"next_due_in_seconds", "next_due_local", "reason", "until_local",
//            "until_in_seconds", "held"},
//  "stand": {...}}; absent values are null.
Json to_json(const ReminderSchedule& schedule);

// One due point in the recent list: delivered, or skipped and why.
struct RecentReminder {
  ReminderKind kind = ReminderKind::water;
  std::int64_t at_ms = 0;  // wall clock, ms since 1970 UTC
  std::optional<SkipReason> skipped;
  // Delivered, but its notification could not be shown.
  bool not_shown = false;

  bool operator==(const RecentReminder&) const = default;
};
// {"kind", "at_ms", "delivered", "reason": null | reason | "not_shown"}
Json to_json(const RecentReminder& reminder);

// The days of the week work hours apply on, Monday first (bit 0) to Sunday (bit 6).
using WorkDays = std::uint8_t;
inline constexpr WorkDays kMondayToFriday = 0x1F;
// "mon" .. "sun" -> 0 .. 6.
std::optional<unsigned> parse_weekday(std::string_view name);
std::string_view weekday_name(unsigned weekday);

// What the engine needs from its surroundings.
struct EngineEnvironment {
  std::shared_ptr<EngineClocks> clocks;
  std::shared_ptr<TaskRuntime> runtime;
  // Writes one diagnostic line (without its line break) to standard output.
  std::function<void(std::string_view)> write_line;
};

// The real clocks, `runtime`, and a write_line that writes the line and "\n"
// to standard output and flushes.
EngineEnvironment make_system_environment(std::shared_ptr<TaskRuntime> runtime);

class ReminderEngine : public std::enable_shared_from_this<ReminderEngine> {
 public:
  // The cadence of the reminder countdowns and of the sleep detector's looks.
  static constexpr std::chrono::seconds kReminderTick{1};
  static constexpr std::chrono::seconds kSleepCheckPeriod{5};
  // The event sent whenever the schedule answered by schedule() changes.
  static constexpr std::string_view kScheduleEvent = "reminder:schedule";
  // The event sent for every due point that is not delivered:
  // {"kind", "reason"}. "off" is the reason for the due points of a kind
  // that is switched off, and for a held or returning reminder that finds its
  // kind switched off.
  static constexpr std::string_view kSkippedEvent = "reminder:skipped";
  // How long a due point held by a desk condition may wait for it to end.
  static constexpr std::chrono::minutes kHoldLimit{10};
  // How many delivered and skipped due points the recent list keeps.
  static constexpr std::size_t kRecentLimit = 50;
  // A gap between two looks of the sleep detector counts as a wake only when
  // it is strictly longer than this.
  static constexpr std::chrono::minutes kWakeThreshold{30};

  // Water 30 min, stand 60 min, snooze 5 min, quiet hours 22:00-07:00 on,
  // both kinds enabled, not running.
  static std::shared_ptr<ReminderEngine> create_default(EngineEnvironment env);

  ~ReminderEngine();
  ReminderEngine(const ReminderEngine&) = delete;
  ReminderEngine& operator=(const ReminderEngine&) = delete;

  // Sets `running`, records the sleep detector's first look and starts the
  // countdowns from the current instant of the timers' clock: their first
  // second is evaluated at the runtime's next turn, later ones every second
  // on that clock. Events go to `app`. A second call while running does nothing.
  void start(std::shared_ptr<EventSink> app);
  // Clears `running`: nothing is emitted or written any more and the timer is
  // cancelled. Only a new start runs again, with fresh countdowns.
  void stop();
  bool is_running() const;

  // The system has just resumed from a suspend (for instance logind's
  // PrepareForSleep(false)): the time the suspend-aware clock gained shows as
  // a gap at the sleep detector's next look. Without this call the gap is
  // still found, only later: at the next instant the engine wakes anyway.
  void resumed();
  // The local time or time zone may have changed: plans again, so the
  // schedule event tells the new local times.
  void local_time_changed();

  // For a driver other than the engine's own schedule (the tick model that
  // tests keep as a reference): sets `running` without planning anything and
  // answers the number of this run, or nothing when the engine already runs.
  std::optional<std::uint64_t> start_unscheduled();
  // Whether work of run number `run` should go on.
  bool keeps_running(std::uint64_t run) const;

  // The next due point of each kind that will be delivered, given the
  // interval, the switch, quiet hours and snoozes (a later sleep could still
  // clear a snooze). Before start, or while another driver runs the engine,
  // both kinds answer `off`.
  ReminderSchedule schedule();

  bool water_enabled() const;
  bool stand_enabled() const;
  void set_water_enabled(bool enabled);
  void set_stand_enabled(bool enabled);
  // Negates the flag in one atomic read-modify-write.
  void flip_water_enabled();
  void flip_stand_enabled();

  // Intervals and the snooze duration in minutes; any value is taken. An
  // interval of 0 falls due at every tick.
  void set_water_interval(std::uint64_t minutes);
  void set_stand_interval(std::uint64_t minutes);
  void set_snooze_duration(std::uint64_t minutes);
  std::uint64_t water_interval() const;
  std::uint64_t stand_interval() const;
  std::uint64_t snooze_duration() const;
  std::uint64_t interval(ReminderKind kind) const;
  bool enabled(ReminderKind kind) const;

  void set_quiet_hours_enabled(bool enabled);
  // "HH:MM" (one or two digits each). Text that does not parse is ignored.
  void set_quiet_hours_start(std::string_view time);
  void set_quiet_hours_end(std::string_view time);
  bool quiet_hours_enabled() const;
  // Minutes of the day.
  std::uint64_t quiet_hours_start() const;
  std::uint64_t quiet_hours_end() const;

  // Work hours: a due point outside them is dropped (after the quiet-hours
  // gate). The bounds are "HH:MM"; an end before the start runs across
  // midnight, equal bounds mean the whole day. The day is the local weekday
  // of the due point, except that hours past midnight belong to the day the
  // stretch started on (a Friday night shift runs into Saturday morning).
  void set_work_hours_enabled(bool enabled);
  void set_work_hours_start(std::string_view time);
  void set_work_hours_end(std::string_view time);
  void set_work_days(WorkDays days);
  bool work_hours_enabled() const;
  std::uint64_t work_hours_start() const;  // minute of the day
  std::uint64_t work_hours_end() const;
  WorkDays work_days() const;
  // Whether the local time now lies in work hours (true when they are off).
  bool is_in_work_hours() const;

  // A pause holds both kinds until a wall-clock instant (ms since 1970 UTC).
  // It survives a restart when the caller stores it and gives it back.
  void pause_for(std::uint64_t minutes);
  // Until the end of the coming quiet hours, or 07:00 when they are off.
  void pause_until_tomorrow();
  void resume();
  // Sets the pause's end as stored; an end already past means no pause.
  void restore_pause(std::optional<std::int64_t> until_ms);
  // The pause's end while it lies ahead.
  std::optional<std::int64_t> paused_until_ms() const;
  // The local "HH:MM" of the pause's end while it lies ahead.
  std::optional<std::string> paused_until_local() const;
  bool is_paused() const;
  // Called (outside the engine's locks) with the new end after every pause,
  // resume_reminders or restore that changes it; nothing for no pause.
  void set_pause_listener(std::function<void(std::optional<std::int64_t>)> listener);

  // A due point dropped by a snooze comes back once at the snooze's end
  // (at the first second of the countdown from then), unless a gate holds it then.
  void set_snooze_comeback_enabled(bool enabled);
  bool snooze_comeback_enabled() const;

  // While smart pausing is on, a due point is held while any desk condition
  // holds, delivered at the first second after they all end if that is within
  // kHoldLimit of it, else dropped with the condition's reason (away before
  // Do Not Disturb before full screen). An away stretch at least as long as the
  // snooze duration restarts the stand countdown from the return.
  void set_smart_pause_enabled(bool enabled);
  bool smart_pause_enabled() const;
  // Called (outside the engine's locks) with the switch after every
  // set_smart_pause_enabled, so the desktop's sources are watched only while
  // it is on.
  void set_smart_pause_listener(std::function<void(bool)> listener);
  void set_desk_conditions(DeskConditions now);
  DeskConditions desk_conditions() const;

  // The gates of a due point of `kind` at this moment, in order: off, quiet
  // hours, work hours, paused, snoozed. Nothing when it may be delivered.
  std::optional<SkipReason> gate(ReminderKind kind, bool with_snooze = true) const;
  // The desk condition that holds due points now, if smart pausing is on.
  std::optional<SkipReason> holding_condition() const;
  // For the tick model: whether an away stretch has restarted the stand
  // countdown since the last call (answers true once per restart).
  bool take_stand_break();
  // The kind's snooze deadline (monotonic), set or not, past or not.
  std::optional<std::chrono::nanoseconds> snooze_deadline(ReminderKind kind) const;

  // Newest first, at most kRecentLimit.
  std::vector<RecentReminder> recent_reminders() const;
  // Adds a due point's outcome to the recent list, stamped with the wall clock now.
  void note_outcome(ReminderKind kind, std::optional<SkipReason> skipped);
  // Marks the newest delivered reminder of `kind` as not shown: whoever took
  // it could not put its notification on the screen.
  void note_not_shown(ReminderKind kind);

  ReminderState get_state() const;
  // False when quiet hours are off (without reading the clock); otherwise
  // whether the local time of day lies in the quiet period.
  bool is_in_quiet_hours() const;

  // Sets the kind's deadline to now + the snooze duration, replacing any
  // earlier deadline, even a later one.
  void snooze_water();
  void snooze_stand();
  void snooze(ReminderKind kind);
  // Snoozes water, then stand, each deadline taken at its own moment.
  void snooze_next();
  // Clears the kind's deadline and nothing else.
  void reset_water();
  void reset_stand();
  void reset(ReminderKind kind);
  // True while the kind's deadline is set and not yet reached.
  bool is_water_snoozed() const;
  bool is_stand_snoozed() const;
  bool is_snoozed(ReminderKind kind) const;

  const EngineEnvironment& environment() const;

 private:
  explicit ReminderEngine(EngineEnvironment env);

  struct Deadline {
    mutable std::mutex mutex;
    std::optional<std::chrono::nanoseconds> until;  // monotonic instant
  };
  Deadline& deadline(ReminderKind kind);
  const Deadline& deadline(ReminderKind kind) const;
  struct Scheduler;
  struct Outputs;
  struct Now;

  // Runs `change` with the schedule brought up to date before and planned
  // again after it, then delivers what came out.
  template <typename Change>
  void change_and_plan(Change&& change);
  void on_timer(const TimerFiring& firing);
  void deliver(Outputs& outputs);

  // All of these run with schedule_mutex_ held.
  Now read_now() const;
  void catch_up_to_now(const Now& now, Outputs& out);
  void adopt_unannounced_suspend(const Now& now);
  void run_ticks(std::int64_t last, bool on_time, const Now& now, Outputs& out);
  void run_due_points(std::int64_t from, std::int64_t to, bool on_time, const Now& now,
                      Outputs& out);
  void look(std::chrono::nanoseconds suspend_aware, Outputs& out);
  void plan(const Now& now, Outputs& out);
  void run_kind(int i, std::int64_t from, std::int64_t to, bool on_time, const Now& now,
                std::vector<std::pair<std::int64_t, std::optional<SkipReason>>>& out);
  ReminderSchedule compute_schedule(const Now& now) const;
  KindSchedule compute_kind_schedule(ReminderKind kind, const Now& now) const;
  bool in_work_hours_at(std::uint64_t minute, unsigned weekday) const;
  void set_pause(std::optional<std::int64_t> until_ms);

  EngineEnvironment env_;

  // Lock order: schedule_mutex_, water_.mutex, stand_.mutex.
  std::mutex schedule_mutex_;
  std::unique_ptr<Scheduler> scheduler_;  // guarded by schedule_mutex_
  Deadline water_;
  Deadline stand_;

  std::atomic<std::uint64_t> water_interval_{30};
  std::atomic<std::uint64_t> stand_interval_{60};
  std::atomic<std::uint64_t> snooze_duration_{5};
  std::atomic<std::uint64_t> quiet_hours_start_{22 * 60};
  std::atomic<std::uint64_t> quiet_hours_end_{7 * 60};
  std::atomic<bool> water_enabled_{true};
  std::atomic<bool> stand_enabled_{true};
  std::atomic<bool> quiet_hours_enabled_{true};
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> generation_{0};

  std::atomic<bool> work_hours_enabled_{false};
  std::atomic<std::uint64_t> work_hours_start_{9 * 60};
  std::atomic<std::uint64_t> work_hours_end_{18 * 60};
  std::atomic<WorkDays> work_days_{kMondayToFriday};
  // The pause's end on the wall clock; kNoPause when there is none.
  static constexpr std::int64_t kNoPause = std::numeric_limits<std::int64_t>::min();
  std::atomic<std::int64_t> paused_until_ms_{kNoPause};
  std::atomic<bool> snooze_comeback_enabled_{false};
  std::atomic<bool> smart_pause_enabled_{false};
  std::atomic<unsigned> desk_{0};  // bit 0 away, 1 dnd, 2 full screen
  std::atomic<bool> stand_break_{false};

  mutable std::mutex side_mutex_;  // guards the members below; taken last
  std::chrono::nanoseconds away_since_{0};
  std::function<void(std::optional<std::int64_t>)> pause_listener_;
  std::function<void(bool)> smart_pause_listener_;
  std::deque<RecentReminder> recent_;
};

}  // namespace quorvil
