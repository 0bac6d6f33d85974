#pragma once

// The automatic update check the back end makes at start-up, and how a found
// update reaches the user: a page that listens hears "update:available" with
// the update's description at once; otherwise the description waits until a
// page takes it when it loads. Either way a notification tells the user, and
// clicking it opens the settings window, whose page then shows the update
// panel.
//
// The check's time is stored only when the check was answered: after a
// failed or refused one the next start checks again.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/event_hub.hpp"
#include "platform/json.hpp"
#include "platform/notifier.hpp"

namespace quorvil::reminder_delivery {

inline constexpr const char* kUpdateAvailableEvent = "update:available";

struct FoundRelease {
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
};

// {version, currentVersion, date?, body?}: what the page's update panel shows.
Json update_info_json(const FoundRelease& release);

// The found update no page has shown yet.
class PendingUpdate {
 public:
  void set(Json info);
  // The waiting update (null when there is none). It waits on until the user
  // dismisses it: a page that got it may be released before anyone saw it.
  Json get();
  void dismiss();

 private:
  std::mutex mutex_;
  Json info_;
};

struct UpdateCheckOutcome {
  std::optional<FoundRelease> found;
  std::optional<std::string> error;
};

// Asks for a newer release; blocks on the network. Never throws: a failure
// comes back as the outcome's error.
using ReleaseCheck = std::function<std::optional<FoundRelease>()>;
UpdateCheckOutcome check_for_release(const ReleaseCheck& check);

struct UpdateNoticeParts {
  std::shared_ptr<bridge::EventHub> pages;
  std::shared_ptr<PendingUpdate> pending;
  std::shared_ptr<Notifier> notifier;
  // Stores the time of this check (milliseconds since 1970).
  std::function<void(std::int64_t)> record_check_time;
  // Opens the settings window; runs on the main thread.
  std::function<void()> open_update_panel;
  std::function<std::int64_t()> now_ms;
  std::function<void(std::string_view)> write_line;
};

// Records the check and tells the user about a found update.
void finish_update_check(const UpdateNoticeParts& parts, const UpdateCheckOutcome& outcome);

}  // namespace quorvil::reminder_delivery
