/*
 * Registers the "process" plugin, whose only operation, restart, checks that the executable can
 * still run and then shuts the app down with a restart action.
 */
#include "services/process_service.hpp"

#include <unistd.h>

#include <string>

#include "services/arguments.hpp"

namespace quorvil::services {

void register_process_service(ServiceContext& ctx) {
  std::filesystem::path program = ctx.executable_path;
  auto shut_down = ctx.shut_down;
  ctx.router.add_plugin("process", [program, shut_down](bridge::Invocation call) {
    if (call.operation() != "restart") return call.reply.reject(not_supported(call));
    // An empty path, or a file that is removed or not executable for this user, rejects, and the
    // app keeps running.
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
      return call.reply.reject("cannot restart: the executable " + program.string() + " cannot be run");
    }
    if (!shut_down) return call.reply.reject("cannot restart: the app cannot be shut down");
    shut_down(restart_action(program));
  });
}

}  // namespace quorvil::services
