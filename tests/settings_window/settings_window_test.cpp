/*
 * Checks the settings window's lifecycle against the in-memory FakeWindowShell: its fixed spec,
 * creation hidden or shown, opening that reuses an existing window, a close request that only
 * hides it, and a failed creation that leaves nothing behind. The page-load count and the shell's
 * call log show whether reopening recreated or reloaded the window.
 */
#include "settings_window/settings_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_window_shell.hpp"

namespace quorvil::settings_window {
namespace {

using testing::FakeWindowShell;

TEST(SettingsWindow, SpecHasTheWindowsFixedProperties) {
  auto spec = settings_window_spec(true);
  EXPECT_EQ(spec.label, "settings");
  EXPECT_EQ(spec.page, "index.html");
  EXPECT_EQ(spec.title, "");
  EXPECT_EQ(spec.width, 1200);
  EXPECT_EQ(spec.height, 800);
  EXPECT_EQ(spec.min_width, 1200);
  EXPECT_EQ(spec.min_height, 800);
  EXPECT_TRUE(spec.resizable);
  EXPECT_TRUE(spec.decorated);
  EXPECT_TRUE(spec.centered);
  EXPECT_FALSE(spec.lazy_page);
}

// page_loads stays at 1 and "create settings" is logged once, so opening an existing hidden window
// must show and focus it rather than create it again.
TEST(SettingsWindow, CreatedHiddenThenOpenedShowsAndFocusesWithoutReload) {
  FakeWindowShell shell;
  ASSERT_TRUE(create_settings_window(shell, false));
  EXPECT_FALSE(shell.windows.at("settings").state.visible);
  EXPECT_EQ(shell.windows.at("settings").page_loads, 1);

  open_settings_window(shell);
  const auto& window = shell.windows.at("settings");
  EXPECT_TRUE(window.state.visible);
  EXPECT_TRUE(window.state.focused);
  EXPECT_EQ(window.page_loads, 1);
  EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "create settings"), 1);
}

// request_close returns true and the record still exists, so the installed close handler must
// answer prevent; the fake erases the window otherwise.
TEST(SettingsWindow, CloseRequestHidesAndKeepsTheWindow) {
  FakeWindowShell shell;
  open_settings_window(shell);
  ASSERT_TRUE(shell.windows.at("settings").state.visible);

  EXPECT_TRUE(shell.request_close("settings"));
  ASSERT_TRUE(shell.exists("settings"));
  EXPECT_FALSE(shell.windows.at("settings").state.visible);

  open_settings_window(shell);
  EXPECT_TRUE(shell.windows.at("settings").state.visible);
  EXPECT_EQ(shell.windows.at("settings").page_loads, 1);
}

TEST(SettingsWindow, OpenWhenMissingCreatesVisibleAndFocused) {
  FakeWindowShell shell;
  open_settings_window(shell);
  ASSERT_TRUE(shell.exists("settings"));
  EXPECT_TRUE(shell.windows.at("settings").state.visible);
  EXPECT_TRUE(shell.windows.at("settings").state.focused);
}

// With fail_create set, open_settings_window must neither throw nor leave a record, and
// create_settings_window reports false.
TEST(SettingsWindow, CreationFailureIsIgnored) {
  FakeWindowShell shell;
  shell.fail_create = true;
  open_settings_window(shell);
  EXPECT_FALSE(shell.exists("settings"));
  EXPECT_FALSE(create_settings_window(shell, false));
}

}  // namespace
}  // namespace quorvil::settings_window
