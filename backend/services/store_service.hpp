#pragma once

// The key-value store service ("plugin:store|…"): named JSON files in the
// app's data directory, one handle (rid) per loaded file.
//
// Operations: load {path, options?} → rid (the same path answers the same
// handle while it is open); get_store {path} → rid or null; get {rid, key} →
// [value, exists]; set {rid, key, value}; has, delete {rid, key} → bool;
// clear, reset, reload, save {rid}; keys, values, entries, length {rid}.
// Loading, reloading and saving read or write the disk and run on the task
// runtime; the other operations answer at once from memory. A save answers
// once the file is on disk. Load options: `defaults` (object), `createNew`,
// `overrideDefaults` and `autoSave` (false, the default: only `save` writes;
// true or a number of milliseconds: changes are saved that long after they
// are made). Saves still queued when the app ends are written before it goes
// (write_queued_saves).

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "bridge/invocation.hpp"
#include "bridge/resource_table.hpp"
#include "platform/service_context.hpp"
#include "platform/task_runtime.hpp"
#include "services/file_system.hpp"
#include "services/key_value_store.hpp"

namespace quorvil::services {

// Why `name` cannot name a store file inside the data directory (empty, ".",
// "..", a path separator, a NUL), or nothing when it can.
std::optional<std::string> check_store_name(std::string_view name);

class StoreService {
 public:
  using DirectoryResolver = std::function<std::filesystem::path()>;

  StoreService(bridge::ResourceTable& resources, TaskRuntime& runtime, DirectoryResolver directory,
               FileSystem& files, std::ostream& diagnostics);

  void handle(bridge::Invocation call);

  // The store of `name` in the data directory, loaded now when no page has it
  // open (without options, as a page's plain load). Pages that load the same
  // name later get this very store, even after closing an earlier handle, so
  // the back end and the pages never hold two copies of one file. Blocks on
  // the disk; throws std::runtime_error when the file cannot be read.
  std::shared_ptr<KeyValueStore> open(std::string_view name);

  // Saves `store` (one the back end holds through `open`) on the task
  // runtime and hands the outcome (an error text or nothing) to `done` there.
  // Until the save begins it counts as queued, so write_queued_saves still
  // writes it when the runtime stops first (`done` is not called then). One
  // that fails is queued again, for the next try at the latest at exit.
  void save_in_background(std::shared_ptr<KeyValueStore> store,
                          std::function<void(std::optional<std::string> error)> done);

  // Writes every store whose save was asked for (by `save`, an automatic save
  // or save_in_background) but has not started, e.g. because the runtime was
  // stopped before it ran. Called once the runtime is stopped, before the
  // process ends. Answers how many stores it wrote.
  std::size_t write_queued_saves();

 private:
  struct Entry;
  struct BackEndSaves;

  void load(bridge::Invocation call);
  std::optional<bridge::ResourceTable::Rid> open_rid(const std::filesystem::path& file) const;
  std::shared_ptr<Entry> entry(const Json& args) const;
  std::filesystem::path file_for(const Json& args) const;
  void changed(const std::shared_ptr<Entry>& entry);
  void run_on_disk(std::shared_ptr<Entry> entry, bridge::Reply reply,
                   std::function<std::optional<std::string>(KeyValueStore&)> work);

  bridge::ResourceTable& resources_;
  TaskRuntime& runtime_;
  DirectoryResolver directory_;
  FileSystem& files_;
  std::ostream& diagnostics_;

  mutable std::mutex mutex_;  // guards the two maps
  std::map<std::filesystem::path, bridge::ResourceTable::Rid> by_file_;
  std::map<bridge::ResourceTable::Rid, std::shared_ptr<Entry>> by_rid_;
  // Stores someone in the back end holds, by file; a page's load reuses them.
  std::map<std::filesystem::path, std::weak_ptr<KeyValueStore>> shared_;
  std::mutex load_mutex_;  // one load at a time, so a file never gets two handles
  std::shared_ptr<BackEndSaves> back_end_saves_;
};

std::shared_ptr<StoreService> register_store_service(ServiceContext& ctx);

}  // namespace quorvil::services

// Start-up calls this from the app namespace.
namespace quorvil {
using services::register_store_service;
}  // namespace quorvil
