/*
 * Checks how a finished update check becomes a recorded check time, a log line, a notification, a
 * pending update for pages and an event for listening pages. The fixture fills UpdateNoticeParts
 * with fakes: a notifier that keeps each notification with its action, a clock fixed at 1234, and
 * callbacks that collect check times, panel openings and log lines. check_for_release turns a
 * lookup that may throw into a result carrying an error, and finish_update_check acts on that
 * result through the parts.
 */
#include "reminder_delivery/update_notice.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvil::reminder_delivery {
namespace {

// Keeps each notification with its action callback so a test can fire the action as a click would;
// the shown callback is dropped.
class RecordingNotifier final : public Notifier {
 public:
  void show(Notification notification, OnAction on_action, OnShown) override {
    shown.push_back({std::move(notification), std::move(on_action)});
  }
  std::vector<std::pair<Notification, OnAction>> shown;
};

class UpdateNoticeTest : public ::testing::Test {
 protected:
  UpdateNoticeTest() {
    parts.pages = pages;
    parts.pending = pending;
    parts.notifier = notifier;
    parts.record_check_time = [this](std::int64_t at) { recorded.push_back(at); };
    parts.open_update_panel = [this] { ++opened; };
    // A fixed clock, so a recorded check time can be compared with 1234.
    parts.now_ms = [] { return std::int64_t{1234}; };
    parts.write_line = [this](std::string_view line) { lines.emplace_back(line); };
  }

  std::shared_ptr<bridge::EventHub> pages = std::make_shared<bridge::EventHub>();
  std::shared_ptr<PendingUpdate> pending = std::make_shared<PendingUpdate>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  UpdateNoticeParts parts;
  std::vector<std::int64_t> recorded;
  std::vector<std::string> lines;
  int opened = 0;
};

const FoundRelease kRelease{"2.1.11", "2.1.10", "2025-06-01T12:00:00Z", "Fixes"};

// A thrown lookup becomes an error result carrying the exception text. Finishing it logs the
// failure and records no time; a check that answered with no release records 1234 and logs that
// none is available. Neither shows a notification or sets a pending update.
TEST_F(UpdateNoticeTest, OnlyAnAnsweredCheckRecordsItsTime) {
  auto failed = check_for_release([]() -> std::optional<FoundRelease> { throw std::runtime_error("refused"); });
  EXPECT_EQ(failed.error, "refused");
  finish_update_check(parts, failed);
  finish_update_check(parts, check_for_release([] { return std::optional<FoundRelease>(); }));
  EXPECT_EQ(recorded, (std::vector<std::int64_t>{1234}));
  EXPECT_EQ(lines, (std::vector<std::string>{"Failed to check for updates: refused", "No updates available"}));
  EXPECT_TRUE(notifier->shown.empty());
  EXPECT_TRUE(pending->get().is_null());
}

TEST_F(UpdateNoticeTest, AFoundUpdateWaitsForAPageAndTheNotificationOpensTheWindow) {
  finish_update_check(parts, check_for_release([] { return std::optional(kRelease); }));
  EXPECT_EQ(recorded.size(), 1u);
  ASSERT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(notifier->shown[0].first.title, "Update Available");
  EXPECT_EQ(notifier->shown[0].first.body, "Quorvil 2.1.11 is ready to install.");
  // Firing the kept action with "default" opens the update panel once.
  notifier->shown[0].second("default");
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(pending->get(), (Json{{"version", "2.1.11"}, {"currentVersion", "2.1.10"},
                                   {"date", "2025-06-01T12:00:00Z"}, {"body", "Fixes"}}));
}

TEST_F(UpdateNoticeTest, AListeningPageHearsTheUpdateAtOnceAndItStillWaitsForTheNextPage) {
  std::vector<Json> heard;
  pages->listen("settings", kUpdateAvailableEvent, bridge::Channel(1, [&](const Json& m) { heard.push_back(m); }));
  // With no date or body, the payload holds only version and currentVersion.
  finish_update_check(parts, check_for_release([] { return std::optional(FoundRelease{"3.0.0", "2.1.10", {}, {}}); }));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["payload"], (Json{{"version", "3.0.0"}, {"currentVersion", "2.1.10"}}));
  // The page that heard it may be hidden and released before anyone sees it.
  EXPECT_EQ(pending->get(), heard[0]["payload"]);
  EXPECT_EQ(notifier->shown.size(), 1u);  // the window may be hidden: the user is told anyway
}

}  // namespace
}  // namespace quorvil::reminder_delivery
