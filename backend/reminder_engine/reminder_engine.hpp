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
// Background work. `start` spawns three periodic tasks on the runtime: a
// reminder loop per kind (one tick a second) and the sleep detector (one tick
// every 5 seconds). Each tick is a plain function call, so tests and the
// engine simulator drive a day of ticks on virtual clocks in milliseconds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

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
  static constexpr std::chrono::seconds kReminderTick{1};
  static constexpr std::chrono::seconds kSleepCheckPeriod{5};
  // A gap between two looks of the sleep detector counts as a wake only when
  // it is strictly longer than this.
  static constexpr std::chrono::minutes kWakeThreshold{30};

  // Water 30 min, stand 60 min, snooze 5 min, quiet hours 22:00-07:00 on,
  // both kinds enabled, not running.
  static std::shared_ptr<ReminderEngine> create_default(EngineEnvironment env);

  ReminderEngine(const ReminderEngine&) = delete;
  ReminderEngine& operator=(const ReminderEngine&) = delete;

  // Sets `running`, records the sleep detector's first look and spawns the
  // water loop, the stand loop and the sleep detector, each holding its own
  // reference to this engine and to `app`. A second call while running does
  // nothing.
  void start(std::shared_ptr<EventSink> app);
  // Clears `running`: every background task ends at its next tick. Tasks of an
  // earlier start also end when a new start follows before they noticed.
  void stop();
  bool is_running() const;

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

  // The background tasks that `start` spawns; public so a test can drive one
  // without the others. `generation` is the start they belong to.
  void run_reminder_loop(ReminderKind kind, std::shared_ptr<EventSink> app,
                         std::uint64_t generation);
  void run_sleep_detection(std::uint64_t generation);

 private:
  friend class ReminderLoop;
  friend class SleepDetector;

  explicit ReminderEngine(EngineEnvironment env);

  struct Deadline {
    mutable std::mutex mutex;
    std::optional<std::chrono::nanoseconds> until;  // monotonic instant
  };
  Deadline& deadline(ReminderKind kind);
  const Deadline& deadline(ReminderKind kind) const;
  // Whether a task spawned by start number `generation` should keep going.
  bool keeps_running(std::uint64_t generation) const;

  EngineEnvironment env_;

  // Lock order: last_check_mutex_, water_.mutex, stand_.mutex.
  std::mutex last_check_mutex_;
  std::optional<std::chrono::nanoseconds> last_check_;  // suspend-aware instant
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
};

// One reminder loop's tick: counts a second and, at each due point, emits the
// kind's event unless the kind is disabled, quiet hours are on or the kind is
// snoozed (tested in that order). The counter restarts at every due point
// whatever the gates say. Answers false once the task should end.
class ReminderLoop {
 public:
  ReminderLoop(std::shared_ptr<ReminderEngine> engine, ReminderKind kind,
               std::shared_ptr<EventSink> app, std::uint64_t generation);

  bool tick();
  std::uint64_t counter() const { return counter_; }

 private:
  std::shared_ptr<ReminderEngine> engine_;
  ReminderKind kind_;
  std::shared_ptr<EventSink> app_;
  std::uint64_t generation_;
  std::uint64_t counter_ = 0;
};

// The sleep detector's tick: measures the time since its previous look on the
// suspend-aware clock; a gap longer than 30 minutes writes
// "System wake detected after <gap> - resetting timers" and clears both snooze
// deadlines. Answers false once the task should end.
class SleepDetector {
 public:
  SleepDetector(std::shared_ptr<ReminderEngine> engine, std::uint64_t generation);

  bool tick();

 private:
  std::shared_ptr<ReminderEngine> engine_;
  std::uint64_t generation_;
};

}  // namespace quorvil
