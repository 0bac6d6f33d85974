/*
 * Tests Permissions against the shipped capability file read from the source tree, plus capability
 * parsing errors and glob_match. check returns nothing to allow a call and a message to deny it.
 * The tables pass window labels, command names and opener URLs through that check.
 */
#include "bridge/permissions.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorvil::bridge {
namespace {

Permissions shipped_permissions() {
  // The file is read from the source tree at test time, so the test follows whatever the shipped
  // capability grants.
  std::ifstream in(std::string(QUORVIL_SOURCE_DIR) + "/config/capabilities/default.json");
  std::stringstream text;
  text << in.rdbuf();
  Permissions permissions;
  permissions.add(Permissions::parse_capability(Json::parse(text.str())));
  return permissions;
}

Invocation call(std::string window, std::string command, Json args = Json::object()) {
  Invocation invocation;
  invocation.window_label = std::move(window);
  invocation.command = std::move(command);
  invocation.args = std::move(args);
  return invocation;
}

TEST(Permissions, ShippedCapabilityCoversOnlyTheSettingsWindow) {
  auto permissions = shipped_permissions();
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  };
  // Only the settings window is granted, and command names are matched case-sensitively, so
  // store|Get is denied. Within a plugin only the listed operations pass: window show passes,
  // while set_title and set_size do not.
  const Case cases[] = {
      {"settings", "plugin:store|get", true},
      {"main", "plugin:store|get", false},
      {"other", "plugin:store|get", false},
      {"settings", "plugin:event|listen", true},
      {"settings", "plugin:notification|notify", true},
      {"settings", "plugin:updater|download_and_install", true},
      {"settings", "plugin:process|restart", true},
      {"settings", "plugin:autostart|enable", true},
      {"settings", "plugin:window|show", true},
      {"settings", "plugin:window|set_title", false},
      {"settings", "plugin:window|set_size", false},
      {"settings", "plugin:store|Get", false},
      {"settings", "plugin:fs|read_file", false},
      {"settings", "plugin:shell|execute", false},
      {"main", "plugin:event|listen", false},
      // Back-end commands are not governed by the list.
      {"main", "get_reminder_state", true},
      {"settings", "set_water_interval", true},
  };
  for (const auto& c : cases) {
    auto denied = permissions.check(call(c.window, c.command));
    EXPECT_EQ(!denied.has_value(), c.allowed) << c.window << " " << c.command;
    if (denied) {
      // A denial always carries a non-empty reason.
      EXPECT_FALSE(denied->empty());
    }
  }
}

TEST(Permissions, OpenerAddressesMustMatchTheAllowedPatterns) {
  auto permissions = shipped_permissions();
  struct Case {
    Json url;
    bool allowed;
  };
  // URLs are matched against the allowed patterns case-sensitively, so an uppercase scheme fails.
  // The system-preferences link passes only for the notifications pane with nothing appended, and
  // a url that is not a string is denied.
  const Case cases[] = {
      {"https://quorvil.app/help", true},
      {"http://example.com", true},
      {"mailto:support@quorvil.app", true},
      {"tel:+4412345", true},
      {"x-apple.systempreferences:com.apple.preference.notifications", true},
      {"x-apple.systempreferences:com.apple.preference.security", false},
      {"x-apple.systempreferences:com.apple.preference.notifications?x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com", false},
      {"", false},
      {42, false},
  };
  for (const auto& c : cases) {
    auto denied = permissions.check(call("settings", "plugin:opener|open_url", Json{{"url", c.url}}));
    EXPECT_EQ(!denied.has_value(), c.allowed) << c.url.dump();
  }
  // A call with no url argument is denied, and so is a valid URL from any window other than
  // settings.
  EXPECT_TRUE(permissions.check(call("settings", "plugin:opener|open_url")).has_value());
  EXPECT_TRUE(permissions.check(call("main", "plugin:opener|open_url", Json{{"url", "https://a"}})).has_value());
}

TEST(Permissions, RejectionNamesTheOperationAndWindow) {
  auto permissions = shipped_permissions();
  auto denied = permissions.check(call("main", "plugin:store|get"));
  ASSERT_TRUE(denied);
  // The reason spells the command as plugin.operation.
  EXPECT_NE(denied->find("store.get"), std::string::npos);
  EXPECT_NE(denied->find("main"), std::string::npos);
}

TEST(Permissions, MalformedCapabilityIsAClearError) {
  // Each document breaks one shape rule: it is not an object, windows is missing or not an array,
  // permissions is missing, or an operation list is not an array of strings. parse_capability
  // throws invalid_argument for each.
  const char* documents[] = {
      R"([])",
      R"({"permissions": {}})",
      R"({"windows": "settings", "permissions": {}})",
      R"({"windows": ["settings"]})",
      R"({"windows": ["settings"], "permissions": {"store": "get"}})",
      R"({"windows": ["settings"], "permissions": {"store": [1]}})",
  };
  for (const char* document : documents) {
    EXPECT_THROW(Permissions::parse_capability(Json::parse(document)), std::invalid_argument) << document;
  }
}

TEST(GlobMatch, Wildcards) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // '*' matches any run of characters, including none, and the whole text must match. So "a*"
  // needs at least the "a", "abc" does not match "abcd", and "*" matches the empty string.
  const Case cases[] = {
      {"https://*", "https://a.b/c", true}, {"https://*", "https://", true},   {"https://*", "http://a", false},
      {"mailto:*", "mailto:x", true},      {"a*b*c", "axxbyyc", true},        {"a*b*c", "axxbyy", false},
      {"abc", "abc", true},                {"abc", "abcd", false},            {"*", "", true},
      {"a*", "", false},                   {"*x", "yyyx", true},              {"*.*", "a.b.c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

}  // namespace
}  // namespace quorvil::bridge
