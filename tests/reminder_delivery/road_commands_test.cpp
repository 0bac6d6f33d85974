/*
 * Drives the road commands through the bridge router as a page would, and checks their answers
 * against the journal and pending update they share. The fixture registers the commands once, on a
 * router with a journal in a temporary folder, a PendingUpdate and a manual runtime. Every call
 * made through run() is followed by run_all(), so work a handler queued on the runtime has
 * finished before the answer is read. Tests set up state directly on journal or pending, then
 * observe it only through command answers.
 */
#include "reminder_delivery/road_commands.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support.hpp"

namespace quorvil::reminder_delivery {
namespace {

using testing::call;

class RoadCommandsTest : public ::testing::Test {
 protected:
  // The constructor body runs after every member below is built, so the router, journal, pending
  // update and runtime handed over here already exist.
  RoadCommandsTest() { register_road_commands(router, journal, pending, runtime); }

  // answered() is checked only after run_all(), so an answer that comes from queued work still
  // counts; a failure names the command.
  testing::Answer run(const std::string& command, Json args = Json::object()) {
    auto answer = call(router, command, std::move(args));
    runtime.run_all();
    EXPECT_TRUE(answer.answered()) << command;
    return answer;
  }

  testing::TemporaryFolder folder;
  std::ostringstream log;
  // The journal writes journal.jsonl inside the temporary folder and reports to log, so folder and
  // log must stay declared above it.
  std::shared_ptr<activity_journal::ActivityJournal> journal =
      std::make_shared<activity_journal::ActivityJournal>(folder.path() / "journal.jsonl", log);
  std::shared_ptr<PendingUpdate> pending = std::make_shared<PendingUpdate>();
  testing::ManualRuntime runtime;
  bridge::Router router;
};

TEST_F(RoadCommandsTest, APageTakesTheJournalAfterItsMarkAndAcknowledgesIt) {
  // An empty journal answers no records and next 1, which is the seq the first appended record
  // then gets.
  EXPECT_EQ(run("take_activity_journal").value(), (Json{{"records", Json::array()}, {"next", 1}}));
  journal->append("water", "done", 10);
  journal->append("stand", "snoozed", 20);

  // after 0 covers every record: seq 1 and 2 come back in append order, and next is one past the
  // last seq, 3.
  auto all = run("take_activity_journal", {{"after", 0}});
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all.value()["records"],
            (Json::array({{{"seq", 1}, {"kind", "water"}, {"action", "done"}, {"at", 10}},
                          {{"seq", 2}, {"kind", "stand"}, {"action", "snoozed"}, {"at", 20}}})));
  EXPECT_EQ(all.value()["next"], 3);
  EXPECT_EQ(run("take_activity_journal", {{"after", 1}}).value()["records"].size(), 1u);
  // A null after counts as absent and falls back to the acknowledged mark, still 0 here, so both
  // records return.
  EXPECT_EQ(run("take_activity_journal", {{"after", nullptr}}).value()["records"].size(), 2u);

  // Acknowledging through 2 moves the mark, so a later take without after skips both records while
  // next stays 3.
  EXPECT_TRUE(run("acknowledge_activity_journal", {{"through", 2}}).ok());
  EXPECT_EQ(run("take_activity_journal").value(), (Json{{"records", Json::array()}, {"next", 3}}));
}

// Each malformed value is refused with a message naming the argument and the command and echoing
// the value as JSON, so the string "1" keeps its quotes.
TEST_F(RoadCommandsTest, BadArgumentsAreRejectedBeforeTheJournalIsTouched) {
  journal->append("water", "done", 10);
  struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"take_activity_journal", {{"after", -1}},
       "invalid args `after` for command `take_activity_journal`: expected a non-negative whole number, got -1"},
      {"take_activity_journal", {{"after", "1"}},
       "invalid args `after` for command `take_activity_journal`: expected a non-negative whole number, got \"1\""},
      {"acknowledge_activity_journal", Json::object(),
       "invalid args `through` for command `acknowledge_activity_journal`: command acknowledge_activity_journal "
       "missing required key through"},
      {"acknowledge_activity_journal", {{"through", 1.5}},
       "invalid args `through` for command `acknowledge_activity_journal`: expected a non-negative whole number, got "
       "1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.command, c.args).error(), c.error) << c.command << " " << c.args;
  // records_after(0) still finds the one record, so no rejected acknowledge reached the journal.
  EXPECT_EQ(journal->records_after(0).size(), 1u);
}

TEST_F(RoadCommandsTest, APendingUpdateWaitsForEveryPageUntilDismissed) {
  EXPECT_TRUE(run("get_pending_update").value().is_null());
  // get leaves the value in place, so two pages in a row both receive it; only dismiss clears it
  // back to null.
  pending->set(Json{{"version", "2.1.11"}, {"currentVersion", "2.1.10"}});
  // A page that got it may be released unseen: the next page is offered it too.
  EXPECT_EQ(run("get_pending_update").value(), (Json{{"version", "2.1.11"}, {"currentVersion", "2.1.10"}}));
  EXPECT_EQ(run("get_pending_update").value(), (Json{{"version", "2.1.11"}, {"currentVersion", "2.1.10"}}));
  EXPECT_TRUE(run("dismiss_pending_update").value().is_null());
  EXPECT_TRUE(run("get_pending_update").value().is_null());
}

// Once dismissed, the flag answers true on every later ask, however many times it is asked.
TEST_F(RoadCommandsTest, TheNotificationNoticeStaysDismissedForTheRun) {
  EXPECT_EQ(run("get_notification_notice_dismissed").value(), false);
  EXPECT_TRUE(run("dismiss_notification_notice").value().is_null());
  // Asked again, as by a page loaded later.
  EXPECT_EQ(run("get_notification_notice_dismissed").value(), true);
  EXPECT_EQ(run("get_notification_notice_dismissed").value(), true);
}

}  // namespace
}  // namespace quorvil::reminder_delivery
