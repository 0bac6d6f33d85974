/*
 * Registers router handlers for the window service, for closing resource-table entries, and stub
 * handlers that refuse every operation of services that have no real handler. The window handler
 * always uses the calling invocation's window label. Actions answer null, and queries read one
 * WindowState snapshot whose sizes and positions are multiplied by its scale factor. Errors are
 * thrown and rely on the router to turn them into rejections.
 */
#include "bridge/shell_services.hpp"

#include <stdexcept>

namespace quorvil::bridge {

namespace {

// The values are truncated toward zero. 800×600 at scale 1.25 gives 1000×750, and 801 at 1.5 gives
// 1201.
Json size_json(int width, int height, double scale) {
  return Json{{"width", static_cast<int>(width * scale)}, {"height", static_cast<int>(height * scale)}};
}

// Position uses the same scaling as size. x = 10 at scale 2 gives 20.
Json position_json(int x, int y, double scale) {
  return Json{{"x", static_cast<int>(x * scale)}, {"y", static_cast<int>(y * scale)}};
}

std::string not_supported(const Invocation& call) {
  auto bar = call.command.find('|');
  // 7 is the length of "plugin:". "plugin:window|minimize" gives "window.minimize is not
  // supported".
  std::string service = call.command.substr(7, bar - 7);
  return service + "." + call.operation() + " is not supported";
}

}  // namespace

void register_window_service(Router& router, WindowShell& windows) {
  router.add_plugin("window", [&windows](Invocation call) {
    const std::string operation = call.operation();
    // A page acts on its own window only, whatever label it names.
    const std::string& label = call.window_label;

    if (operation == "get_all_windows") {
      // This is the one operation whose answer is not limited to the caller's own window: it lists
      // every label.
      call.reply.resolve(windows.labels());
      return;
    }
    if (operation == "show" || operation == "hide" || operation == "set_focus" || operation == "close" ||
        operation == "internal_toggle_maximize") {
      // Each action returns false for an unknown label, and that becomes the rejection "window not
      // found".
      bool done = operation == "show"        ? windows.show(label)
                  : operation == "hide"      ? windows.hide(label)
                  : operation == "set_focus" ? windows.set_focus(label)
                  : operation == "close"     ? windows.request_close(label)
                                             : windows.toggle_maximize(label);
      if (!done) throw std::runtime_error("window not found");
      call.reply.resolve(nullptr);
      return;
    }

    auto state = windows.state(label);
    if (!state) throw std::runtime_error("window not found");
    const WindowState& s = *state;
    Json result;
    // inner_position and outer_position both answer the stored x and y. Several queries answer
    // fixed values that are not read from the state.
    if (operation == "scale_factor") result = s.scale_factor;
    else if (operation == "inner_position") result = position_json(s.x, s.y, s.scale_factor);
    else if (operation == "outer_position") result = position_json(s.x, s.y, s.scale_factor);
    else if (operation == "inner_size") result = size_json(s.inner_width, s.inner_height, s.scale_factor);
    else if (operation == "outer_size") result = size_json(s.outer_width, s.outer_height, s.scale_factor);
    else if (operation == "is_fullscreen") result = s.fullscreen;
    else if (operation == "is_minimized") result = s.minimized;
    else if (operation == "is_maximized") result = s.maximized;
    else if (operation == "is_focused") result = s.focused;
    else if (operation == "is_decorated") result = s.decorated;
    else if (operation == "is_resizable" || operation == "is_maximizable") result = s.resizable;
    else if (operation == "is_minimizable" || operation == "is_closable" || operation == "is_enabled") result = true;
    else if (operation == "is_visible") result = s.visible;
    else if (operation == "is_always_on_top") result = false;
    else if (operation == "title") result = s.title;
    else if (operation == "theme") result = nullptr;
    else {
      // An unknown operation is rejected directly rather than thrown.
      call.reply.reject(not_supported(call));
      return;
    }
    call.reply.resolve(std::move(result));
  });
}

void register_resources_service(Router& router, ResourceTable& resources) {
  router.add_plugin("resources", [&resources](Invocation call) {
    if (call.operation() != "close") {
      call.reply.reject(not_supported(call));
      return;
    }
    auto rid = call.args.find("rid");
    // Rid is 32-bit, so the id must be a JSON unsigned integer no larger than 4294967295. Negative
    // numbers fail is_number_unsigned.
    if (rid == call.args.end() || !rid->is_number_unsigned() || rid->get<std::uint64_t>() > UINT32_MAX) {
      throw std::invalid_argument("invalid args `rid` for command `close`: expected a resource id");
    }
    // An unknown or already closed id is refused.
    if (!resources.close(rid->get<ResourceTable::Rid>())) throw std::runtime_error("resource id is invalid");
    call.reply.resolve(nullptr);
  });
}

void register_unsupported_services(Router& router, const std::set<std::string, std::less<>>& services) {
  for (const auto& service : services) {
    // Existing handlers are kept, so a service that really has one is never replaced by the stub.
    if (router.has_plugin(service)) continue;
    router.add_plugin(service, [](Invocation call) { call.reply.reject(not_supported(call)); });
  }
}

}  // namespace quorvil::bridge
