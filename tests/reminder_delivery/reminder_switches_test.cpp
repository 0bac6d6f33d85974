/*
 * Tests ReminderSwitches, which writes a reminder's enabled flag or another setting into the
 * page's shared settings store. It also tells a listening page through kSettingChangedEvent. The
 * store changes in memory and the page hears at once. The file is written later, by a save the
 * manual runtime runs or by write_queued_saves when the app ends. A FaultyFileSystem shows that a
 * failed write leaves the file as it was, is reported and stays queued. Without a store, the
 * switch gives a diagnostic but still tells the page.
 */
#include "reminder_delivery/reminder_switches.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "bridge/resource_table.hpp"
#include "faulty_file_system.hpp"
#include "test_support.hpp"

namespace quorvil::reminder_delivery {
namespace {

using testing::FaultyFileSystem;

// The tray's switch, the page's store and a listening page, over one data folder.
class ReminderSwitchesTest : public ::testing::Test {
 protected:
  ReminderSwitchesTest() {
    std::filesystem::create_directories(data);
    // The file starts with water on and no stand key, so stand_enabled reaches the disk only
    // through a save.
    testing::write_text(data / "settings.json", R"({"onboarding_completed":true,"water_enabled":true})");
    // The store finds the data folder through the callback and shares the fixture's file system
    // and diagnostics stream.
    stores = std::make_shared<services::StoreService>(resources, runtime, [this] { return data; }, files, diagnostics);
    settings = stores->open("settings.json");
    pages->listen("settings", kSettingChangedEvent,
                  bridge::Channel(1, [this](const Json& message) { page_heard.push_back(message["payload"]); }));
  }

  // Parses the file afresh, so tests see what was written and not what the store holds in memory.
  Json on_disk() { return Json::parse(testing::read_text(data / "settings.json")); }

  testing::TemporaryFolder folder;
  std::filesystem::path data = folder.path() / "com.quorvil.app";
  FaultyFileSystem files;
  std::ostringstream diagnostics;
  testing::ManualRuntime runtime;
  bridge::ResourceTable resources;
  std::shared_ptr<services::StoreService> stores;
  std::shared_ptr<services::KeyValueStore> settings;
  std::shared_ptr<bridge::EventHub> pages = std::make_shared<bridge::EventHub>();
  std::vector<Json> page_heard;
};

TEST_F(ReminderSwitchesTest, StoresThePagesKeyInTheSharedStoreAndTellsThePage) {
  ReminderSwitches switches(stores, settings, pages, diagnostics);
  switches.store(ReminderKind::water, false);
  switches.store(ReminderKind::stand, false);
  // The page hears it at once and reads the new value from the same store.
  EXPECT_EQ(page_heard, (std::vector<Json>{{{"key", "water_enabled"}, {"value", false}},
                                           {{"key", "stand_enabled"}, {"value", false}}}));
  EXPECT_EQ(settings->get("water_enabled"), Json(false));

  runtime.run_all();
  // Both flags reach the file through the saves that run_all ran, and the onboarding key nobody
  // touched stays.
  EXPECT_EQ(on_disk(), Json::parse(R"({"onboarding_completed":true,"water_enabled":false,"stand_enabled":false})"));
  EXPECT_EQ(diagnostics.str(), "");
  // Zero means the runtime's saves left nothing queued.
  EXPECT_EQ(stores->write_queued_saves(), 0u) << "nothing left to write";
}

TEST_F(ReminderSwitchesTest, APausesEndIsStoredAndClearedTheSameWay) {
  ReminderSwitches switches(stores, settings, pages, diagnostics);
  switches.store_setting("paused_until", Json(1704110400000));
  runtime.run_all();
  EXPECT_EQ(on_disk()["paused_until"], Json(1704110400000));
  // Storing null keeps the key with a null value instead of removing it.
  switches.store_setting("paused_until", nullptr);
  runtime.run_all();
  EXPECT_EQ(on_disk(), Json::parse(R"({"onboarding_completed":true,"water_enabled":true,"paused_until":null})"));
  EXPECT_EQ(page_heard, (std::vector<Json>{{{"key", "paused_until"}, {"value", 1704110400000}},
                                           {{"key", "paused_until"}, {"value", nullptr}}}));
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(ReminderSwitchesTest, ASaveTheRuntimeNeverRanIsWrittenWhenTheAppEnds) {
  ReminderSwitches switches(stores, settings, pages, diagnostics);
  switches.store(ReminderKind::stand, false);
  switches.store(ReminderKind::water, false);
  // No save has run yet, so the file has no stand key.
  EXPECT_EQ(on_disk()["stand_enabled"], nullptr);
  // Both changes are queued for the same file, so one write carries them and the count is 1.
  EXPECT_EQ(stores->write_queued_saves(), 1u) << "one write of the file carries both";
  EXPECT_EQ(on_disk()["stand_enabled"], false);
  EXPECT_EQ(on_disk()["water_enabled"], false);
  runtime.run_all();  // the save the runtime kept finds nothing to do
  EXPECT_EQ(stores->write_queued_saves(), 0u);
}

TEST_F(ReminderSwitchesTest, AFailedSaveIsReportedAndKeepsTheFileAndTheNewStateInMemory) {
  const std::string before = testing::read_text(data / "settings.json");
  ReminderSwitches switches(stores, settings, pages, diagnostics);
  files.fault = FaultyFileSystem::Fault::write;
  switches.store(ReminderKind::water, false);
  runtime.run_all();
  // The message names the key and value; the text after the colon depends on the failure.
  EXPECT_NE(diagnostics.str().find("cannot store water_enabled false: "), std::string::npos) << diagnostics.str();
  EXPECT_EQ(testing::read_text(data / "settings.json"), before);
  // The engine has it off, so the page shows it off, and the next save of
  // the file writes it: at the latest the one when the app ends.
  EXPECT_EQ(page_heard.size(), 1u);
  files.fault = FaultyFileSystem::Fault::none;
  // The failed save stayed queued: once writes work again it is written, and only once.
  EXPECT_EQ(stores->write_queued_saves(), 1u);
  EXPECT_EQ(on_disk()["water_enabled"], false);
  EXPECT_EQ(stores->write_queued_saves(), 0u);
}

TEST_F(ReminderSwitchesTest, WithoutAReadableSettingsFileItSaysSoAndStillTellsThePage) {
  // With no store, the diagnostic reports that the settings file could not be read.
  ReminderSwitches switches(stores, nullptr, pages, diagnostics);
  switches.store(ReminderKind::water, false);
  runtime.run_all();
  EXPECT_EQ(diagnostics.str(),
            "cannot store water_enabled false: the settings file could not be read; the reminder is off until the "
            "app ends\n");
  EXPECT_EQ(page_heard.size(), 1u);
  // The file keeps its old value of true.
  EXPECT_EQ(on_disk()["water_enabled"], true);
}

}  // namespace
}  // namespace quorvil::reminder_delivery
