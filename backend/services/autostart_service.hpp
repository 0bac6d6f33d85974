#pragma once

// The start-at-login service ("plugin:autostart|enable|disable|is_enabled").
// The login item runs the app's executable (links resolved) with the launch
// arguments "--flag1" and "--flag2"; its name is the package name. The three
// operations touch the disk and run on the task runtime.

#include <filesystem>
#include <memory>

#include "bridge/invocation.hpp"
#include "platform/service_context.hpp"
#include "services/autostart.hpp"

namespace quorvil::services {

// The running executable with every link resolved. Throws std::runtime_error
// when it cannot be found or resolved.
std::filesystem::path resolve_executable(const std::filesystem::path& reported);

class AutostartService {
 public:
  AutostartService(std::shared_ptr<LoginItem> item, TaskRuntime& runtime);
  void handle(bridge::Invocation call);

 private:
  std::shared_ptr<LoginItem> item_;
  TaskRuntime& runtime_;
};

// Throws std::runtime_error when the executable path cannot be resolved; the
// app then fails to start.
void register_autostart_service(ServiceContext& ctx);

}  // namespace quorvil::services

// Start-up calls this from the app namespace.
namespace quorvil {
using services::register_autostart_service;
}  // namespace quorvil
