/*
 * Checks the opener service: which addresses it will open, which desktop program it picks for
 * notification settings, and how routed calls reach a launcher. The fixture registers the service
 * with a recording launcher. Each routed call is followed by draining the manual main thread,
 * because launching only happens there. Rejected calls are expected to be answered before the
 * launcher records anything. A launcher's failure message comes back as the call's error.
 */
#include <gtest/gtest.h>

#include "bridge/router.hpp"
#include "services/opener_service.hpp"
#include "test_support.hpp"

namespace quorvil::testing {
namespace {

using services::AddressKind;

// Only http, https, mailto and tel links pass, and the scheme matches regardless of case. "https:"
// without "//" fails, and so does text holding a newline. The notification settings address passes
// in exactly one form: another pane or an added query is not allowed. Empty text, bare paths,
// hosts with no scheme and the app's own scheme are all refused.
TEST(OpenerAddresses, OnlyTheAllowedPatternsPass) {
  struct Case {
    std::string address;
    AddressKind kind;
  };
  const std::vector<Case> cases = {
      {"https://quorvil.app/help", AddressKind::link},
      {"http://example.com", AddressKind::link},
      {"HTTPS://EXAMPLE.COM/", AddressKind::link},
      {"mailto:support@quorvil.app?subject=Hi", AddressKind::link},
      {"tel:+441234567890", AddressKind::link},
      {"x-apple.systempreferences:com.apple.preference.notifications", AddressKind::notification_settings},
      {"x-apple.systempreferences:com.apple.preference.security", AddressKind::not_allowed},
      {"x-apple.systempreferences:com.apple.preference.notifications?extra", AddressKind::not_allowed},
      {"file:///etc/passwd", AddressKind::not_allowed},
      {"javascript:alert(1)", AddressKind::not_allowed},
      {"data:text/html,hi", AddressKind::not_allowed},
      {"ftp://example.com", AddressKind::not_allowed},
      {"https:example.com", AddressKind::not_allowed},
      {"//example.com", AddressKind::not_allowed},
      {"/usr/bin/xterm", AddressKind::not_allowed},
      {"example.com", AddressKind::not_allowed},
      {"", AddressKind::not_allowed},
      {"https://example.com/\n--new-window", AddressKind::not_allowed},
      {"quorvil://localhost/index.html", AddressKind::not_allowed},
  };
  for (const auto& c : cases) EXPECT_EQ(services::classify_address(c.address), c.kind) << c.address;
}

TEST(OpenerNotificationSettings, PicksTheInstalledDesktopFirstTheOneInUse) {
  // Stands in for a program search. The returned lookup resolves a name to /usr/bin/<name> only
  // when the name is in the given list, and to nothing otherwise.
  auto installed = [](std::vector<std::string> programs) {
    return [programs](const std::string& name) -> std::optional<std::string> {
      for (const auto& program : programs) {
        if (program == name) return "/usr/bin/" + name;
      }
      return std::nullopt;
    };
  };
  using Command = std::optional<std::vector<std::string>>;
  const Command gnome = std::vector<std::string>{"/usr/bin/gnome-control-center", "notifications"};
  const Command kde = std::vector<std::string>{"/usr/bin/systemsettings", "kcm_notifications"};
  auto both = installed({"gnome-control-center", "systemsettings"});
  // The desktop named in the first argument wins when its program is installed. An empty name
  // picks the gnome-control-center command first. A named desktop whose program is missing falls
  // back to whichever listed program is installed, and with none installed there is no command.
  EXPECT_EQ(services::notification_settings_command("GNOME", both), gnome);
  EXPECT_EQ(services::notification_settings_command("KDE", both), kde);
  EXPECT_EQ(services::notification_settings_command("", both), gnome);
  EXPECT_EQ(services::notification_settings_command("ubuntu:GNOME", installed({"systemsettings"})), kde);
  EXPECT_EQ(services::notification_settings_command("KDE", installed({"gnome-control-center"})), gnome);
  EXPECT_EQ(services::notification_settings_command("XFCE", installed({})), std::nullopt);
}

// Stands in for the desktop. Each request is recorded as a short string and completed at once with
// `failure`: an empty value means success, and a message becomes the call's error. Only the first
// revealed path is recorded.
class RecordingLauncher final : public services::DesktopLauncher {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> failure;
  void open_address(const std::string& address, Done done) override {
    calls.push_back("open " + address);
    done(failure);
  }
  void open_notification_settings(Done done) override {
    calls.push_back("notification settings");
    done(failure);
  }
  void reveal_items(const std::vector<std::filesystem::path>& paths, Done done) override {
    calls.push_back("reveal " + paths.front().string());
    done(failure);
  }
};

class OpenerServiceTest : public ::testing::Test {
 protected:
  OpenerServiceTest() {
    // The service is registered with the fixture's launcher, so every test inspects the same
    // recorder that the routed calls reach.
    ServiceContext ctx{router, resources, runtime, main_thread, config, "/bin/true", nullptr};
    services::register_opener_service(ctx, launcher);
  }
  // Drains the main thread after routing, so that launches queued there have run and their answers
  // are in before the result is checked.
  Answer run(const std::string& op, Json args) {
    auto answer = call(router, "plugin:opener|" + op, std::move(args));
    main_thread.run_all();
    return answer;
  }

  bridge::Router router;
  bridge::ResourceTable resources;
  ManualRuntime runtime;
  ManualMainThread main_thread;
  AppConfig config;
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

TEST_F(OpenerServiceTest, OpensAllowedAddressesOnTheMainThread) {
  auto answer = call(router, "plugin:opener|open_url", {{"url", "https://quorvil.app"}});
  // The answer is held until the main thread runs, which shows the launch is deferred rather than
  // done on the calling thread.
  EXPECT_TRUE(launcher->calls.empty()) << "launching waits for the main thread";
  main_thread.run_all();
  EXPECT_TRUE(answer.ok());
  // The notification settings address goes to open_notification_settings, not open_address, as the
  // recorded calls show.
  EXPECT_TRUE(run("open_url", {{"url", std::string(services::kNotificationSettingsAddress)}}).ok());
  EXPECT_EQ(launcher->calls, (std::vector<std::string>{"open https://quorvil.app", "notification settings"}));

  // From here on every launch fails with this message, and the call's error is that text
  // unchanged.
  launcher->failure = "no application handles this address";
  EXPECT_EQ(run("open_url", {{"url", "mailto:a@b.c"}}).error(), "no application handles this address");
}

// Each of these is rejected while routing, so the launcher must still have no calls afterwards.
// They cover disallowed addresses, a chosen application, a missing url, a relative path, a
// nonexistent path and the unsupported open_path.
TEST_F(OpenerServiceTest, RejectsBeforeAnythingRuns) {
  EXPECT_EQ(run("open_url", {{"url", "file:///etc/passwd"}}).error(), "address not allowed: file:///etc/passwd");
  EXPECT_EQ(run("open_url", {{"url", "javascript:alert(1)"}}).error(), "address not allowed: javascript:alert(1)");
  EXPECT_EQ(run("open_url", {{"url", "https://a.b"}, {"with", "xterm"}}).error(),
            "opening an address with a chosen application is not supported");
  EXPECT_EQ(run("open_url", Json::object()).error(), "missing required argument url");
  EXPECT_EQ(run("reveal_item_in_dir", {{"path", "relative/file"}}).error(), "path is not absolute: relative/file");
  EXPECT_EQ(run("reveal_item_in_dir", {{"path", "/no/such/file"}}).error(), "path doesn't exist: /no/such/file");
  EXPECT_EQ(run("open_path", {{"path", "/tmp"}}).error(), "plugin:opener|open_path is not supported");
  EXPECT_TRUE(launcher->calls.empty());

  // A null `with` counts as absent, and reveal_item_in_dir also accepts a `paths` array of
  // existing absolute paths.
  EXPECT_TRUE(run("open_url", {{"url", "https://a.b"}, {"with", nullptr}}).ok());
  EXPECT_TRUE(run("reveal_item_in_dir", {{"paths", {"/tmp"}}}).ok());
  EXPECT_EQ(launcher->calls, (std::vector<std::string>{"open https://a.b", "reveal /tmp"}));
}

}  // namespace
}  // namespace quorvil::testing
