/*
 * Routes the reminder engine's events. Any other event goes to the pages: a skipped event is also
 * written as a line, and a schedule event is also handed to schedule_changed. A reminder goes to a
 * page that listens for it; otherwise it is dropped while setup is unfinished, or else shown as a
 * back-end notification. An action picked on that notification, or handed in through
 * handle_action, resets or snoozes the engine on the runtime, then is recorded in the journal and
 * announced to the pages.
 */
#include "reminder_delivery/reminder_delivery.hpp"

#include "reminder_engine/reminder_engine.hpp"

namespace quorvil::reminder_delivery {

namespace {

// Only the two reminder events map to a kind; the empty result marks every other event.
std::string kind_of_event(const std::string& event) {
  if (event == "reminder:water") return "water";
  if (event == "reminder:stand") return "stand";
  return "";
}

// Any name but "water" gives stand, the empty name included.
ReminderKind kind_named(const std::string& kind) { return kind == "water" ? ReminderKind::water : ReminderKind::stand; }

}  // namespace

Notifier::Notification reminder_notification(std::string_view kind, bool sound, std::uint64_t snooze_minutes) {
  Notifier::Notification n;
  // Any kind other than "water" gets the stand texts.
  if (kind == "water") {
    n.title = "💧 Time to Hydrate";
    n.body = "Take a moment to drink some water. Your body will thank you!";
  } else {
    n.title = "🧍 Time to Stand Up";
    n.body = "Take a break and stretch your legs. A short walk can boost your energy!";
  }
  // The snooze label carries the engine's duration, e.g. 10 minutes gives "Snooze 10m".
  n.actions = {{"done", "Done ✓"}, {"snooze", "Snooze " + std::to_string(snooze_minutes) + "m"}};
  n.sound = sound;
  // The kind is normalized the same way, so the notifier only ever sees "water" or "stand".
  n.reminder_kind = kind == "water" ? "water" : "stand";
  return n;
}

ReminderDelivery::ReminderDelivery(Parts parts) : parts_(std::move(parts)) {}

void ReminderDelivery::emit(const std::string& event, const Json& payload) {
  std::string kind = kind_of_event(event);
  if (kind.empty()) {
    parts_.pages->emit(event, payload);
    if (event == ReminderEngine::kSkippedEvent && payload.is_object()) {
      std::string skipped = payload.value("kind", "");
      parts_.write_line((skipped == "water" ? "Water" : "Stand") + std::string(" reminder skipped: ") +
                        payload.value("reason", ""));
    }
    if (parts_.schedule_changed && event == ReminderEngine::kScheduleEvent) parts_.schedule_changed(payload);
    return;
  }
  std::string name = kind == "water" ? "Water" : "Stand";
  if (parts_.pages->emit_if_listened(event, payload)) {
    parts_.write_line(name + " reminder triggered: handed to the page");
    return;
  }
  // With no setup_finished check set, a reminder is never dropped here.
  if (parts_.setup_finished && !parts_.setup_finished()) {
    parts_.write_line(name + " reminder dropped: the setup is not finished");
    // The engine learns it was not shown, just as when the notifier reports a failed show.
    parts_.engine->note_not_shown(kind_named(kind));
    return;
  }
  parts_.write_line(name + " reminder triggered: shown by the back end");
  notify(kind);
}

void ReminderDelivery::notify(const std::string& kind) {
  // Shared parts only: the callback may run long after this sink is gone.
  // The notifier keeps the callback as long as the notification is up, so
  // the callback must not keep the notifier (a cycle neither would leave).
  Parts parts = parts_;
  parts.notifier.reset();
  parts_.notifier->show(
      reminder_notification(kind, parts_.sound, parts_.engine->snooze_duration()),
      [parts, kind](const std::string& action) { act(parts, kind, action); },
      [engine = parts_.engine, kind](bool shown) {
        // This callback holds only the engine, so it outlives the sink without keeping it.
        if (!shown) engine->note_not_shown(kind_named(kind));
      });
}

void ReminderDelivery::handle_action(const std::string& kind, const std::string& action) { act(parts_, kind, action); }

void ReminderDelivery::act(const Parts& parts, const std::string& kind, const std::string& action) {
  if (action != "done" && action != "snooze") return;  // e.g. a click on the notification itself
  bool water = kind == "water";
  // The engine work runs on a runtime worker, not on the thread that delivered the action.
  parts.runtime->spawn([parts, kind, action, water] {
    if (action == "done") {
      water ? parts.engine->reset_water() : parts.engine->reset_stand();
      parts.write_line(water ? "💧 Water timer reset - great job staying hydrated!"
                             : "🧍 Stand timer reset - excellent work taking a break!");
    } else {
      water ? parts.engine->snooze_water() : parts.engine->snooze_stand();
      parts.write_line(water ? "💧 Water reminder snoozed" : "🧍 Stand reminder snoozed");
    }
    // Counted once the engine has done it, as the page does.
    auto seq = parts.journal->append(kind, action == "done" ? "done" : "snoozed", parts.now_ms());
    if (seq) parts.pages->emit(kActivityRecordedEvent, Json(*seq));
  });
}

}  // namespace quorvil::reminder_delivery
