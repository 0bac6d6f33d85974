/*
 * Checks the compiled-in build configuration: the app identity strings, the single declared window
 * and its sizes, the decoded tray icon, the updater settings and development address, the
 * capability documents, and the embedded web assets served through AssetTable.
 */
#include "app/build_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/asset_table.hpp"
#include "bridge/permissions.hpp"

namespace quorvil::app {
namespace {

TEST(BuildConfig, IdentityAndDeclaredWindow) {
  const auto& config = build_config();
  EXPECT_EQ(config.identity.product_name, "Quorvil");
  EXPECT_EQ(config.identity.version, "2.1.10");
  EXPECT_EQ(config.identity.identifier, "com.quorvil.app");
  EXPECT_EQ(config.identity.package_name, "Quorvil");
  EXPECT_EQ(config.identity.description, "A Productivity App");
  EXPECT_EQ(config.identity.author, "Quorvia");

  ASSERT_EQ(config.windows.size(), 1u);
  const auto& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.width, 1400);
  EXPECT_EQ(main.height, 1000);
  EXPECT_EQ(main.min_width, 1200);
  EXPECT_EQ(main.min_height, 900);
  // The main window is created at startup but stays hidden until something shows it.
  EXPECT_TRUE(main.create);
  EXPECT_FALSE(main.visible);
}

TEST(BuildConfig, TrayIconIsDecodedToRgba) {
  const auto& icon = build_config().default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // 32 by 32 pixels at four bytes each gives 4096 bytes.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The mark sits on a transparent background: corners clear, something drawn.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_TRUE(std::any_of(icon.rgba.begin(), icon.rgba.end(), [](auto b) { return b == 255; }));
}

TEST(BuildConfig, UpdaterSettings) {
  const auto& updater = build_config().updater;
  ASSERT_EQ(updater.endpoints.size(), 1u);
  EXPECT_TRUE(updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(updater.endpoints[0].ends_with("/latest.json"));
  EXPECT_EQ(updater.pubkey.size(), 152u);
  EXPECT_FALSE(updater.dangerous_insecure_transport_protocol);
  EXPECT_EQ(development_url(), "http://localhost:1420/");
}

TEST(BuildConfig, CapabilitiesParseAndCoverSettingsOnly) {
  ASSERT_FALSE(capability_documents().empty());
  bridge::Permissions permissions;
  for (auto document : capability_documents()) {
    // Every document must parse and name only the settings window, and all of them are merged into
    // one Permissions set.
    auto capability = bridge::Permissions::parse_capability(Json::parse(document));
    EXPECT_EQ(capability.windows, (std::set<std::string, std::less<>>{"settings"}));
    permissions.add(std::move(capability));
  }
  bridge::Invocation call;
  call.command = "plugin:store|get";
  call.window_label = "settings";
  // check returns a reason only when it denies a call. So false here means the settings window may
  // read the store, and true below means the main window may not.
  EXPECT_FALSE(permissions.check(call));
  call.window_label = "main";
  EXPECT_TRUE(permissions.check(call));
}

TEST(EmbeddedAssets, TheIndexPageIsServedForUnknownPaths) {
  bridge::AssetTable table(bridge::embedded_assets());
  auto index = table.find("/index.html");
  ASSERT_TRUE(index);
  EXPECT_NE(index->bytes.find("id=\"root\""), std::string::npos);
  auto other = table.find("/no/such/page");
  ASSERT_TRUE(other);
  // A path with no asset gets the index page's bytes, so client-side routes still load the page.
  EXPECT_EQ(other->bytes, index->bytes);
  // The page's logo is the app's drawing itself, not the index page stood in for it.
  auto logo = table.find("/logo.svg");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->mime_type, "image/svg+xml");
  EXPECT_NE(logo->bytes.find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace quorvil::app
