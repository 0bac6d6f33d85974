#include "app/app.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "app/build_config.hpp"
#include "app/command_line.hpp"
#include "app/desk_watch_start.hpp"
#include "app/instance_claim.hpp"
#include "app/reminder_road.hpp"
#include "app/service_registry.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/permissions.hpp"
#include "bridge/resource_table.hpp"
#include "bridge/router.hpp"
#include "bridge/shell_services.hpp"
#include "commands/engine_commands.hpp"
#include "platform/asio_task_runtime.hpp"
#include "platform/linux/appindicator_tray.hpp"
#include "platform/linux/display_open.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "platform/linux/native_frame.hpp"
#include "platform/linux/page_host.hpp"
#include "platform/linux/session_instance.hpp"
#include "platform/linux/clock_watch.hpp"
#include "platform/linux/suspend_watch.hpp"
#include "platform/linux/tray_host_watch.hpp"
#include "reminder_engine/reminder_engine.hpp"
#include "services/file_system.hpp"
#include "services/paths.hpp"
#include "settings_window/settings_window.hpp"
#include "tray/tray_menu.hpp"
#include "tray/tray_presence.hpp"

namespace quorvil::app {

namespace {

namespace fs = std::filesystem;

// The tray's view of the running app.
class TrayAdapter final : public tray::TrayApplication {
 public:
  TrayAdapter(std::shared_ptr<ReminderEngine> engine, TaskRuntime& runtime, linux_shell::PageHost& page,
              ReminderRoad& road, std::function<void(int)> exit)
      : engine_(std::move(engine)),
        runtime_(runtime),
        page_(page),
        road_(road),
        switches_(road.switches()),
        exit_(std::move(exit)) {}

  void attach(linux_shell::AppIndicatorTray* tray) { tray_ = tray; }

  bool water_enabled() const override { return engine_->water_enabled(); }
  bool stand_enabled() const override { return engine_->stand_enabled(); }
  ReminderSchedule schedule() const override { return engine_->schedule(); }
  bool setup_finished() const override { return road_.setup_finished(); }
  void store_enabled(ReminderKind kind, bool enabled) override { switches_.store(kind, enabled); }
  void flip_water_enabled() override { engine_->flip_water_enabled(); }
  void flip_stand_enabled() override { engine_->flip_stand_enabled(); }
  void spawn_snooze_next() override {
    runtime_.spawn([engine = engine_] { engine->snooze_next(); });
  }
  std::optional<std::string> paused_until_local() const override { return engine_->paused_until_local(); }
  void pause_for(std::uint64_t minutes) override { engine_->pause_for(minutes); }
  void pause_until_tomorrow() override { engine_->pause_until_tomorrow(); }
  void resume() override { engine_->resume(); }
  void stop_engine() override { engine_->stop(); }
  bool set_tray_menu(std::string_view id, const tray::TrayMenu& menu) override {
    if (!tray_ || tray_->id() != id) return false;
    tray_->set_menu(menu);
    return true;
  }
  void open_settings_window() override { page_.open(); }
  void write_line(std::string_view line) override { engine_->environment().write_line(line); }
  void exit(int status) override { exit_(status); }

 private:
  std::shared_ptr<ReminderEngine> engine_;
  TaskRuntime& runtime_;
  linux_shell::PageHost& page_;
  const ReminderRoad& road_;
  reminder_delivery::ReminderSwitches& switches_;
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

// How long the page lives on hidden, whether it is ever released, and
// whether it starts with the app. A WebDriver session (the automation build
// with WEBKIT_INSPECTOR_SERVER) drives the page from launch, so there it
// starts at once and stays, unless the test names its own release delay.
struct PagePolicy {
  std::chrono::steady_clock::duration release_delay = page_lifetime::kReleaseDelay;
  page_lifetime::Keep keep = page_lifetime::Keep::while_looked_at;
  bool at_start = false;
};

PagePolicy page_policy() {
  PagePolicy policy;
#ifdef QUORVIL_AUTOMATION
  if (const char* seconds = g_getenv("QUORVIL_TEST_PAGE_RELEASE_SECONDS")) {
    policy.release_delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(g_ascii_strtod(seconds, nullptr)));
  } else if (g_getenv("QUORVIL_TEST_PAGE_ON_DEMAND")) {
    // The shipped behaviour, release delay included.
  } else if (g_getenv("WEBKIT_INSPECTOR_SERVER")) {
    policy.keep = page_lifetime::Keep::always;
    policy.at_start = true;
  }
#endif
  return policy;
}

fs::path executable_path() {
  std::error_code error;
  auto path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

int run_application() {
  const AppConfig config = effective_config();
  // One instance per session: a second launch shows the running one's window
  // and ends before it builds an engine of its own.
  linux_shell::SessionInstance instance(config.identity.identifier);
  const InstanceDecision decision = claim_instance(instance);
  switch (decision.role) {
    case InstanceDecision::Role::handed_over:
      std::cout << "Quorvil is already running: its settings window is shown" << std::endl;
      return 0;
    case InstanceDecision::Role::failed:
      throw std::runtime_error(decision.detail);
    case InstanceDecision::Role::run_unchecked:
      std::cerr << decision.detail << std::endl;
      break;
    case InstanceDecision::Role::run:
      break;
  }

  if (!linux_shell::open_display(/*without_gl=*/true)) {
    throw std::runtime_error("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  linux_shell::set_program_name(config.identity.package_name, config.identity.identifier);
  g_set_application_name(config.identity.product_name.c_str());

  // The same folders as the settings store's (a relative XDG value is not
  // taken), and the data folder private before anything writes into it: the
  // journal, the window host and its web engine may all be first.
  const fs::path data_dir = services::data_directory(config.identity.identifier);
  const fs::path cache_dir = services::cache_directory(config.identity.identifier);
  if (auto error = services::make_directories(services::system_file_system(), data_dir, 0700, 0700)) {
    std::cerr << "cannot create the data folder: " << error->message << std::endl;
  }
  const fs::path runtime_dir =
      fs::path(g_get_user_runtime_dir()) / (config.identity.identifier + "-" + std::to_string(::getpid()));

  linux_shell::GlibMainThread main_thread;
  auto runtime = std::make_shared<AsioTaskRuntime>(2);
  BlockingWork blocking_work;  // network and prompt work, ended at quit and restart
  auto engine = ReminderEngine::create_default(make_system_environment(runtime));
  auto events = std::make_shared<bridge::EventHub>();
  bridge::Router router;
  bridge::ResourceTable resources;

  bridge::Permissions permissions;
  for (auto document : capability_documents()) {
    permissions.add(bridge::Permissions::parse_capability(Json::parse(document)));
  }
  router.set_permission_check([&permissions](const bridge::Invocation& call) { return permissions.check(call); });

  int exit_status = 0;
  std::function<void()> after_exit;
  std::vector<std::function<void()>> before_exit;
  // The tray's icon files live in the runtime folder; it goes with the process,
  // also when start-up fails half way.
  struct RemoveOnExit {
    fs::path folder;
    ~RemoveOnExit() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } runtime_folder{runtime_dir};
  auto quit = [&](int status) {
    exit_status = status;
    if (gtk_main_level() > 0) gtk_main_quit();
  };

  // The settings page runs in a window host process, started when a window
  // must be shown; this process never starts the web engine.
  const PagePolicy policy = page_policy();
  linux_shell::PageHostOptions page_options;
  page_options.window_label = settings_window::kLabel;
  page_options.background_file = data_dir / "window-background";
  page_options.frame = settings_window::settings_window_spec(true);
  page_options.icon = &config.default_window_icon;
  page_options.release_delay = policy.release_delay;
  page_options.keep = policy.keep;
  linux_shell::PageHost page(router, *events, main_thread, page_options);

  ServiceContext services{router, resources, *runtime, main_thread, config, executable_path(),
                          [&](std::function<void()> then) {
                            engine->stop();
                            after_exit = std::move(then);
                            quit(0);
                          },
                          &blocking_work,
                          [&](std::function<void()> work) { before_exit.push_back(std::move(work)); }};
  RegisteredServices registered = register_services(services);
  events->register_with(router);
  router.add_plugin("window", [&page](bridge::Invocation call) { page.window_operation(std::move(call)); });
  bridge::register_resources_service(router, resources);
  register_engine_commands(router, engine, *runtime);
  // The stored settings reach the engine (and the tray's checks) before anything runs.
  ReminderRoad road({services, registered.store, registered.notifier, events, engine, data_dir,
                     [&page] { page.open(); }});
  bridge::register_unsupported_services(router, permissions.services());

  // Setup: no window is shown and nothing sits in the taskbar until the user
  // opens the settings window. The engine starts on the runtime, delivering
  // reminders through the road (to a listening page, else as the back end's
  // own notifications); the tray appears. A first start opens the window with
  // the setup at once; otherwise no page runs until one is wanted, and opening
  // the tray menu starts it early so the usual click finds it ready. The
  // declared window "main" is never shown, so it is never made.
  runtime->spawn([engine, sink = road.sink()] { engine->start(sink); });
  linux_shell::SuspendWatch suspend_watch([engine] { engine->resumed(); });
  // A clock set or a new time zone: the times the schedule tells are planned again.
  linux_shell::ClockWatch clock_watch([engine] { engine->local_time_changed(); });
  // Away, Do Not Disturb and full screen, watched only while smart pausing is on.
  auto desk_watch = start_desk_watch(router, main_thread,
                                     [engine](DeskConditions now) { engine->set_desk_conditions(now); });
  engine->set_smart_pause_listener([desk_watch, &main_thread](bool enabled) {
    set_desk_watch_running(desk_watch, main_thread, enabled);
  });
  set_desk_watch_running(desk_watch, main_thread, engine->smart_pause_enabled());

  TrayAdapter tray_app(engine, *runtime, page, road, quit);
  linux_shell::AppIndicatorTray tray(std::string(tray::kTrayId), config.default_window_icon, runtime_dir / "icons",
                                     main_thread, [&tray_app](const std::string& id) {
                                       tray::handle_tray_menu_event(tray_app, id);
                                     });
  tray_app.attach(&tray);
  tray.set_menu(tray::build_tray_menu(tray_app));
  // The first line and the checks follow the engine, whoever changes it.
  road.on_schedule_change([&tray_app] { tray::refresh_tray_menu(tray_app); });
  // The first line is drawn afresh as the menu opens: the setup may have been
  // finished (or started over) since the schedule last changed.
  tray.on_menu_about_to_show([&page, &tray_app] {
    tray::refresh_tray_menu(tray_app);
    page.prewarm();
  });
  if (!road.stored().onboarding_completed) {
    page.open();
  } else if (policy.at_start) {
    page.prewarm();
  }
  // A host waits, its toolkit up but no page in it, so that a cold click
  // starts only the web engine.
  page.keep_spare();
  // Where no tray host shows the icon, the window comes up once and the page says how to come back.
  tray::TrayPresence tray_presence({events.get(), [&page] { page.open(); },
                                    [engine](std::string_view line) { engine->environment().write_line(line); }});
  tray_presence.register_with(router);
  linux_shell::TrayHostWatch tray_host_watch([&tray_presence](bool host) { tray_presence.host_changed(host); },
                                             tray::kHostWait, [&tray_presence] { tray_presence.start_up_wait_over(); });
  road.start_update_check();
  instance.on_show_settings([&page] { page.open(); });

  gtk_main();

  instance.release();

  road.shut_down();
  engine->set_smart_pause_listener(nullptr);
  engine->stop();
  desk_watch->set_running(false);
  blocking_work.stop_all();
  page.shut_down();
  runtime->shutdown();
  for (auto& work : before_exit) work();
  // A restart replaces this process image and skips every destructor.
  std::error_code ignored;
  fs::remove_all(runtime_dir, ignored);
  if (after_exit) after_exit();
  return exit_status;
}

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv) {
  if (argc < 1) return std::nullopt;
  return answer_command_line(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
                             build_config().identity.version, std::cout, std::cerr);
}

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
