/*
 * Turns window requests, tray prewarming and reports from the platform into HostRequest answers,
 * while tracking whether a host runs and is visible. hidden_since_ marks when hiding began, so
 * release_at is that moment plus the delay, e.g. hidden at 10 s with 120 s gives 130 s, and poll
 * answers release once it has passed.
 */
#include "page_lifetime/page_lifetime.hpp"

#include <utility>

namespace quorvil::page_lifetime {

PageLifetime::PageLifetime(Now now, Clock::duration release_delay, Keep keep)
    : now_(std::move(now)), release_delay_(release_delay), keep_(keep) {}

HostRequest PageLifetime::open() {
  visible_ = true;
  if (host_running_) return HostRequest::show;
  host_running_ = true;
  return HostRequest::spawn_shown;
}

HostRequest PageLifetime::prewarm() {
  if (host_running_) return HostRequest::none;
  host_running_ = true;
  visible_ = false;
  hidden_since_ = now_();
  return HostRequest::spawn_hidden;
}

void PageLifetime::set_visible(bool visible) {
  if (!host_running_) return;
  // Only a change from visible to hidden restarts the clock, so repeated hidden reports keep the
  // earlier moment.
  if (visible_ && !visible) hidden_since_ = now_();
  visible_ = visible;
}

void PageLifetime::host_exited() {
  host_running_ = false;
  visible_ = false;
}

std::optional<Clock::time_point> PageLifetime::release_at() const {
  if (keep_ == Keep::always || !host_running_ || visible_) return std::nullopt;
  return hidden_since_ + release_delay_;
}

HostRequest PageLifetime::poll() {
  auto at = release_at();
  if (!at || now_() < *at) return HostRequest::none;
  host_running_ = false;
  return HostRequest::release;
}

}  // namespace quorvil::page_lifetime
