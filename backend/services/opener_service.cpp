/*
 * Checks the addresses the opener accepts, supplies the page script that sends external-link
 * clicks to it, picks the notification-settings program and registers the "opener" plugin. Each
 * call is checked on the calling thread, so bad arguments and refused addresses are answered at
 * once. Only checked work is posted to the main thread. There the DesktopLauncher runs it and
 * answers the page through the callback that `answer` builds.
 */
#include "services/opener_service.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "services/arguments.hpp"

namespace quorvil::services {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool has_control_character(std::string_view text) {
  // Control characters are the C0 range below 0x20 plus DEL. One of them anywhere refuses the
  // whole address before any other check.
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// The window flag makes a second injection into one page do nothing. The href is resolved against
// document.baseURI, so relative links are made absolute before the scheme check. The click is
// cancelled only for a listed scheme, even when no bridge is present.
constexpr const char* kLinkScript = R"js((function () {
  if (window.__QUORVIL_OPENER_LINKS__) return;
  window.__QUORVIL_OPENER_LINKS__ = true;
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var origin = event.target;
    if (!origin || typeof origin.closest !== "function") origin = origin && origin.parentElement;
    var link = origin && origin.closest ? origin.closest("a[href]") : null;
    if (!link) return;
    var blank = (link.getAttribute("target") || "").toLowerCase() === "_blank";
    if (!blank && !event.ctrlKey && !event.shiftKey) return;
    var address;
    try {
      address = new URL(link.getAttribute("href"), document.baseURI);
    } catch (error) {
      return;
    }
    if (schemes.indexOf(address.protocol) < 0) return;
    event.preventDefault();
    var bridge = window.__QUORVIL_BRIDGE__;
    if (!bridge) return;
    bridge.invoke("plugin:opener|open_url", { url: address.href }).catch(function (error) {
      console.error("Could not open link:", error);
    });
  });
})();
)js";

std::vector<std::filesystem::path> read_reveal_paths(const Json& args) {
  std::vector<std::filesystem::path> paths;
  // When present, "paths" takes precedence over "path". It must be a non-empty list of strings;
  // any other shape throws before any path is checked.
  if (args.contains("paths")) {
    const Json& list = args.at("paths");
    if (!list.is_array() || list.empty()) throw ArgumentError("invalid argument paths: expected a list of paths");
    for (const auto& item : list) {
      if (!item.is_string()) throw ArgumentError("invalid argument paths: expected a list of paths");
      paths.emplace_back(item.get<std::string>());
    }
  } else {
    paths.emplace_back(required_string(args, "path"));
  }
  for (const auto& path : paths) {
    if (!path.is_absolute()) throw ArgumentError("path is not absolute: " + path.string());
    // With the error_code form, `exists` does not throw, and a path that cannot be inspected
    // counts as missing.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw ArgumentError("path doesn't exist: " + path.string());
  }
  return paths;
}

DesktopLauncher::Done answer(bridge::Reply reply) {
  // The reply is moved into the callback, so an error text from the launcher rejects and no error
  // resolves with null.
  return [reply = std::move(reply)](std::optional<std::string> error) {
    if (error) return reply.reject(*error);
    reply.resolve(nullptr);
  };
}

}  // namespace

AddressKind classify_address(std::string_view address) {
  if (has_control_character(address)) return AddressKind::not_allowed;
  // The settings address is compared whole and exactly, before scheme parsing, because its own
  // scheme is not one of the link schemes.
  if (address == kNotificationSettingsAddress) return AddressKind::notification_settings;
  auto colon = address.find(':');
  if (colon == std::string_view::npos) return AddressKind::not_allowed;
  std::string scheme = lower(address.substr(0, colon));
  std::string_view rest = address.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    return rest.starts_with("//") ? AddressKind::link : AddressKind::not_allowed;
  }
  if (scheme == "mailto" || scheme == "tel") return AddressKind::link;
  return AddressKind::not_allowed;
}

const char* opener_link_script() { return kLinkScript; }

std::optional<std::vector<std::string>> notification_settings_command(
    std::string_view current_desktop,
    const std::function<std::optional<std::string>(const std::string&)>& find_program) {
  struct Candidate {
    std::string program;
    std::string argument;
  };
  std::vector<Candidate> candidates = {{"gnome-control-center", "notifications"},
                                       {"systemsettings", "kcm_notifications"}};
  // A desktop name containing "kde" in any case, such as "KDE", puts KDE's program first;
  // otherwise GNOME's is tried first. The first program `find_program` finds wins, answered as
  // [full path, argument].
  if (lower(current_desktop).find("kde") != std::string::npos) std::swap(candidates[0], candidates[1]);
  for (const auto& candidate : candidates) {
    if (auto path = find_program(candidate.program)) return std::vector<std::string>{*path, candidate.argument};
  }
  return std::nullopt;
}

void register_opener_service(ServiceContext& ctx, std::shared_ptr<DesktopLauncher> launcher) {
  MainThread& main_thread = ctx.main_thread;
  ctx.router.add_plugin("opener", [launcher, &main_thread](bridge::Invocation call) {
    const std::string op = call.operation();
    if (op == "open_url") {
      std::string address = required_string(call.args, "url");
      if (optional_string(call.args, "with")) {
        return call.reply.reject("opening an address with a chosen application is not supported");
      }
      AddressKind kind = classify_address(address);
      if (kind == AddressKind::not_allowed) return call.reply.reject("address not allowed: " + address);
      // The kind is decided here, so the main thread only dispatches on it. `done` is built now,
      // so the reply travels with the task.
      main_thread.post([launcher, kind, address, done = answer(call.reply)]() mutable {
        if (kind == AddressKind::notification_settings) return launcher->open_notification_settings(std::move(done));
        launcher->open_address(address, std::move(done));
      });
      return;
    }
    if (op == "reveal_item_in_dir") {
      // A relative or missing path throws here, before anything is posted to the main thread.
      auto paths = read_reveal_paths(call.args);
      main_thread.post([launcher, paths = std::move(paths), done = answer(call.reply)]() mutable {
        launcher->reveal_items(paths, std::move(done));
      });
      return;
    }
    call.reply.reject(not_supported(call));
  });
}

}  // namespace quorvil::services
