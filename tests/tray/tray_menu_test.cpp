#include "tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace quorvil::tray {
namespace {

using Kind = TrayMenuEntry::Kind;

// Records what the handler asks of the app.
class FakeApp : public TrayApplication {
 public:
  bool water = true;
  bool stand = true;
  bool tray_exists = true;
  int snoozes = 0;
  int engine_stops = 0;
  int settings_opened = 0;
  std::optional<int> exit_status;
  std::vector<std::string> lines;
  std::vector<TrayMenu> menus_set;
  std::vector<std::string> order;

  bool water_enabled() const override { return water; }
  bool stand_enabled() const override { return stand; }
  void flip_water_enabled() override { water = !water; order.push_back("flip"); }
  void flip_stand_enabled() override { stand = !stand; order.push_back("flip"); }
  void spawn_snooze_next() override { ++snoozes; order.push_back("snooze"); }
  void stop_engine() override { ++engine_stops; order.push_back("stop"); }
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

const TrayMenuEntry& entry(const TrayMenu& menu, std::string_view id) {
  for (const auto& e : menu.entries) {
    if (e.id == id) return e;
  }
  throw std::runtime_error("no entry " + std::string(id));
}

TEST(TrayMenu, HasTheEightEntriesInOrder) {
  FakeApp app;
  auto menu = build_tray_menu(app);
  struct Expected {
    Kind kind;
    const char* id;
    const char* text;
    const char* accelerator;
  };
  const Expected expected[] = {
      {Kind::check, "water", "💧 Water Reminder", ""},
      {Kind::check, "stand", "🧍 Stand Reminder", ""},
      {Kind::separator, "", "", ""},
      {Kind::normal, "snooze", "😴 Snooze Next Reminder", ""},
      {Kind::separator, "", "", ""},
      {Kind::normal, "settings", "⚙️ Settings...", "CmdOrCtrl+,"},
      {Kind::separator, "", "", ""},
      {Kind::normal, "quit", "Quit Quorvil", "CmdOrCtrl+Q"},
  };
  ASSERT_EQ(menu.entries.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu.entries[i].kind, expected[i].kind);
    EXPECT_EQ(menu.entries[i].id, expected[i].id);
    EXPECT_EQ(menu.entries[i].text, expected[i].text);
    EXPECT_EQ(menu.entries[i].accelerator, expected[i].accelerator);
    EXPECT_TRUE(menu.entries[i].enabled);
  }
  // Three full stops, not the ellipsis character.
  EXPECT_EQ(entry(menu, "settings").text.find("\xE2\x80\xA6"), std::string::npos);
}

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

TEST(TrayMenuEvent, WaterFlipsThenRebuildsTheMenu) {
  FakeApp app;
  handle_tray_menu_event(app, "water");
  EXPECT_FALSE(app.water);
  EXPECT_TRUE(app.stand);
  ASSERT_EQ(app.menus_set.size(), 1u);
  EXPECT_FALSE(entry(app.menus_set[0], "water").checked);
  EXPECT_TRUE(entry(app.menus_set[0], "stand").checked);
  EXPECT_EQ(app.order, (std::vector<std::string>{"flip", "set_menu"}));

  handle_tray_menu_event(app, "water");
  EXPECT_TRUE(app.water);
  EXPECT_TRUE(entry(app.menus_set.back(), "water").checked);
}

TEST(TrayMenuEvent, StandFlipsOnlyStand) {
  FakeApp app;
  handle_tray_menu_event(app, "stand");
  EXPECT_TRUE(app.water);
  EXPECT_FALSE(app.stand);
  ASSERT_EQ(app.menus_set.size(), 1u);
  EXPECT_FALSE(entry(app.menus_set[0], "stand").checked);
}

TEST(TrayMenuEvent, FlipHoldsWhenTheTrayIsMissing) {
  FakeApp app;
  app.tray_exists = false;
  handle_tray_menu_event(app, "water");
  EXPECT_FALSE(app.water);
  EXPECT_TRUE(app.menus_set.empty());
}

TEST(TrayMenuEvent, SnoozeSpawnsTheTaskAndPrintsTheLine) {
  FakeApp app;
  handle_tray_menu_event(app, "snooze");
  EXPECT_EQ(app.snoozes, 1);
  EXPECT_EQ(app.lines, (std::vector<std::string>{"Snooze clicked - next reminder will be snoozed"}));
  EXPECT_TRUE(app.menus_set.empty());
  EXPECT_EQ(app.settings_opened, 0);
}

TEST(TrayMenuEvent, SettingsOpensTheWindow) {
  FakeApp app;
  handle_tray_menu_event(app, "settings");
  EXPECT_EQ(app.settings_opened, 1);
  EXPECT_FALSE(app.exit_status);
}

TEST(TrayMenuEvent, QuitStopsTheEngineThenExitsWithZero) {
  FakeApp app;
  handle_tray_menu_event(app, "quit");
  EXPECT_EQ(app.order, (std::vector<std::string>{"stop", "exit"}));
  EXPECT_EQ(app.exit_status, 0);
}

TEST(TrayMenuEvent, OtherIdentifiersAreIgnored) {
  for (const char* id : {"", "Water", "quit ", "about", "hide"}) {
    FakeApp app;
    handle_tray_menu_event(app, id);
    EXPECT_TRUE(app.order.empty()) << id;
  }
}

}  // namespace
}  // namespace quorvil::tray
