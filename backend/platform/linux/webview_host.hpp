#pragma once

// The app's windows on Linux: GTK windows, each holding one WebKitGTK webview
// that shows a page of the app's own scheme (quorvil://localhost/…) or, in a
// development build, of the development server.
//
// The host serves the embedded interface files, injects the bridge script
// into the app's own pages only, hands each call of a page on under the
// window's label, delivers channel messages to the page, and refuses
// navigation to any other origin. It keeps the webviews' website data (local
// storage) under the app's data folder. It runs in the window host process;
// the calls go on to the tray process. Main thread only, except the replies,
// which may come from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/asset_table.hpp"
#include "bridge/invocation.hpp"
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
  // Test build only: downloads are saved here without asking.
  std::filesystem::path unattended_downloads;
};

// What the host tells its owner. Each is called on the main thread.
struct WebviewHostEvents {
  // A call of the page in window `label`; answer it through `reply`.
  std::function<void(const std::string& label, const std::string& command, Json args, bridge::Reply reply)> call;
  // The page in window `label` is gone: a new one was committed, or the window closed.
  std::function<void(const std::string& label)> page_gone;
  std::function<void(const std::string& label, bool visible)> visibility_changed;
  // The page's background colour as "#rrggbb", read when its window hides.
  std::function<void(const std::string& label, const std::string& color)> background_seen;
};

class WebviewHost final : public WindowShell {
 public:
  WebviewHost(WebviewHostEvents events, MainThread& main_thread, const bridge::AssetTable& assets,
              WebviewHostOptions options);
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

  // "#rrggbb": the colour of windows created from now on, until their page
  // has painted. Empty (the default) leaves the toolkit's.
  void set_initial_background(std::string color) { initial_background_ = std::move(color); }

  // Hands `message` to channel `channel` of the page in window `label`.
  void deliver_channel(const std::string& label, std::uint64_t channel, const Json& message);

  // Destroys every window; called once before the main loop's end.
  void close_all();

  // "quorvil://localhost" or the development server's origin.
  const std::string& origin() const { return origin_; }

  struct Window;
  struct Context;

 private:
  std::unique_ptr<Context> context_;
  std::string origin_;
  std::string initial_background_;
  std::map<std::string, std::shared_ptr<Window>> windows_;
};

}  // namespace quorvil::linux_shell
