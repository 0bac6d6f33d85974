#include "reminder_delivery/update_notice.hpp"

#include <exception>

namespace quorvil::reminder_delivery {

Json update_info_json(const FoundRelease& release) {
  Json info = {{"version", release.version}, {"currentVersion", release.current_version}};
  if (release.date) info["date"] = *release.date;
  if (release.body) info["body"] = *release.body;
  return info;
}

void PendingUpdate::set(Json info) {
  std::lock_guard lock(mutex_);
  info_ = std::move(info);
}

Json PendingUpdate::get() {
  std::lock_guard lock(mutex_);
  return info_;
}

void PendingUpdate::dismiss() {
  std::lock_guard lock(mutex_);
  info_ = nullptr;
}

UpdateCheckOutcome check_for_release(const ReleaseCheck& check) {
  UpdateCheckOutcome outcome;
  try {
    outcome.found = check();
  } catch (const std::exception& error) {
    outcome.error = error.what();
  } catch (...) {
    outcome.error = "unknown error";
  }
  return outcome;
}

void finish_update_check(const UpdateNoticeParts& parts, const UpdateCheckOutcome& outcome) {
  // Only an answered check counts: after a failed one (no network yet, a
  // refused manifest) the next start checks again.
  if (outcome.error) {
    parts.write_line("Failed to check for updates: " + *outcome.error);
    return;
  }
  parts.record_check_time(parts.now_ms());
  if (!outcome.found) {
    parts.write_line("No updates available");
    return;
  }
  const FoundRelease& release = *outcome.found;
  parts.write_line("Update available: " + release.version);
  Json info = update_info_json(release);
  // Kept also when a page hears it: that page may be hidden and released
  // before anyone sees it, and "Show Update" then loads a new one.
  parts.pending->set(info);
  parts.pages->emit_if_listened(kUpdateAvailableEvent, info);

  Notifier::Notification notification;
  notification.title = "Update Available";
  notification.body = "Quorvil " + release.version + " is ready to install.";
  notification.actions = {{"default", "Show Update"}};
  notification.sound = false;
  auto open = parts.open_update_panel;
  parts.notifier->show(std::move(notification), [open](const std::string&) { open(); });
}

}  // namespace quorvil::reminder_delivery
