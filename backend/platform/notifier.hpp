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
  };
  // Gets the id of the action the user picked; runs on the main thread.
  using OnAction = std::function<void(const std::string& action)>;
  // Gets whether the notification was shown.
  using OnShown = std::function<void(bool shown)>;

  virtual ~Notifier() = default;

  // Any thread; returns at once.
  virtual void show(Notification notification, OnAction on_action, OnShown on_shown = {}) = 0;
};

}  // namespace quorvil
