#include "app/app.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "app/build_config.hpp"
#include "app/service_registry.hpp"
#include "bridge/asset_table.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/permissions.hpp"
#include "bridge/resource_table.hpp"
#include "bridge/router.hpp"
#include "bridge/shell_services.hpp"
#include "commands/engine_commands.hpp"
#include "platform/asio_task_runtime.hpp"
#include "platform/linux/appindicator_tray.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "platform/linux/webview_host.hpp"
#include "reminder_engine/reminder_engine.hpp"
#include "services/opener_service.hpp"
#include "settings_window/settings_window.hpp"
#include "tray/tray_menu.hpp"


namespace quorvil::app {

namespace {

namespace fs = std::filesystem;

#ifdef QUORVIL_AUTOMATION
constexpr bool kAutomation = true;
#else
constexpr bool kAutomation = false;
#endif

#ifdef QUORVIL_DEV_UI
constexpr bool kDevelopmentUi = true;
#else
constexpr bool kDevelopmentUi = false;
#endif

// The tray's view of the running app.
class TrayAdapter final : public tray::TrayApplication {
 public:
  TrayAdapter(std::shared_ptr<ReminderEngine> engine, TaskRuntime& runtime, WindowShell& windows,
              std::function<void(int)> exit)
      : engine_(std::move(engine)), runtime_(runtime), windows_(windows), exit_(std::move(exit)) {}

  void attach(linux_shell::AppIndicatorTray* tray) { tray_ = tray; }

  bool water_enabled() const override { return engine_->water_enabled(); }
  bool stand_enabled() const override { return engine_->stand_enabled(); }
  void flip_water_enabled() override { engine_->flip_water_enabled(); }
  void flip_stand_enabled() override { engine_->flip_stand_enabled(); }
  void spawn_snooze_next() override {
    runtime_.spawn([engine = engine_] { engine->snooze_next(); });
  }
  void stop_engine() override { engine_->stop(); }
  bool set_tray_menu(std::string_view id, const tray::TrayMenu& menu) override {
    if (!tray_ || tray_->id() != id) return false;
    tray_->set_menu(menu);
    return true;
  }
  void open_settings_window() override { settings_window::open_settings_window(windows_); }
  void write_line(std::string_view line) override { engine_->environment().write_line(line); }
  void exit(int status) override { exit_(status); }

 private:
  std::shared_ptr<ReminderEngine> engine_;
  TaskRuntime& runtime_;
  WindowShell& windows_;
  std::function<void(int)> exit_;
  linux_shell::AppIndicatorTray* tray_ = nullptr;
};

// The configuration this process runs with: the compiled one, and in the
// automation build the update server, key and certificate authority that a
// whole-app test names in its environment. The shipped app reads none of it.
AppConfig effective_config() {
  AppConfig config = build_config();
#ifdef QUORVIL_AUTOMATION
  if (const char* endpoint = g_getenv("QUORVIL_TEST_UPDATE_ENDPOINT")) config.updater.endpoints = {endpoint};
  if (const char* pubkey = g_getenv("QUORVIL_TEST_UPDATE_PUBKEY")) config.updater.pubkey = pubkey;
  if (const char* ca_file = g_getenv("QUORVIL_TEST_UPDATE_CA_FILE")) config.updater.trusted_ca_file = ca_file;
#endif
  return config;
}

fs::path executable_path() {
  std::error_code error;
  auto path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

int run_application() {
  if (!gtk_init_check(nullptr, nullptr)) {
    throw std::runtime_error("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  const AppConfig config = effective_config();
  g_set_prgname(config.identity.package_name.c_str());
  g_set_application_name(config.identity.product_name.c_str());

  const fs::path data_dir = fs::path(g_get_user_data_dir()) / config.identity.identifier;
  const fs::path cache_dir = fs::path(g_get_user_cache_dir()) / config.identity.identifier;
  const fs::path runtime_dir =
      fs::path(g_get_user_runtime_dir()) / (config.identity.identifier + "-" + std::to_string(::getpid()));

  linux_shell::GlibMainThread main_thread;
  auto runtime = std::make_shared<AsioTaskRuntime>(2);
  auto engine = ReminderEngine::create_default(make_system_environment(runtime));
  auto events = std::make_shared<bridge::EventHub>();
  bridge::Router router;
  bridge::ResourceTable resources;
  bridge::AssetTable assets(bridge::embedded_assets());

  bridge::Permissions permissions;
  for (auto document : capability_documents()) {
    permissions.add(bridge::Permissions::parse_capability(Json::parse(document)));
  }
  router.set_permission_check([&permissions](const bridge::Invocation& call) { return permissions.check(call); });

  int exit_status = 0;
  std::function<void()> after_exit;
  auto quit = [&](int status) {
    exit_status = status;
    if (gtk_main_level() > 0) gtk_main_quit();
  };

  linux_shell::WebviewHostOptions options;
  options.data_dir = data_dir;
  options.cache_dir = cache_dir;
  options.development_url = kDevelopmentUi ? std::string(development_url()) : std::string();
  options.icon = &config.default_window_icon;
  // Links meant for a new window open in the user's default application.
  options.page_scripts.emplace_back(services::opener_link_script());
  options.application_name = config.identity.package_name;
  options.application_version = config.identity.version;
  options.automation = kAutomation;
  options.automation_label = settings_window::kLabel;
  linux_shell::WebviewHost windows(router, *events, main_thread, assets, options);

  ServiceContext services{router, resources, *runtime, main_thread, config, executable_path(),
                          [&](std::function<void()> then) {
                            engine->stop();
                            after_exit = std::move(then);
                            quit(0);
                          }};
  register_services(services);
  events->register_with(router);
  bridge::register_window_service(router, windows);
  bridge::register_resources_service(router, resources);
  register_engine_commands(router, engine, *runtime);
  bridge::register_unsupported_services(router, permissions.services());

  // The declared windows; "main" is never shown, so its page waits until it is.
  for (const auto& declared : config.windows) {
    if (!declared.create) continue;
    WindowSpec spec;
    spec.label = declared.label;
    spec.page = declared.page;
    spec.width = declared.width;
    spec.height = declared.height;
    spec.min_width = declared.min_width;
    spec.min_height = declared.min_height;
    spec.visible = declared.visible;
    spec.lazy_page = !declared.visible;
    if (!windows.create(spec)) throw std::runtime_error("cannot create the window \"" + declared.label + "\"");
  }

  // Setup: no window is shown and nothing sits in the taskbar until the user
  // opens the settings window; the engine starts on the runtime; the tray
  // appears; the settings page loads hidden so it handles reminders from launch.
  runtime->spawn([engine, events] { engine->start(events); });

  TrayAdapter tray_app(engine, *runtime, windows, quit);
  linux_shell::AppIndicatorTray tray(std::string(tray::kTrayId), config.default_window_icon, runtime_dir / "icons",
                                     main_thread, [&tray_app](const std::string& id) {
                                       tray::handle_tray_menu_event(tray_app, id);
                                     });
  tray_app.attach(&tray);
  tray.set_menu(tray::build_tray_menu(tray_app));
  settings_window::create_settings_window(windows, false);

  gtk_main();

  engine->stop();
  windows.close_all();
  runtime->shutdown();
  if (after_exit) after_exit();
  return exit_status;
}

}  // namespace

int run() {
  try {
    return run_application();
  } catch (const std::exception& error) {
    std::cerr << "error while running the application: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "error while running the application: unknown error" << std::endl;
  }
  return 101;
}

}  // namespace quorvil::app
