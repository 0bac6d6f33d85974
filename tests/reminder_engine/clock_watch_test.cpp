// The clock watch: a new time zone link in the watched folder reaches the
// callback; other entries there do not.

#include "platform/linux/clock_watch.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace quorvil::linux_shell {
namespace {

namespace fs = std::filesystem;

// Runs the default main context until `done`, up to about `rounds` ms.
bool spin_until(const std::function<bool()>& done, int rounds = 2000) {
  for (int i = 0; i < rounds && !done(); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done()) g_usleep(1000);
  }
  return done();
}

TEST(ClockWatch, ANewTimeZoneInTheWatchedFolderIsToldAndOtherEntriesAreNot) {
  std::string name = (fs::temp_directory_path() / "clock-watch-XXXXXX").string();
  ASSERT_NE(::mkdtemp(name.data()), nullptr);
  const fs::path etc = name;
  int changes = 0;
  int told = 0;
  {
    ClockWatch watch([&] { ++changes; }, etc);
    EXPECT_TRUE(watch.watches_clock());
    ASSERT_TRUE(watch.watches_zone());

    std::ofstream(etc / "hostname") << "desk\n";
    fs::create_symlink("/usr/share/zoneinfo/Europe/Berlin", etc / "localtime.new");
    spin_until([] { return false; }, 30);
    EXPECT_EQ(changes, 0);

    // As timedatectl does: a new link renamed over the old one.
    fs::rename(etc / "localtime.new", etc / "localtime");
    ASSERT_TRUE(spin_until([&] { return changes > 0; }));
    std::ofstream(etc / "timezone") << "Europe/Berlin\n";
    ASSERT_TRUE(spin_until([&] { return changes > 1; }));
    spin_until([] { return false; }, 30);
    told = changes;
  }
  // Gone with the watch: nothing more is told.
  fs::remove(etc / "localtime");
  spin_until([] { return false; }, 30);
  EXPECT_EQ(changes, told);
  fs::remove_all(etc);
}

TEST(ClockWatch, AFolderThatIsNotThereWatchesTheClockOnly) {
  ClockWatch watch([] {}, "/nonexistent-clock-watch-folder");
  EXPECT_TRUE(watch.watches_clock());
  EXPECT_FALSE(watch.watches_zone());
}

}  // namespace
}  // namespace quorvil::linux_shell
