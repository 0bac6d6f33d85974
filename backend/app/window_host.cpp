// The window host process: this executable started again by the tray process
// (see platform/linux/page_host.hpp) to show the settings page. It owns the
// window and the web view, and hands every call of the page to the tray
// process over the socket it was given; it exits when that socket closes.

#include <glib.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>

#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "app/build_config.hpp"
#include "bridge/asset_table.hpp"
#include "bridge/router.hpp"
#include "bridge/shell_services.hpp"
#include "page_lifetime/window_host_link.hpp"
#include "platform/linux/display_open.hpp"
#include "platform/linux/glib_main_thread.hpp"
#include "platform/linux/native_frame.hpp"
#include "platform/linux/page_host.hpp"
#include "platform/linux/socket_link.hpp"
#include "platform/linux/webview_host.hpp"
#include "services/opener_service.hpp"
#include "services/paths.hpp"
#include "settings_window/settings_window.hpp"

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

// The window and the web engine, made when the tray process says "start".
struct Page {
  linux_shell::WebviewHost windows;
  // The page's own window operations, asked for through the tray process
  // once it has checked them.
  bridge::Router window_router;

  Page(linux_shell::WebviewHostEvents events, MainThread& main_thread, const bridge::AssetTable& assets,
       linux_shell::WebviewHostOptions options)
      : windows(std::move(events), main_thread, assets, std::move(options)) {
    bridge::register_window_service(window_router, windows);
  }
};

int run_window_host(int fd) {
  // A spare until the tray process starts it: a host is started ahead of need
  // (toolkit up, display open) and waits, without the web engine, for a page
  // to be wanted.
  ::prctl(PR_SET_NAME, "Quorvil spare", 0, 0, 0);
  // The settings page draws nothing that needs the GPU: without the web
  // engine's GL compositor its first frame comes sooner and GDK needs no GL
  // either. A value the user set wins.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  const bool compositing = g_strcmp0(g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "0") == 0;
  if (!linux_shell::open_display(/*without_gl=*/!compositing)) {
    std::cerr << "window host: cannot open the display" << std::endl;
    return 1;
  }
  const AppConfig& config = build_config();
  linux_shell::set_program_name(config.identity.package_name, config.identity.identifier);
  g_set_application_name(config.identity.product_name.c_str());
  const std::string label = settings_window::kLabel;

  linux_shell::GlibMainThread main_thread;
  bridge::AssetTable assets(bridge::embedded_assets());
  std::unique_ptr<page_lifetime::HostEnd> end;
  std::shared_ptr<linux_shell::SocketLink> link;
  std::unique_ptr<Page> page;

  auto make_page = [&] {
    linux_shell::WebviewHostEvents events;
    events.call = [&](const std::string& from, const std::string& command, Json args, bridge::Reply reply) {
      // The tray process answers for the settings window only.
      if (from != label) return reply.reject(command + " not allowed on window \"" + from + "\"");
      end->forward_call(command, std::move(args), std::move(reply));
    };
    events.page_gone = [&](const std::string& from) {
      if (from == label) end->page_loaded();
    };
    events.visibility_changed = [&](const std::string& from, bool visible) {
      if (from == label) end->set_visible(visible);
    };
    events.background_seen = [&](const std::string& from, const std::string& color) {
      if (from == label) end->set_background(color);
    };

    linux_shell::WebviewHostOptions options;
    options.data_dir = services::data_directory(config.identity.identifier);
    options.cache_dir = services::cache_directory(config.identity.identifier);
    options.development_url = kDevelopmentUi ? std::string(development_url()) : std::string();
    options.icon = &config.default_window_icon;
    // Links meant for a new window open in the user's default application.
    options.page_scripts.emplace_back(services::opener_link_script());
    options.application_name = config.identity.package_name;
    options.application_version = config.identity.version;
    options.automation = kAutomation;
    options.automation_label = label;
    if (const char* folder = g_getenv("QUORVIL_TEST_DOWNLOAD_FOLDER"); kAutomation && folder) {
      options.unattended_downloads = folder;
    }
    return std::make_unique<Page>(std::move(events), main_thread, assets, std::move(options));
  };

  page_lifetime::HostEnd::Handlers handlers;
  handlers.start = [&](bool visible, const std::string& background) {
    if (!page) {
      ::prctl(PR_SET_NAME, "Quorvil window", 0, 0, 0);
      page = make_page();
    }
    if (!page->windows.exists(label)) {
      page->windows.set_initial_background(background);
      settings_window::create_settings_window(page->windows, visible);
    }
    end->window_ready();
  };
  // The tray process starts a host before it asks anything else of it; a
  // message that comes sooner has nothing to act on.
  handlers.open = [&] {
    if (page) settings_window::open_settings_window(page->windows);
  };
  handlers.window_operation = [&](bridge::Invocation call) {
    if (!page) return call.reply.reject("window not found");
    call.window_label = label;
    page->window_router.invoke(std::move(call));
  };
  handlers.deliver_channel = [&](std::uint64_t channel, const Json& message) {
    if (page) page->windows.deliver_channel(label, channel, message);
  };
  handlers.diagnostic = [](const std::string& line) { std::cerr << "window host: " << line << std::endl; };
  end = std::make_unique<page_lifetime::HostEnd>(
      [&link](std::string line) {
        if (link) link->send(std::move(line));
      },
      std::move(handlers));
  link = linux_shell::SocketLink::open(
      fd, main_thread, [&](std::string_view bytes) { end->receive(bytes); },
      [] {
        if (gtk_main_level() > 0) gtk_main_quit();
      });

  gtk_main();

  end->tray_gone();
  link->close();
  if (page) page->windows.close_all();
  return 0;
}

}  // namespace

std::optional<int> run_window_host_if_asked(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], linux_shell::kWindowHostArgument) != 0) return std::nullopt;
  std::string_view text(argv[2]);
  int fd = -1;
  auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc() || rest != text.data() + text.size() || fd < 0) return 2;
  return run_window_host(fd);
}

}  // namespace quorvil::app
