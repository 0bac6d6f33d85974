/*
 * Tests drive PageLifetime with a hand-moved clock and check which HostRequest each call hands
 * back: spawn_shown, spawn_hidden, show, release or none. open and prewarm start or show the host.
 * set_visible and host_exited report what the host did. poll compares the clock with the release
 * deadline that release_at exposes. Each test builds its own clock and lifetime, so no state
 * carries from one test to the next.
 */
#include "page_lifetime/page_lifetime.hpp"

#include <gtest/gtest.h>

namespace quorvil::page_lifetime {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
  // Starts at the clock's epoch; tests only move it forward, by adding a duration or assigning a
  // later point.
  Clock::time_point now{};
  // The lambda captures this, so the clock must outlive the lifetime using it; each test declares
  // the clock first, so it is destroyed last.
  PageLifetime::Now source() {
    return [this] { return now; };
  }
};

TEST(PageLifetime, NothingRunsUntilAWindowIsWanted) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  EXPECT_FALSE(lifetime.host_running());
  EXPECT_EQ(lifetime.release_at(), std::nullopt);
  // A whole day passing with no host still yields nothing, because no deadline exists to reach.
  clock.now += 24h;
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
}

TEST(PageLifetime, OpenStartsAShownHostThenShowsTheRunningOne) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  // Only the first open spawns; later opens just show, even after the host reported itself hidden,
  // and open counts the window as visible again.
  EXPECT_EQ(lifetime.open(), HostRequest::spawn_shown);
  EXPECT_EQ(lifetime.open(), HostRequest::show);
  lifetime.set_visible(false);
  EXPECT_EQ(lifetime.open(), HostRequest::show);
  EXPECT_TRUE(lifetime.visible());
}

TEST(PageLifetime, AShownWindowIsNeverReleased) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  lifetime.open();
  lifetime.set_visible(true);
  // Ten whole delays pass while visible: no countdown runs at all.
  clock.now += 10 * kReleaseDelay;
  EXPECT_EQ(lifetime.release_at(), std::nullopt);
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
}

TEST(PageLifetime, HiddenForTheDelayIsReleasedNotASecondBefore) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  lifetime.open();
  lifetime.set_visible(true);
  clock.now += 5min;
  lifetime.set_visible(false);
  const auto hidden_at = clock.now;
  // The deadline counts from the moment of hiding, not from the open; the five minutes shown do
  // not shorten it.
  EXPECT_EQ(lifetime.release_at(), hidden_at + kReleaseDelay);

  // One millisecond short is still too soon, and exactly at the deadline poll releases, so
  // reaching the deadline is enough.
  clock.now = hidden_at + kReleaseDelay - 1ms;
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
  clock.now = hidden_at + kReleaseDelay;
  EXPECT_EQ(lifetime.poll(), HostRequest::release);
  EXPECT_FALSE(lifetime.host_running());
  // Once released, the host is not running, so a second poll has nothing to release.
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
  // The next open starts a fresh host.
  EXPECT_EQ(lifetime.open(), HostRequest::spawn_shown);
}

TEST(PageLifetime, ShowingAgainStopsTheCountdownAndHidingRestartsIt) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  lifetime.open();
  lifetime.set_visible(false);
  // Hidden for one second less than the delay, then opened and shown: the hour that follows
  // releases nothing, and hiding again starts a full delay.
  clock.now += kReleaseDelay - 1s;
  lifetime.open();
  lifetime.set_visible(true);
  clock.now += 1h;
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
  lifetime.set_visible(false);
  clock.now += kReleaseDelay - 1s;
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
  clock.now += 1s;
  EXPECT_EQ(lifetime.poll(), HostRequest::release);
}

TEST(PageLifetime, AnUnusedPrewarmIsReleasedLikeAHiddenWindow) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  EXPECT_EQ(lifetime.prewarm(), HostRequest::spawn_hidden);
  EXPECT_EQ(lifetime.prewarm(), HostRequest::none);
  // The deadline starts at the first prewarm, with the clock still at its epoch; the release two
  // minutes later relies on kReleaseDelay being at most two minutes.
  EXPECT_EQ(lifetime.release_at(), clock.now + kReleaseDelay);
  // Opening the menu again does not push the release back.
  clock.now += 1min;
  EXPECT_EQ(lifetime.prewarm(), HostRequest::none);
  clock.now += 1min;
  EXPECT_EQ(lifetime.poll(), HostRequest::release);
}

TEST(PageLifetime, APrewarmedHostIsShownByTheNextOpen) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  lifetime.prewarm();
  // open finds the prewarmed host and shows it instead of spawning one; once shown, it is never
  // released.
  EXPECT_EQ(lifetime.open(), HostRequest::show);
  clock.now += 10 * kReleaseDelay;
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
}

TEST(PageLifetime, AHostThatDiesIsStartedAgainOnTheNextOpen) {
  ManualClock clock;
  PageLifetime lifetime(clock.source());
  lifetime.open();
  // host_exited clears both the running state and any deadline.
  lifetime.host_exited();
  EXPECT_FALSE(lifetime.host_running());
  EXPECT_EQ(lifetime.release_at(), std::nullopt);
  // Visibility news from a host that is gone changes nothing.
  lifetime.set_visible(false);
  EXPECT_EQ(lifetime.release_at(), std::nullopt);
  EXPECT_EQ(lifetime.open(), HostRequest::spawn_shown);
}

TEST(PageLifetime, KeptAlwaysIsNeverReleased) {
  ManualClock clock;
  // The second argument is the delay, the third the keep policy.
  PageLifetime lifetime(clock.source(), kReleaseDelay, Keep::always);
  EXPECT_EQ(lifetime.prewarm(), HostRequest::spawn_hidden);
  clock.now += 24h;
  EXPECT_EQ(lifetime.release_at(), std::nullopt);
  EXPECT_EQ(lifetime.poll(), HostRequest::none);
}

TEST(PageLifetime, TheDelayIsTheOneGiven) {
  ManualClock clock;
  // With a three-second delay, a prewarm at the epoch is released exactly three seconds later.
  PageLifetime lifetime(clock.source(), 3s);
  lifetime.prewarm();
  clock.now += 3s;
  EXPECT_EQ(lifetime.poll(), HostRequest::release);
}

}  // namespace
}  // namespace quorvil::page_lifetime
