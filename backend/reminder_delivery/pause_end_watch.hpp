#pragma once

// Tells when a pause of both reminders has run out. The engine plans nothing
// for a pause's end (a due point it held was dropped when it fell due), but
// what the tray's status line and its Resume entry say changes then.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/task_runtime.hpp"
#include "reminder_engine/reminder_engine.hpp"

namespace quorvil::reminder_delivery {

class PauseEndWatch {
 public:
  // `ended` runs on a worker thread of `runtime` once the engine's pause has
  // run out, for each pause that does.
  PauseEndWatch(TaskRuntime& runtime, std::shared_ptr<ReminderEngine> engine, std::function<void()> ended);
  ~PauseEndWatch();

  PauseEndWatch(const PauseEndWatch&) = delete;
  PauseEndWatch& operator=(const PauseEndWatch&) = delete;

  // The pause's new end, in ms since 1970 UTC; nothing when there is no pause.
  void pause_changed(std::optional<std::int64_t> until_ms);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::shared_ptr<TaskTimer> timer_;
};

}  // namespace quorvil::reminder_delivery
