/*
 * Exposes the login item as the "autostart" plugin. register_autostart_service builds a LoginItem
 * for this platform from the package name and the resolved executable. handle runs enable, disable
 * or is_enabled on the task runtime and resolves or rejects the call's reply with the result.
 */
#include "services/autostart_service.hpp"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "services/arguments.hpp"
#include "services/login_launch.hpp"

namespace quorvil::services {

std::filesystem::path resolve_executable(const std::filesystem::path& reported) {
  // An empty reported path falls back to /proc/self/exe. canonical then follows every link, so the
  // login item names the real file.
  std::filesystem::path start = reported.empty() ? std::filesystem::path("/proc/self/exe") : reported;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(start, error);
  if (error) {
    throw std::runtime_error("cannot resolve the path of the running executable " + start.string() + ": " +
                             error.message());
  }
  return resolved;
}

AutostartService::AutostartService(std::shared_ptr<LoginItem> item, TaskRuntime& runtime)
    : item_(std::move(item)), runtime_(runtime) {}

void AutostartService::handle(bridge::Invocation call) {
  const std::string op = call.operation();
  // Unknown operations are rejected at once, without spawning a task or touching the disk.
  if (op != "enable" && op != "disable" && op != "is_enabled") return call.reply.reject(not_supported(call));
  // The task captures the shared item, the operation and the reply by value, so it does not depend
  // on handle's frame after handle returns.
  runtime_.spawn([item = item_, op, reply = call.reply] {
    if (op == "is_enabled") {
      auto state = item->is_enabled();
      if (auto* enabled = std::get_if<bool>(&state)) return reply.resolve(*enabled);
      return reply.reject(std::get<std::string>(state));
    }
    auto error = op == "enable" ? item->enable() : item->disable();
    if (error) return reply.reject(*error);
    reply.resolve(nullptr);
  });
}

void register_autostart_service(ServiceContext& ctx) {
  auto item = std::make_shared<LoginItem>(LoginItem::for_this_platform(
      ctx.config.identity.package_name, resolve_executable(ctx.executable_path),
      std::vector<std::string>(kLoginLaunchArguments.begin(), kLoginLaunchArguments.end())));
  auto service = std::make_shared<AutostartService>(std::move(item), ctx.runtime);
  ctx.router.add_plugin("autostart", [service](bridge::Invocation call) { service->handle(std::move(call)); });
}

}  // namespace quorvil::services
