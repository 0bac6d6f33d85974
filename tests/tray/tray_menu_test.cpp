/*
 * Tests the tray menu builder and its click handler against a recording application that logs
 * every request it receives in order. build_tray_menu reads the app's reminder flags, schedule,
 * setup state and pause to produce the entries. handle_tray_menu_event maps an entry id to app
 * calls and, for toggles and pauses, pushes a rebuilt menu through set_tray_menu.
 * refresh_tray_menu pushes a rebuilt menu after a schedule change. same_layout and changed_entries
 * confirm that toggles, pauses and schedule changes alter only entry state, so the drawn menu can
 * be updated in place rather than rebuilt.
 */
#include "tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <stdexcept>

namespace quorvil::tray {
namespace {

using Kind = TrayMenuEntry::Kind;

// Records what the handler asks of the app.
class FakeApp : public TrayApplication {
 public:
  // Both flags start true, so a fresh app shows both checks ticked; the flip overrides invert them
  // and the tests read them back after a click.
  bool water = true;
  bool stand = true;
  // Returned by schedule(); left default-constructed, it renders as "Water paused · Stand paused"
  // in the first test.
  ReminderSchedule next;
  std::vector<std::pair<ReminderKind, bool>> stored;
  // When false, set_tray_menu still logs the attempt in order but returns false without recording
  // the menu.
  bool tray_exists = true;
  // Counters for the calls that change no flag, so tests can tell whether a click reached snooze,
  // quit or settings.
  int snoozes = 0;
  int engine_stops = 0;
  int settings_opened = 0;
  std::optional<int> exit_status;
  std::vector<std::string> lines;
  std::vector<TrayMenu> menus_set;
  // One shared log across the overrides, so a test can assert a sequence such as flip, store,
  // set_menu or stop, exit.
  std::vector<std::string> order;
  // Set by the pause overrides to fixed times and cleared by resume; the menu's status line is
  // built from it.
  std::optional<std::string> paused_until;
  std::vector<std::string> pauses;
  bool setup_done = true;

  bool water_enabled() const override { return water; }
  bool setup_finished() const override { return setup_done; }
  std::optional<std::string> paused_until_local() const override { return paused_until; }
  void pause_for(std::uint64_t minutes) override {
    pauses.push_back("for " + std::to_string(minutes));
    // A 30-minute pause reports 14:30 and any other length 15:00, which gives the pause test a
    // distinct expected status per entry.
    paused_until = minutes == 30 ? "14:30" : "15:00";
    order.push_back("pause");
  }
  void pause_until_tomorrow() override {
    pauses.push_back("until tomorrow");
    paused_until = "07:00";
    order.push_back("pause");
  }
  void resume() override {
    pauses.push_back("resume");
    paused_until.reset();
    order.push_back("pause");
  }
  bool stand_enabled() const override { return stand; }
  ReminderSchedule schedule() const override { return next; }
  void flip_water_enabled() override { water = !water; order.push_back("flip"); }
  void flip_stand_enabled() override { stand = !stand; order.push_back("flip"); }
  void store_enabled(ReminderKind kind, bool enabled) override {
    stored.emplace_back(kind, enabled);
    order.push_back("store");
  }
  void spawn_snooze_next() override { ++snoozes; order.push_back("snooze"); }
  void stop_engine() override { ++engine_stops; order.push_back("stop"); }
  // Every pushed menu must target the "main-tray" id; the order entry is written before the tray
  // check, so a missing tray still shows up in order.
  bool set_tray_menu(std::string_view id, const TrayMenu& menu) override {
    EXPECT_EQ(id, "main-tray");
    order.push_back("set_menu");
    if (!tray_exists) return false;
    menus_set.push_back(menu);
    return true;
  }
  void open_settings_window() override { ++settings_opened; }
  void write_line(std::string_view line) override { lines.emplace_back(line); order.push_back("line"); }
  void exit(int status) override { exit_status = status; order.push_back("exit"); }
};

// Returns the first entry whose id matches, in menu order. It throws rather than returning a
// default, so a missing entry fails the test loudly. Separators carry an empty id, so looking up
// "" would return the first separator.
const TrayMenuEntry& entry(const TrayMenu& menu, std::string_view id) {
  for (const auto& e : menu.entries) {
    if (e.id == id) return e;
  }
  throw std::runtime_error("no entry " + std::string(id));
}

TEST(TrayMenu, HasTheScheduleLineThenTheEntriesInOrder) {
  FakeApp app;
  auto menu = build_tray_menu(app);
  struct Expected {
    Kind kind;
    const char* id;
    const char* text;
    const char* accelerator;
  };
  const Expected expected[] = {
      {Kind::normal, "schedule", "Water paused · Stand paused", ""},
      {Kind::check, "water", "💧 Water Reminder", ""},
      {Kind::check, "stand", "🧍 Stand Reminder", ""},
      {Kind::separator, "", "", ""},
      {Kind::normal, "snooze", "😴 Snooze Next Reminder", ""},
      {Kind::normal, "pause_30", "⏸️ Pause for 30 minutes", ""},
      {Kind::normal, "pause_60", "⏸️ Pause for 1 hour", ""},
      {Kind::normal, "pause_tomorrow", "🌙 Pause until tomorrow", ""},
      {Kind::normal, "resume", "▶️ Resume", ""},
      {Kind::separator, "", "", ""},
      {Kind::normal, "settings", "⚙️ Settings...", "CmdOrCtrl+,"},
      {Kind::separator, "", "", ""},
      {Kind::normal, "quit", "Quit Quorvil", "CmdOrCtrl+Q"},
  };
  // ASSERT rather than EXPECT, because the loop below indexes both arrays and must not run when
  // the counts differ.
  ASSERT_EQ(menu.entries.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Tags any failure with the entry's index, since thirteen entries are checked in one loop.
    SCOPED_TRACE(i);
    EXPECT_EQ(menu.entries[i].kind, expected[i].kind);
    EXPECT_EQ(menu.entries[i].id, expected[i].id);
    EXPECT_EQ(menu.entries[i].text, expected[i].text);
    EXPECT_EQ(menu.entries[i].accelerator, expected[i].accelerator);
    // The schedule line only informs; Resume waits for a pause.
    EXPECT_EQ(menu.entries[i].enabled, i != 0 && menu.entries[i].id != "resume");
  }
  // Three full stops, not the ellipsis character.
  EXPECT_EQ(entry(menu, "settings").text.find("\xE2\x80\xA6"), std::string::npos);
}

// Runs all four on/off combinations, each with a fresh app, so every check mark is shown to track
// its own flag and not the other one.
TEST(TrayMenu, ChecksFollowTheEngineFlags) {
  for (bool water : {false, true}) {
    for (bool stand : {false, true}) {
      FakeApp app;
      app.water = water;
      app.stand = stand;
      auto menu = build_tray_menu(app);
      EXPECT_EQ(entry(menu, "water").checked, water);
      EXPECT_EQ(entry(menu, "stand").checked, stand);
    }
  }
}

// Builds one kind's schedule. A next time also sets next_due_in to 60 seconds, so the "no next
// time" cases have no due interval at all. until_local carries the end time of a snooze, pause,
// quiet or off-hours period.
KindSchedule kind_schedule(KindSchedule::Reason reason, std::optional<std::string> next,
                           std::optional<std::string> until = std::nullopt) {
  KindSchedule k;
  k.reason = reason;
  if (next) k.next_due_in = std::chrono::seconds(60);
  k.next_due_local = std::move(next);
  k.until_local = std::move(until);
  return k;
}

// A kind scheduled for 10:06 but held by a desk condition; the expected lines show the hold is
// reported instead of the 10:06 time.
KindSchedule held(SkipReason condition) {
  KindSchedule k = kind_schedule(KindSchedule::Reason::scheduled, "10:06");
  k.held = condition;
  return k;
}

TEST(TrayMenu, ScheduleLineNamesEachKindsNextTimeOrWhyNone) {
  using R = KindSchedule::Reason;
  struct Case {
    KindSchedule water;
    KindSchedule stand;
    const char* line;
  };
  // The cases show the rules of the line. The hour loses its leading zero ("09:06" gives "9:06",
  // "00:05" gives "0:05"). For snoozed, quiet, paused and after-work kinds the until time is
  // shown, not the next due time. An off kind reads "paused". A reason with no time reads as the
  // bare reason.
  const Case cases[] = {
      {kind_schedule(R::scheduled, "09:06"), kind_schedule(R::scheduled, "10:30"), "Water 9:06 · Stand 10:30"},
      {kind_schedule(R::snoozed, "08:45", "08:31"), kind_schedule(R::off, std::nullopt),
       "Water snoozed until 8:31 · Stand paused"},
      {kind_schedule(R::quiet_hours, "07:00", "07:00"), kind_schedule(R::quiet_hours, "07:15", "07:00"),
       "Water quiet until 7:00 · Stand quiet until 7:00"},
      {kind_schedule(R::scheduled, "00:05"), kind_schedule(R::scheduled, "23:59"), "Water 0:05 · Stand 23:59"},
      {kind_schedule(R::paused, "14:35", "14:30"), kind_schedule(R::outside_work_hours, "09:29", "09:00"),
       "Water paused until 14:30 · Stand after work until 9:00"},
      {kind_schedule(R::outside_work_hours, std::nullopt), kind_schedule(R::paused, std::nullopt),
       "Water after work · Stand paused"},
      // A due point waiting for a desk condition to end comes before the next one.
      {held(SkipReason::do_not_disturb), held(SkipReason::away),
       "Water waiting until Do Not Disturb ends · Stand waiting until you are back"},
      {held(SkipReason::full_screen), kind_schedule(R::scheduled, "10:30"), "Water waiting until full screen ends · Stand 10:30"},
      // No due point within reach, or a reason without its end time.
      {kind_schedule(R::scheduled, std::nullopt), kind_schedule(R::snoozed, std::nullopt),
       "Water not due soon · Stand snoozed"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    // Aggregate order is water then stand, matching how each case lists them.
    app.next = {c.water, c.stand};
    EXPECT_EQ(entry(build_tray_menu(app), "schedule").text, c.line);
  }
}

// Before the setup is finished no reminder is shown, so none is promised.
TEST(TrayMenu, BeforeTheSetupIsFinishedTheFirstLineSaysRemindersWait) {
  FakeApp app;
  app.next.water = kind_schedule(KindSchedule::Reason::scheduled, "09:06");
  app.next.stand = kind_schedule(KindSchedule::Reason::scheduled, "09:36");
  app.setup_done = false;
  // The same schedule that reads "Water 9:06 · Stand 9:36" once setup is done is replaced whole by
  // the waiting message while setup is unfinished.
  EXPECT_EQ(entry(build_tray_menu(app), "schedule").text, "Reminders start once the setup is finished");
  app.setup_done = true;
  EXPECT_EQ(entry(build_tray_menu(app), "schedule").text, "Water 9:06 · Stand 9:36");
}

// A water click flips the engine flag, stores the flipped value, then shows a menu rebuilt from
// the engine, with stand left alone.
TEST(TrayMenuEvent, WaterFlipsStoresTheEngineStateThenShowsIt) {
  FakeApp app;
  handle_tray_menu_event(app, "water");
  EXPECT_FALSE(app.water);
  EXPECT_TRUE(app.stand);
  ASSERT_EQ(app.menus_set.size(), 1u);
  EXPECT_FALSE(entry(app.menus_set[0], "water").checked);
  EXPECT_TRUE(entry(app.menus_set[0], "stand").checked);
  // Storing after the flip is what makes the stored value the new state (false here), and building
  // the menu last lets it show that state.
  EXPECT_EQ(app.order, (std::vector<std::string>{"flip", "store", "set_menu"}));
  EXPECT_EQ(app.stored, (std::vector<std::pair<ReminderKind, bool>>{{ReminderKind::water, false}}));

  // A second click on the same fresh app flips back, stores true and pushes a second menu with
  // water ticked again.
  handle_tray_menu_event(app, "water");
  EXPECT_TRUE(app.water);
  EXPECT_TRUE(entry(app.menus_set.back(), "water").checked);
  EXPECT_EQ(app.stored.back(), std::make_pair(ReminderKind::water, true));
}

TEST(TrayMenuEvent, StandFlipsAndStoresOnlyStand) {
  FakeApp app;
  handle_tray_menu_event(app, "stand");
  EXPECT_TRUE(app.water);
  EXPECT_FALSE(app.stand);
  ASSERT_EQ(app.menus_set.size(), 1u);
  EXPECT_FALSE(entry(app.menus_set[0], "stand").checked);
  EXPECT_EQ(app.stored, (std::vector<std::pair<ReminderKind, bool>>{{ReminderKind::stand, false}}));
}

// A toggle or a schedule change keeps the layout, so the drawn menu is
// updated in place (only the changed entries), never rebuilt.
TEST(TrayMenuUpdate, ToggleAndScheduleChangesKeepTheLayoutAndNameTheChangedEntries) {
  FakeApp app;
  app.next.water = kind_schedule(KindSchedule::Reason::scheduled, "09:06");
  app.next.stand = kind_schedule(KindSchedule::Reason::scheduled, "09:36");
  const TrayMenu before = build_tray_menu(app);

  // Toggling stand changes only index 2, the stand check; the layout matches, so the change can be
  // drawn in place.
  handle_tray_menu_event(app, "stand");
  ASSERT_EQ(app.menus_set.size(), 1u);
  EXPECT_TRUE(same_layout(before, app.menus_set[0]));
  EXPECT_EQ(changed_entries(before, app.menus_set[0]), std::vector<std::size_t>{2});

  // Only water's reason changes here, to a snooze until 9:11, so only the schedule line at index 0
  // differs between the two pushed menus.
  app.next.water = kind_schedule(KindSchedule::Reason::snoozed, "09:20", "09:11");
  refresh_tray_menu(app);
  ASSERT_EQ(app.menus_set.size(), 2u);
  EXPECT_TRUE(same_layout(app.menus_set[0], app.menus_set[1]));
  EXPECT_EQ(changed_entries(app.menus_set[0], app.menus_set[1]), std::vector<std::size_t>{0});
  // Comparing a menu with itself yields an empty list, not a list of every entry.
  EXPECT_EQ(changed_entries(app.menus_set[1], app.menus_set[1]), std::vector<std::size_t>{});
}

// Layout covers entry count, ids, kinds and accelerators. The earlier test shows a check mark
// change keeps the layout. Each copy below breaks exactly one of these, so each must be reported
// as a different layout.
TEST(TrayMenuUpdate, ADifferentLayoutIsNotUpdatedInPlace) {
  FakeApp app;
  const TrayMenu menu = build_tray_menu(app);
  TrayMenu shorter = menu;
  shorter.entries.pop_back();
  TrayMenu renamed = menu;
  renamed.entries[1].id = "other";
  TrayMenu rekinded = menu;
  rekinded.entries[1].kind = Kind::normal;
  TrayMenu accelerated = menu;
  accelerated.entries[4].accelerator = "CmdOrCtrl+S";
  for (const TrayMenu* other : {&shorter, &renamed, &rekinded, &accelerated}) {
    EXPECT_FALSE(same_layout(menu, *other));
  }
  EXPECT_TRUE(same_layout(menu, menu));
  // Two empty menus count as the same layout.
  EXPECT_TRUE(same_layout(TrayMenu{}, TrayMenu{}));
}

TEST(TrayMenuEvent, PauseEntriesPauseTheEngineSayWhatTheyDidAndShowThePause) {
  struct Case {
    const char* id;
    const char* call;
    const char* line;
    const char* status;
  };
  // The status times follow the recording app's pause times. "07:00" loses its leading zero like
  // the schedule line's hours. The printed line names the chosen length.
  const Case cases[] = {
      {"pause_30", "for 30", "Reminders paused for 30 minutes", "Paused until 14:30"},
      {"pause_60", "for 60", "Reminders paused for 1 hour", "Paused until 15:00"},
      {"pause_tomorrow", "until tomorrow", "Reminders paused until tomorrow", "Paused until 7:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    FakeApp app;
    app.next.water = kind_schedule(KindSchedule::Reason::scheduled, "09:06");
    const TrayMenu before = build_tray_menu(app);
    handle_tray_menu_event(app, c.id);
    EXPECT_EQ(app.pauses, std::vector<std::string>{c.call});
    EXPECT_EQ(app.lines, std::vector<std::string>{c.line});
    ASSERT_EQ(app.menus_set.size(), 1u);
    const TrayMenu& paused = app.menus_set[0];
    // While paused, the first line shows the pause end in place of the per-kind schedule, and
    // Resume becomes clickable.
    EXPECT_EQ(entry(paused, "schedule").text, c.status);
    EXPECT_TRUE(entry(paused, "resume").enabled);
    // Drawn in place: only the status line and Resume change.
    EXPECT_TRUE(same_layout(before, paused));
    // Exactly two entries differ: the status line and Resume's enabled state.
    EXPECT_EQ(changed_entries(before, paused).size(), 2u);

    handle_tray_menu_event(app, "resume");
    EXPECT_EQ(app.pauses.back(), "resume");
    EXPECT_EQ(app.lines.back(), "Reminders resumed");
    ASSERT_EQ(app.menus_set.size(), 2u);
    // After resume the per-kind line returns; stand, left default, reads as paused.
    EXPECT_EQ(entry(app.menus_set[1], "schedule").text, "Water 9:06 · Stand paused");
    EXPECT_FALSE(entry(app.menus_set[1], "resume").enabled);
    // The menu after resume equals the menu from before the pause, so pausing and resuming leaves
    // no trace in the entries.
    EXPECT_EQ(app.menus_set[1], before);
  }
}

// A missing tray only stops the menu push: the flag is still flipped and stored once, and nothing
// is recorded as shown.
TEST(TrayMenuEvent, FlipAndStoreHoldWhenTheTrayIsMissing) {
  FakeApp app;
  app.tray_exists = false;
  handle_tray_menu_event(app, "water");
  EXPECT_FALSE(app.water);
  EXPECT_EQ(app.stored.size(), 1u);
  EXPECT_TRUE(app.menus_set.empty());
}

TEST(TrayMenuEvent, SnoozeSpawnsTheTaskAndPrintsTheLine) {
  FakeApp app;
  handle_tray_menu_event(app, "snooze");
  EXPECT_EQ(app.snoozes, 1);
  EXPECT_EQ(app.lines, (std::vector<std::string>{"Snooze clicked - next reminder will be snoozed"}));
  // The schedule line follows when the engine announces the snooze.
  EXPECT_TRUE(app.menus_set.empty());
  EXPECT_TRUE(app.stored.empty());
  EXPECT_EQ(app.settings_opened, 0);
}

TEST(TrayMenuEvent, SettingsOpensTheWindow) {
  FakeApp app;
  handle_tray_menu_event(app, "settings");
  EXPECT_EQ(app.settings_opened, 1);
  EXPECT_FALSE(app.exit_status);
}

// The engine is stopped before exit is called, and the exit status is zero.
TEST(TrayMenuEvent, QuitStopsTheEngineThenExitsWithZero) {
  FakeApp app;
  handle_tray_menu_event(app, "quit");
  EXPECT_EQ(app.order, (std::vector<std::string>{"stop", "exit"}));
  EXPECT_EQ(app.exit_status, 0);
}

TEST(TrayMenuEvent, OtherIdentifiersAreIgnored) {
  // Ids match exactly: a different case, a trailing space, an empty id or an unknown id produce no
  // call of any kind.
  for (const char* id : {"", "Water", "quit ", "about", "hide"}) {
    FakeApp app;
    handle_tray_menu_event(app, id);
    EXPECT_TRUE(app.order.empty()) << id;
  }
}

}  // namespace
}  // namespace quorvil::tray
