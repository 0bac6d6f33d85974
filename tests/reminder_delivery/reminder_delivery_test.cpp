/*
 * Tests ReminderDelivery, which routes engine events. A reminder goes to a page listening for it,
 * otherwise to the notifier. It is dropped while the setup is unfinished and no page takes it, and
 * each road writes one line. An action picked on a back-end notification reaches the engine
 * through the runtime and goes into the activity journal, and a loaded page then hears there is
 * something to merge. Schedule events reach the pages first and then the optional schedule_changed
 * callback. The fixture runs the engine on virtual time and builds delivery from parts().
 */
#include "reminder_delivery/reminder_delivery.hpp"

#include <gtest/gtest.h>

#include "reminder_engine/reminder_engine.hpp"
#include "reminder_engine/testing/virtual_time.hpp"
#include "test_support.hpp"

namespace quorvil::reminder_delivery {
namespace {

// Records what it is asked to show; a test picks actions as the user would.
class FakeNotifier final : public Notifier {
 public:
  // Keeps the action callback for pick and answers on_shown at once: shown unless fails is set.
  void show(Notification notification, OnAction on_action, OnShown on_shown) override {
    shown.push_back({std::move(notification), std::move(on_action)});
    if (on_shown) on_shown(!fails);
  }
  // Calls the action callback stored with that notification, as a user's click would; at() throws
  // when no notification has that index.
  void pick(std::size_t index, const std::string& action) { shown.at(index).second(action); }

  std::vector<std::pair<Notification, OnAction>> shown;
  bool fails = false;  // the server refuses every notification
};

class DeliveryTest : public ::testing::Test {
 protected:
  // The engine's own lines are discarded; delivery's lines reach `lines` through parts().
  DeliveryTest() {
    EngineEnvironment env;
    env.clocks = time.clocks;
    env.runtime = time.runtime;
    env.write_line = [](std::string_view) {};
    engine = ReminderEngine::create_default(std::move(env));
    delivery = std::make_shared<ReminderDelivery>(parts());
  }

  // The fixture's pages, notifier, engine and journal; lines go to `lines`.
  ReminderDelivery::Parts parts() {
    ReminderDelivery::Parts parts;
    parts.pages = pages;
    parts.notifier = notifier;
    parts.engine = engine;
    parts.runtime = time.runtime.get();
    parts.journal = journal;
    // Reads the fixture field when called, so a test moves the recorded time by changing now_ms.
    parts.now_ms = [this] { return now_ms; };
    parts.write_line = [this](std::string_view line) { lines.emplace_back(line); };
    return parts;
  }

  // A page listening for `event`; answers the listener id.
  bridge::EventHub::ListenerId page_listens(const std::string& event) {
    // The listener belongs to the "settings" window, so forget_window("settings") removes it as an
    // unloading page would.
    return pages->listen("settings", event, bridge::Channel(1, [this](const Json& m) { page_heard.push_back(m); }));
  }

  testing::VirtualTime time;
  std::shared_ptr<ReminderEngine> engine;
  std::shared_ptr<bridge::EventHub> pages = std::make_shared<bridge::EventHub>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  testing::TemporaryFolder folder;
  std::ostringstream journal_log;
  std::shared_ptr<activity_journal::ActivityJournal> journal =
      std::make_shared<activity_journal::ActivityJournal>(folder.path() / "journal.jsonl", journal_log);
  // Fixed start time in milliseconds, the time journal records carry until a test moves it.
  std::int64_t now_ms = 1'700'000'000'000;
  std::vector<std::string> lines;
  std::vector<Json> page_heard;
  std::shared_ptr<ReminderDelivery> delivery;
};

TEST_F(DeliveryTest, WithoutAListeningPageTheBackEndShowsTheReminder) {
  delivery->emit("reminder:water", "water");
  delivery->emit("reminder:stand", "stand");
  ASSERT_EQ(notifier->shown.size(), 2u);
  const auto& water = notifier->shown[0].first;
  EXPECT_EQ(water.title, "💧 Time to Hydrate");
  EXPECT_EQ(water.body, "Take a moment to drink some water. Your body will thank you!");
  ASSERT_EQ(water.actions.size(), 2u);
  EXPECT_EQ(water.actions[0].id, "done");
  EXPECT_EQ(water.actions[0].title, "Done ✓");
  EXPECT_EQ(water.actions[1].id, "snooze");
  EXPECT_EQ(water.actions[1].title, "Snooze 5m");
  EXPECT_TRUE(water.sound);
  EXPECT_EQ(water.reminder_kind, "water") << "shown as reminders are, replacing the previous water reminder";
  EXPECT_EQ(notifier->shown[1].first.reminder_kind, "stand");
  EXPECT_EQ(notifier->shown[1].first.title, "🧍 Time to Stand Up");
  EXPECT_EQ(notifier->shown[1].first.body,
            "Take a break and stretch your legs. A short walk can boost your energy!");
  // No page listened, so the notifier was the only road taken.
  EXPECT_TRUE(page_heard.empty());
}

TEST_F(DeliveryTest, EachReminderTakesExactlyOneRoadAsPagesComeAndGo) {
  delivery->emit("reminder:water", "water");  // no page: the back end
  auto id = page_listens("reminder:water");
  delivery->emit("reminder:water", "water");  // a page listens: the page
  delivery->emit("reminder:stand", "stand");  // it does not listen for stand: the back end
  pages->unlisten("reminder:water", id);
  delivery->emit("reminder:water", "water");  // gone again: the back end
  page_listens("reminder:water");
  pages->forget_window("settings");  // its page unloaded
  // The page's window was forgotten, so this last water reminder falls back to the notifier.
  delivery->emit("reminder:water", "water");

  // Only the second emit found a page; the other four went to the notifier, with one line for each
  // emit.
  ASSERT_EQ(page_heard.size(), 1u);
  EXPECT_EQ(page_heard[0]["event"], "reminder:water");
  std::vector<std::string> titles;
  for (const auto& [n, _] : notifier->shown) titles.push_back(n.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"💧 Time to Hydrate", "🧍 Time to Stand Up", "💧 Time to Hydrate",
                                              "💧 Time to Hydrate"}));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Water reminder triggered: shown by the back end", "Water reminder triggered: handed to the page",
                       "Stand reminder triggered: shown by the back end", "Water reminder triggered: shown by the back end",
                       "Water reminder triggered: shown by the back end"}));
}

TEST_F(DeliveryTest, UntilTheSetupIsFinishedAReminderNoPageTakesIsDropped) {
  bool finished = false;
  ReminderDelivery::Parts setup_parts = parts();
  setup_parts.setup_finished = [&finished] { return finished; };
  ReminderDelivery during_setup(setup_parts);

  during_setup.emit("reminder:stand", "stand");
  // Dropped: no page listens and the setup flag is still false.
  EXPECT_TRUE(notifier->shown.empty());
  page_listens("reminder:stand");  // a listening page still gets it
  during_setup.emit("reminder:stand", "stand");
  // A listening page takes the reminder even before the setup is finished.
  EXPECT_EQ(page_heard.size(), 1u);
  pages->forget_window("settings");
  finished = true;  // the setup's last step stores the flag
  // The page has left and the flag is now true, so the back end shows it.
  during_setup.emit("reminder:stand", "stand");
  EXPECT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(lines, (std::vector<std::string>{"Stand reminder dropped: the setup is not finished",
                                             "Stand reminder triggered: handed to the page",
                                             "Stand reminder triggered: shown by the back end"}));
}

TEST_F(DeliveryTest, AReminderThatCouldNotBeShownIsListedAsNotShown) {
  bool finished = false;
  ReminderDelivery::Parts setup_parts = parts();
  setup_parts.setup_finished = [&finished] { return finished; };
  ReminderDelivery road(setup_parts);
  // The entry is listed before emit, so a drop or refusal during emit can mark that entry as not
  // shown.
  auto deliver = [&](ReminderKind kind) {  // as the engine does: listed, then emitted
    engine->note_outcome(kind, std::nullopt);
    road.emit(kind == ReminderKind::water ? "reminder:water" : "reminder:stand", Json(to_string(kind)));
  };
  auto not_shown = [&] {
    std::vector<bool> list;
    for (const auto& entry : engine->recent_reminders()) list.push_back(entry.not_shown);
    return list;
  };

  deliver(ReminderKind::stand);  // dropped during the setup
  finished = true;
  deliver(ReminderKind::water);  // shown
  notifier->fails = true;
  deliver(ReminderKind::stand);  // refused by the server
  engine->note_outcome(ReminderKind::water, SkipReason::quiet_hours);
  // The list is newest first: the quiet-hours skip (false), the refused stand (true), the shown
  // water (false), the dropped stand (true).
  EXPECT_EQ(not_shown(), (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(to_json(engine->recent_reminders()[1]),
            (Json{{"kind", "stand"}, {"at_ms", engine->recent_reminders()[1].at_ms}, {"delivered", false},
                  {"reason", "not_shown"}}));
  // A page's report marks the newest delivered entry of its kind, passing over skipped ones.
  engine->note_not_shown(ReminderKind::water);
  // The skipped water entry at index 0 stays false, and the delivered water entry at index 2
  // becomes true.
  EXPECT_EQ(not_shown(), (std::vector<bool>{false, true, true, true}));
}

TEST_F(DeliveryTest, TheSnoozeButtonNamesTheEnginesSnoozeLength) {
  // Each pass sets the length, shows a stand reminder and checks both the button's label and the
  // snooze that the button starts.
  for (std::uint64_t minutes : {10u, 15u, 5u}) {
    engine->set_snooze_duration(minutes);
    delivery->emit("reminder:stand", "stand");
    EXPECT_EQ(notifier->shown.back().first.actions.at(1).title, "Snooze " + std::to_string(minutes) + "m");
    // The button does what it says: the snooze lasts that long.
    notifier->pick(notifier->shown.size() - 1, "snooze");
    // Picking only queues the engine call; run_ready runs it.
    time.runtime->run_ready();
    // One second before the end the stand snooze is still on, and the last second ends it exactly
    // at the chosen length.
    time.runtime->advance(std::chrono::minutes(minutes) - std::chrono::seconds(1));
    EXPECT_TRUE(engine->is_stand_snoozed()) << minutes;
    time.runtime->advance(std::chrono::seconds(1));
    EXPECT_FALSE(engine->is_stand_snoozed()) << minutes;
  }
}

TEST_F(DeliveryTest, ScheduleChangesReachTheWatcherAfterThePages) {
  std::vector<Json> watched;
  ReminderDelivery::Parts parts = this->parts();
  parts.schedule_changed = [&](const Json& schedule) {
    // The page has it already.
    EXPECT_TRUE(!page_heard.empty() && page_heard.back()["payload"] == schedule);
    watched.push_back(schedule);
  };
  auto watched_sink = std::make_shared<ReminderDelivery>(parts);
  page_listens("reminder:schedule");

  // Starting the engine with the watched sink sends its schedules through that sink; run_ready
  // lets the first one out.
  engine->start(watched_sink);
  time.runtime->run_ready();
  ASSERT_FALSE(watched.empty());
  EXPECT_EQ(watched.back()["water"]["reason"], "scheduled");
  const auto before = watched.size();
  engine->set_water_interval(1);  // a snooze of 5 minutes now drops the next due point
  engine->snooze_water();
  // The interval change and the snooze together sent two more schedules.
  ASSERT_EQ(watched.size(), before + 2);
  EXPECT_EQ(watched.back()["water"]["reason"], "snoozed");
  watched_sink->emit("something:else", 1);
  watched_sink->emit("reminder:water", "water");
  // Neither another event nor a reminder counts as a schedule change.
  EXPECT_EQ(watched.size(), before + 2);
  engine->stop();
}

TEST_F(DeliveryTest, OtherEventsGoToThePagesAsBefore) {
  page_listens("something:else");
  delivery->emit("something:else", 3);
  EXPECT_EQ(page_heard.size(), 1u);
  EXPECT_TRUE(notifier->shown.empty());
}

TEST_F(DeliveryTest, DoneAndSnoozeReachTheEngineAndAreJournalledOnce) {
  delivery->emit("reminder:water", "water");
  delivery->emit("reminder:stand", "stand");
  // The page listens only after both reminders were shown, so page_heard holds nothing but
  // activity events.
  auto recorded = page_listens(kActivityRecordedEvent);

  // Index 1 is the stand notification, the second one shown.
  notifier->pick(1, "snooze");
  EXPECT_FALSE(engine->is_stand_snoozed()) << "the engine is reached on the runtime, not in the click";
  time.runtime->run_ready();
  EXPECT_TRUE(engine->is_stand_snoozed());

  engine->snooze_water();
  // Moving the clock by 60,000 ms gives the water record a later time than the stand one.
  now_ms += 60'000;
  notifier->pick(0, "done");
  time.runtime->run_ready();
  EXPECT_FALSE(engine->is_water_snoozed());  // done clears a snooze, as reset_water does

  notifier->pick(0, "default");  // a click on the notification itself counts nothing
  notifier->pick(0, "other");
  time.runtime->run_ready();

  // Only snooze and done were journalled, in the order they were picked, each with the now_ms of
  // its pick.
  EXPECT_EQ(journal->records_after(0),
            (std::vector<activity_journal::Record>{{1, "stand", "snoozed", 1'700'000'000'000},
                                                   {2, "water", "done", 1'700'000'060'000}}));
  ASSERT_EQ(page_heard.size(), 2u);  // a loaded page hears that there is something to merge
  // The payload is the sequence of the newest record, 2.
  EXPECT_EQ(page_heard[1]["payload"], 2);
  // The first two lines are the "shown by the back end" lines from the two emits.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"🧍 Stand reminder snoozed", "💧 Water timer reset - great job staying hydrated!"}));
  (void)recorded;
}

TEST_F(DeliveryTest, AnActionOnABackEndNotificationStaysWithTheBackEndAfterAPageLoads) {
  delivery->emit("reminder:water", "water");
  page_listens("reminder:water");  // a page loads before the user answers
  notifier->pick(0, "done");
  time.runtime->run_ready();
  // The done action was still journalled by the back end, although a page now listens for water
  // reminders.
  EXPECT_EQ(journal->records_after(0).size(), 1u);
}

TEST_F(DeliveryTest, TheNotificationOutlivesTheSinkThatShowedIt) {
  delivery->emit("reminder:water", "water");
  // Destroying the sink leaves the notification's action callback working, so the callback does
  // not depend on the sink staying alive.
  delivery.reset();
  notifier->pick(0, "snooze");
  time.runtime->run_ready();
  EXPECT_TRUE(engine->is_water_snoozed());
  EXPECT_EQ(journal->records_after(0).size(), 1u);
}

}  // namespace
}  // namespace quorvil::reminder_delivery
