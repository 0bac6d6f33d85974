#pragma once

// The app's windows on Linux: GTK windows, each holding one WebKitGTK webview
// that shows a page of the app's own scheme (quorvil://localhost/…) or, in a
// development build, of the development server.
//
// The host serves the embedded interface files, injects the bridge script
// into the app's own pages only, routes each call of a page to the router
// under the window's label, delivers channel messages back in order, and
// refuses navigation to any other origin. It keeps the webviews' website data
// (local storage) under the app's data folder. Main thread only, except the
// replies and channel messages, which may come from any thread.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/asset_table.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/router.hpp"
#include "platform/app_config.hpp"
#include "platform/main_thread.hpp"
#include "platform/window_shell.hpp"

namespace quorvil::linux_shell {

struct WebviewHostOptions {
  std::filesystem::path data_dir;   // website data goes to data_dir / "webview"
  std::filesystem::path cache_dir;  // cache goes to cache_dir / "webview"
  // Empty: serve the embedded files. Otherwise the development server's address.
  std::string development_url;
  const RgbaIcon* icon = nullptr;
  // Further scripts for the app's own pages, injected after the bridge.
  std::vector<std::string> page_scripts;
  std::string application_name;
  std::string application_version;
  // Test build only: let WebKitWebDriver drive the settings view.
  bool automation = false;
  std::string automation_label = "settings";
};

class WebviewHost final : public WindowShell {
 public:
  WebviewHost(const bridge::Router& router, bridge::EventHub& events, MainThread& main_thread,
              const bridge::AssetTable& assets, WebviewHostOptions options);
  ~WebviewHost() override;
  WebviewHost(const WebviewHost&) = delete;
  WebviewHost& operator=(const WebviewHost&) = delete;

  bool exists(const std::string& label) const override;
  bool create(const WindowSpec& spec) override;
  void on_close_requested(const std::string& label, CloseHandler handler) override;
  bool show(const std::string& label) override;
  bool hide(const std::string& label) override;
  bool set_focus(const std::string& label) override;
  bool request_close(const std::string& label) override;
  bool toggle_maximize(const std::string& label) override;
  std::optional<WindowState> state(const std::string& label) const override;
  std::vector<std::string> labels() const override;

  // Destroys every window; called once before the main loop's end.
  void close_all();

  // "quorvil://localhost" or the development server's origin.
  const std::string& origin() const { return origin_; }

  struct Window;
  struct Context;

 private:
  std::unique_ptr<Context> context_;
  std::string origin_;
  std::map<std::string, std::shared_ptr<Window>> windows_;
};

}  // namespace quorvil::linux_shell
