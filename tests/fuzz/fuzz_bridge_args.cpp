// Arguments of every command a page can send: the engine's commands and the
// operations of the store, login item, opener, event, resource and updater
// services. The first input byte picks the command, the rest is its argument
// object (read with the bounded parse, as the webview reads it). Every call
// must be answered exactly once, whatever its arguments, and nothing may crash.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/event_hub.hpp"
#include "bridge/resource_table.hpp"
#include "bridge/router.hpp"
#include "bridge/shell_services.hpp"
#include "commands/engine_commands.hpp"
#include "memory_file_system.hpp"
#include "platform/blocking_work.hpp"
#include "platform/service_context.hpp"
#include "reminder_engine/reminder_engine.hpp"
#include "reminder_engine/testing/virtual_time.hpp"
#include "services/autostart_service.hpp"
#include "services/opener_service.hpp"
#include "services/store_service.hpp"
#include "updater/updater_service.hpp"

namespace {

using namespace quorvil;

// Collects the work posted to the main thread; `invoke` runs it after each call and then clears
// it.
class DroppingMainThread final : public MainThread {
 public:
  void post(std::function<void()> work) override { queued.push_back(std::move(work)); }
  std::vector<std::function<void()>> queued;
};

// Answers every request at once with no error and opens nothing.
class NullLauncher final : public services::DesktopLauncher {
 public:
  void open_address(const std::string&, Done done) override { done(std::nullopt); }
  void open_notification_settings(Done done) override { done(std::nullopt); }
  void reveal_items(const std::vector<std::filesystem::path>&, Done done) override { done(std::nullopt); }
};

// Built once. The first input byte, modulo the list's size, picks an entry, so with N names a byte
// of 200 picks entry 200 % N. The final name is registered by no plugin, which checks that unknown
// commands are still answered.
const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (auto name : kEngineCommandNames) all.emplace_back(name);
    for (auto op : {"load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys", "values",
                    "entries", "length", "reload", "save"}) {
      all.push_back(std::string("plugin:store|") + op);
    }
    for (auto op : {"enable", "disable", "is_enabled"}) all.push_back(std::string("plugin:autostart|") + op);
    for (auto op : {"open_url", "reveal_item_in_dir"}) all.push_back(std::string("plugin:opener|") + op);
    for (auto op : {"listen", "unlisten", "emit", "emit_to"}) all.push_back(std::string("plugin:event|") + op);
    all.push_back("plugin:resources|close");
    for (auto op : {"check", "download_and_install", "download", "install"}) {
      all.push_back(std::string("plugin:updater|") + op);
    }
    all.push_back("no_such_command");
    return all;
  }();
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to pick a command with.
  if (size == 0) return 0;
  const std::string& command = command_names()[data[0] % command_names().size()];
  // The argument text is limited to 8192 bytes and nesting depth 16. Text that does not parse is
  // skipped, not sent.
  auto args = parse_json_bounded(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), {8192, 16});
  if (!args) return 0;

  // Every service is built fresh for each input, so no state carries over from one input to the
  // next.
  testing::VirtualTime time;
  BlockingWork blocking;  // the updater's checks answer from threads of their own
  bridge::Router router;
  bridge::ResourceTable resources;
  DroppingMainThread main_thread;
  AppConfig config;
  config.identity.version = "2.1.10";
  config.identity.identifier = "com.quorvil.app";
  config.identity.package_name = "Quorvil";
  config.updater.endpoints = {"https://127.0.0.1:9/latest.json"};
  std::ostringstream diagnostics;
  fuzz::MemoryFileSystem files;
  // The store and login item write under these folders; without them the memory file system
  // refuses writes with ENOENT.
  files.folders.insert("/data");
  files.folders.insert("/config");

  auto engine = ReminderEngine::create_default(EngineEnvironment{time.clocks, time.runtime, nullptr});
  register_engine_commands(router, engine, *time.runtime);
  auto store = std::make_shared<services::StoreService>(
      resources, *time.runtime, [] { return std::filesystem::path("/data"); }, files, diagnostics);
  router.add_plugin("store", [store](bridge::Invocation call) { store->handle(std::move(call)); });
  auto login_item = std::make_shared<services::LoginItem>(
      files, services::LoginItem::Kind::xdg_autostart, "Quorvil", "/opt/quorvil/bin/Quorvia",
      std::vector<std::string>{"--flag1", "--flag2"}, [] { return std::filesystem::path("/config/autostart"); });
  auto autostart = std::make_shared<services::AutostartService>(login_item, *time.runtime);
  router.add_plugin("autostart", [autostart](bridge::Invocation call) { autostart->handle(std::move(call)); });
  ServiceContext context{router, resources, *time.runtime, main_thread, config, "/nonexistent/bin/Quorvia", {}};
  context.blocking_work = &blocking;
  services::register_opener_service(context, std::make_shared<NullLauncher>());
  register_updater_service(context);  // not an install folder: updates are off, nothing is fetched
  auto events = std::make_shared<bridge::EventHub>();
  events->register_with(router);
  bridge::register_resources_service(router, resources);

  // A store is open as rid 1, as the page keeps one.
  std::atomic<int> answers = 0;
  // Sends one call, then drains the work in order: the runtime's ready tasks, the queued
  // main-thread work, and the runtime again for anything that work scheduled. Last it waits for
  // the blocking threads, so every answer has arrived before counting.
  auto invoke = [&](const std::string& name, Json call_args) {
    bridge::Invocation call;
    call.window_label = "settings";
    call.command = name;
    call.args = std::move(call_args);
    // The counter is atomic because answers may come from the blocking-work threads.
    call.reply = bridge::Reply([&answers](bridge::Outcome) { ++answers; });
    try {
      router.invoke(std::move(call));
    } catch (...) {
      std::abort();  // the router answers every call; nothing may escape it
    }
    time.runtime->run_ready();
    for (auto& work : main_thread.queued) work();
    main_thread.queued.clear();
    time.runtime->run_ready();
    while (blocking.running() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  // Two calls are made in all: the store load and the fuzzed command.
  invoke("plugin:store|load", {{"path", "settings.json"}});
  invoke(command, *args);
  // Any count other than 2 means some call was answered twice or not at all.
  if (answers != 2) std::abort();
  return 0;
}
