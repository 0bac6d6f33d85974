/*
 * Drives the window, resources and not-supported plugin services through a Router, backed by a
 * fake window shell and a resource table. It checks both the replies and the state they leave
 * behind. Each call goes through the local invoke helper, which builds an Invocation for a calling
 * window and reads back the Outcome. The window tests show that commands act on the calling window
 * and that close runs through the shell's close handler.
 */
#include "bridge/shell_services.hpp"

#include <gtest/gtest.h>

#include "fake_window_shell.hpp"

namespace quorvil::bridge {
namespace {

Outcome invoke(Router& router, std::string window, std::string command, Json args = Json::object()) {
  // The default marks a call that the router did not answer before invoke returned.
  Outcome result{false, "no answer"};
  Invocation c;
  c.window_label = std::move(window);
  c.command = std::move(command);
  c.args = std::move(args);
  // The reply writes into result by reference, so only a reply given while router.invoke runs
  // reaches the returned value.
  c.reply = Reply([&](Outcome o) { result = std::move(o); });
  router.invoke(std::move(c));
  return result;
}

TEST(WindowService, ActsOnTheCallingWindowOnly) {
  testing::FakeWindowShell shell;
  shell.create(WindowSpec{"settings", "index.html", "", 1200, 800, 1200, 800, true, true, true, false, false});
  shell.create(WindowSpec{"main", "index.html", "", 1400, 1000, 1200, 900, false, true, true, false, true});
  Router router;
  register_window_service(router, shell);

  // The label argument names main, yet settings (the calling window) is shown and main stays
  // hidden, so arguments cannot redirect a window command.
  EXPECT_TRUE(invoke(router, "settings", "plugin:window|show", {{"label", "main"}}).ok);
  EXPECT_TRUE(shell.windows.at("settings").state.visible);
  EXPECT_FALSE(shell.windows.at("main").state.visible);

  EXPECT_TRUE(invoke(router, "settings", "plugin:window|set_focus").ok);
  EXPECT_EQ(invoke(router, "settings", "plugin:window|is_focused").value, true);
  EXPECT_EQ(invoke(router, "settings", "plugin:window|is_visible").value, true);
  EXPECT_EQ(invoke(router, "settings", "plugin:window|inner_size").value, (Json{{"width", 1200}, {"height", 800}}));
  EXPECT_EQ(invoke(router, "settings", "plugin:window|title").value, "");
  // get_all_windows lists every label the shell holds, here in the order main, settings.
  EXPECT_EQ(invoke(router, "settings", "plugin:window|get_all_windows").value, (Json{"main", "settings"}));

  EXPECT_TRUE(invoke(router, "settings", "plugin:window|hide").ok);
  EXPECT_FALSE(shell.windows.at("settings").state.visible);

  // A call from a label the shell does not hold fails and does not fall back to another window.
  auto missing = invoke(router, "gone", "plugin:window|show");
  EXPECT_FALSE(missing.ok);
  auto unsupported = invoke(router, "settings", "plugin:window|current_monitor");
  EXPECT_FALSE(unsupported.ok);
  // A window command the service does not implement fails with "window." plus the command name
  // plus " is not supported".
  EXPECT_EQ(unsupported.value, "window.current_monitor is not supported");
}

TEST(WindowService, CloseGoesThroughTheCloseHandler) {
  testing::FakeWindowShell shell;
  WindowSpec spec;
  spec.label = "settings";
  shell.create(spec);
  // The handler hides the window and prevents the close, as a close-to-hide window would.
  shell.on_close_requested("settings", [&](const std::string& label) {
    shell.hide(label);
    return CloseDecision::prevent;
  });
  shell.show("settings");
  Router router;
  register_window_service(router, shell);
  // The close call answers ok even though the handler prevented it, so the window still exists and
  // is only hidden.
  EXPECT_TRUE(invoke(router, "settings", "plugin:window|close").ok);
  ASSERT_TRUE(shell.exists("settings"));
  EXPECT_FALSE(shell.windows.at("settings").state.visible);
}

TEST(ResourcesService, ClosesTableEntries) {
  ResourceTable resources;
  auto rid = resources.add(std::make_shared<int>(5));
  Router router;
  register_resources_service(router, resources);
  EXPECT_TRUE(invoke(router, "settings", "plugin:resources|close", {{"rid", rid}}).ok);
  EXPECT_EQ(resources.size(), 0u);
  // Closing an id that is already gone fails, so a double close shows up to the caller.
  EXPECT_FALSE(invoke(router, "settings", "plugin:resources|close", {{"rid", rid}}).ok);
  // The rid must be a JSON number, so a string of digits and a negative number both fail.
  EXPECT_FALSE(invoke(router, "settings", "plugin:resources|close", {{"rid", "1"}}).ok);
  EXPECT_FALSE(invoke(router, "settings", "plugin:resources|close", {{"rid", -1}}).ok);
}

TEST(UnsupportedServices, AnswerNotSupportedAndKeepRealHandlers) {
  Router router;
  router.add_plugin("store", [](Invocation c) { c.reply.resolve("real"); });
  // Only plugins without a handler get the not-supported answer, so store keeps the real handler
  // added above.
  register_unsupported_services(router, {"store", "menu", "tray"});
  EXPECT_EQ(invoke(router, "settings", "plugin:store|get").value, "real");
  auto menu = invoke(router, "settings", "plugin:menu|new");
  EXPECT_FALSE(menu.ok);
  EXPECT_EQ(menu.value, "menu.new is not supported");
  EXPECT_EQ(invoke(router, "settings", "plugin:tray|set_icon").value, "tray.set_icon is not supported");
}

}  // namespace
}  // namespace quorvil::bridge
