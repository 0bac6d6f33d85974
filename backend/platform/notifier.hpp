#pragma once

// Desktop notifications that the back end shows on its own behalf, with no
// page involved. Each notification belongs to whoever showed it: the actions
// picked on it come back to its own callback and to nobody else, so a page
// loaded meanwhile never handles a back-end notification (nor the reverse).

#include <functional>
#include <string>
#include <vector>

namespace quorvil {

class Notifier {
 public:
  struct Action {
    std::string id;  // "default" is the click on the notification itself
    std::string title;
  };
  struct Notification {
    std::string title;
    std::string body;
    std::vector<Action> actions;
    bool sound = true;
    // "water" or "stand" for a reminder of that kind, shown as reminders are
    // (a page's too): with the reminder category, kept on screen when the
    // user asked for that, and replacing the kind's previous reminder while
    // that one is still on screen. Empty for any other notification.
    std::string reminder_kind;
  };
  // Gets the id of the action the user picked; runs on the main thread.
  using OnAction = std::function<void(const std::string& action)>;
  // Gets whether the notification was shown.
  using OnShown = std::function<void(bool shown)>;

  virtual ~Notifier() = default;

  // Any thread; returns at once.
  virtual void show(Notification notification, OnAction on_action, OnShown on_shown = {}) = 0;

  // Asked on the main thread each time a reminder is shown: whether the
  // server should keep it on screen until the user answers it. Set once, on
  // the main thread, before the main loop runs. Unset: never.
  virtual void keep_reminders_on_screen_when(std::function<bool()> keep) { (void)keep; }

  // Gets "done" or "snooze" (or any other action id) picked on a reminder a
  // page showed, once no page is left to hear it (the page was released
  // while its reminder stayed on screen); runs on the main thread. Set once,
  // on the main thread, before the main loop runs. Unset: such an action is
  // dropped.
  using OnUnheardReminderAction = std::function<void(const std::string& kind, const std::string& action)>;
  virtual void hand_unheard_reminder_actions_to(OnUnheardReminderAction handler) { (void)handler; }
};

}  // namespace quorvil
