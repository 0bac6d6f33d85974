#pragma once

// What a platform service gets when start-up registers it: the router to add
// its operations to, the runtime for short background tasks, threads of their
// own for blocking work, the main thread for toolkit calls, the configuration,
// and the few app-level operations a service may need.

#include <filesystem>
#include <functional>
#include <memory>

#include "bridge/resource_table.hpp"
#include "bridge/router.hpp"
#include "platform/app_config.hpp"
#include "platform/blocking_work.hpp"
#include "platform/main_thread.hpp"
#include "platform/task_runtime.hpp"

namespace quorvil {

struct ServiceContext {
  bridge::Router& router;
  bridge::ResourceTable& resources;
  TaskRuntime& runtime;
  MainThread& main_thread;
  const AppConfig& config;
  // The running executable, links resolved.
  std::filesystem::path executable_path;
  // Ends the app in order (engine stopped, main loop left) and runs `then`
  // just before the process goes; used by the restart service.
  std::function<void(std::function<void()> then)> shut_down;
  // Threads for work that may block (network, administrator prompt), ended
  // by the app at quit and restart. Without one a service keeps its own.
  BlockingWork* blocking_work = nullptr;
  // Registers work to run once the main loop has ended and the task runtime
  // has stopped, before the process ends or restarts: a service writes there
  // what it still had queued. Empty where nothing runs such work.
  std::function<void(std::function<void()> work)> before_exit = {};
};

}  // namespace quorvil
