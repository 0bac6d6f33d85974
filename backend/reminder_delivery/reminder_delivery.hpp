#pragma once

// The reminder road without a page: decides, for every reminder the engine
// emits, whether a page handles it or the back end does.
//
// ReminderDelivery is the event sink the engine emits to. For
// "reminder:water" and "reminder:stand" it asks the event hub to deliver the
// event only if a page listens for it; the hub checks and delivers under one
// lock, so each reminder goes exactly one way even while a page is loading or
// unloading. When no page listens, the back end shows the reminder's
// notification itself (same title, body, buttons and sound as the page's)
// and handles its buttons: "done" resets the kind's snooze, "snooze" snoozes
// the kind, each recorded in the activity journal, which a page merges into
// its statistics when it next loads. Actions on these notifications come back
// only here, even when a page has loaded since. Its snooze button names the
// engine's snooze length at the moment it is shown. Every other event goes to
// the pages as before; the schedule event also to `schedule_changed` (the tray). Each reminder writes one line saying which way it went.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "activity_journal/activity_journal.hpp"
#include "bridge/event_hub.hpp"
#include "platform/event_sink.hpp"
#include "platform/notifier.hpp"
#include "platform/task_runtime.hpp"

namespace quorvil {
class ReminderEngine;
}

namespace quorvil::reminder_delivery {

// The event a page hears when the back end has recorded something it should merge.
inline constexpr const char* kActivityRecordedEvent = "activity:recorded";

// The notification of a reminder kind ("water" or "stand"), as the page shows
// it: its snooze button names the snooze length, "Snooze 15m".
Notifier::Notification reminder_notification(std::string_view kind, bool sound, std::uint64_t snooze_minutes);

class ReminderDelivery final : public EventSink {
 public:
  struct Parts {
    std::shared_ptr<bridge::EventHub> pages;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<ReminderEngine> engine;
    TaskRuntime* runtime = nullptr;  // where the engine's snooze and reset run
    std::shared_ptr<activity_journal::ActivityJournal> journal;
    std::function<std::int64_t()> now_ms;  // wall-clock milliseconds since 1970
    std::function<void(std::string_view)> write_line;
    bool sound = true;
    // Whether the user has finished the setup; until then a reminder no page
    // takes is dropped, as the page drops it while its setup is on screen.
    // Absent: always finished.
    std::function<bool()> setup_finished;
    // Hears every "reminder:schedule" the engine sends, after the pages; any thread.
    std::function<void(const Json& schedule)> schedule_changed;
  };

  explicit ReminderDelivery(Parts parts);

  void emit(const std::string& event, const Json& payload) override;

  // What a "done" or "snooze" on a back-end reminder notification does; also
  // what one on a page's reminder does once that page has gone.
  void handle_action(const std::string& kind, const std::string& action);

 private:
  void notify(const std::string& kind);
  static void act(const Parts& parts, const std::string& kind, const std::string& action);

  Parts parts_;
};

}  // namespace quorvil::reminder_delivery
