/*
 * Serves the page's "store" plugin and the back end's own stores, sharing one KeyValueStore per
 * file. `load` and `open` reuse a store already open for the same file, so page handles and
 * back-end callers see one in-memory object. Reads and changes act on memory at once. Disk work
 * (load, reload, save, automatic saves) runs on the task runtime. Saves that have not begun are
 * tracked by flags and a waiting list, so `write_queued_saves` can still write them before exit.
 */
#include "services/store_service.hpp"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "services/arguments.hpp"
#include "services/paths.hpp"

namespace quorvil::services {

using bridge::Invocation;
using bridge::Reply;
using Rid = bridge::ResourceTable::Rid;

// One page handle: its store, its automatic-save delay (none when off), and whether an automatic
// save is already scheduled, so that a burst of changes schedules only one save.
struct StoreService::Entry {
  std::shared_ptr<KeyValueStore> store;
  std::optional<std::chrono::milliseconds> auto_save;
  std::atomic<bool> auto_save_pending{false};
  // A save was asked for (by `save` or an automatic save) and has not begun.
  std::atomic<bool> save_queued{false};
};

// The back end's saves that have not begun yet.
struct StoreService::BackEndSaves {
  struct Save {
    std::shared_ptr<KeyValueStore> store;
    // True while the save waits. Whoever first exchanges it to false, the runtime task or
    // `write_queued_saves`, is the one that writes.
    std::atomic<bool> queued{true};
  };
  std::mutex mutex;
  std::vector<std::shared_ptr<Save>> waiting;

  void forget(const std::shared_ptr<Save>& save) {
    std::lock_guard lock(mutex);
    std::erase(waiting, save);
  }
};

namespace {

constexpr std::chrono::milliseconds kDefaultAutoSaveDelay{100};

StoreOptions read_options(const Json& args, std::optional<std::chrono::milliseconds>& auto_save) {
  StoreOptions options;
  auto it = args.find("options");
  // No options, or null options, gives the plain defaults: no default values, file content kept
  // and no automatic save.
  if (it == args.end() || it->is_null()) return options;
  if (!it->is_object()) throw ArgumentError("invalid argument options: expected an object");
  for (auto& [name, value] : it->items()) {
    if (name == "defaults") {
      if (!value.is_null() && !value.is_object()) throw ArgumentError("store option defaults must be an object");
      if (value.is_object()) {
        // Defaults are held to the file's depth limit, because a save refuses to write anything
        // deeper.
        if (json_nesting_depth(value) > options.limits.max_depth) {
          throw ArgumentError("store option defaults nests deeper than a store file may");
        }
        options.defaults = value;
      }
    } else if (name == "createNew" || name == "overrideDefaults") {
      if (!value.is_null() && !value.is_boolean()) throw ArgumentError("store option " + name + " must be a boolean");
      bool on = value.is_boolean() && value.get<bool>();
      (name == "createNew" ? options.create_new : options.override_defaults) = on;
    } else if (name == "autoSave") {
      if (value.is_boolean()) {
        // true means the 100 ms default and false turns automatic saving off. An integer such as
        // 250 is a delay in milliseconds, 0 included.
        auto_save = value.get<bool>() ? std::optional(kDefaultAutoSaveDelay) : std::nullopt;
      } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        auto_save = std::chrono::milliseconds(value.get<std::int64_t>());
      } else if (!value.is_null()) {
        throw ArgumentError("store option autoSave must be a boolean or a number of milliseconds");
      }
    } else {
      throw ArgumentError("store option " + name + " is not supported");
    }
  }
  return options;
}

}  // namespace

std::optional<std::string> check_store_name(std::string_view name) {
  // Empty names, ".", ".." and names holding a slash, backslash or NUL are refused, so the joined
  // path stays directly inside the data directory. For example, "settings.json" passes and "../x"
  // is refused.
  std::string quoted = "\"" + std::string(name) + "\"";
  if (name.empty()) return std::string("a store file needs a name");
  if (name == "." || name == "..") return "store file name " + quoted + " would leave the data directory";
  // The explicit length of 3 keeps the NUL byte in the set, which a plain literal would end at.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return "store file name " + quoted + " must be a plain file name inside the data directory";
  }
  return std::nullopt;
}

StoreService::StoreService(bridge::ResourceTable& resources, TaskRuntime& runtime, DirectoryResolver directory,
                           FileSystem& files, std::ostream& diagnostics)
    : resources_(resources),
      runtime_(runtime),
      directory_(std::move(directory)),
      files_(files),
      diagnostics_(diagnostics),
      back_end_saves_(std::make_shared<BackEndSaves>()) {}

std::filesystem::path StoreService::file_for(const Json& args) const {
  std::string name = required_string(args, "path");
  if (auto problem = check_store_name(name)) throw ArgumentError(*problem);
  return directory_() / name;
}

std::optional<Rid> StoreService::open_rid(const std::filesystem::path& file) const {
  std::lock_guard lock(mutex_);
  auto found = by_file_.find(file);
  if (found == by_file_.end()) return std::nullopt;
  auto entry = by_rid_.find(found->second);
  // The page may have closed the handle through the resource table.
  if (entry == by_rid_.end() || resources_.get<void>(found->second) != entry->second) return std::nullopt;
  return found->second;
}

std::shared_ptr<StoreService::Entry> StoreService::entry(const Json& args) const {
  Rid rid = required_rid(args);
  std::lock_guard lock(mutex_);
  auto it = by_rid_.find(rid);
  // A rid that is closed, or taken by another resource, counts as not open.
  if (it == by_rid_.end() || resources_.get<void>(rid) != it->second) {
    throw ArgumentError("no store is open with rid " + std::to_string(rid));
  }
  return it->second;
}

void StoreService::handle(Invocation call) {
  const std::string op = call.operation();
  const Json& args = call.args;
  const Reply& reply = call.reply;

  if (op == "load") return load(std::move(call));
  if (op == "get_store") {
    auto rid = open_rid(file_for(args));
    // Answers the open rid for this name, or null; it never opens a store.
    return reply.resolve(rid ? Json(*rid) : Json(nullptr));
  }
  if (op == "get") {
    auto value = entry(args)->store->get(required_string(args, "key"));
    // Answers [value, found], so a stored null ([null, true]) can be told apart from a missing key
    // ([null, false]).
    return reply.resolve(Json::array({value ? *value : Json(nullptr), value.has_value()}));
  }
  if (op == "set") {
    auto target = entry(args);
    std::string key = required_string(args, "key");
    const Json& value = required_argument(args, "value");
    // The value is checked before anything changes, so a value that nests too deeply leaves the
    // store untouched.
    if (auto problem = target->store->check_value(value)) throw ArgumentError("cannot store `" + key + "`: " + *problem);
    target->store->set(key, value);
    changed(target);
    return reply.resolve(nullptr);
  }
  if (op == "has") return reply.resolve(entry(args)->store->has(required_string(args, "key")));
  if (op == "delete") {
    auto target = entry(args);
    bool removed = target->store->erase(required_string(args, "key"));
    // Deleting a missing key changes nothing and schedules no save.
    if (removed) changed(target);
    return reply.resolve(removed);
  }
  if (op == "clear" || op == "reset") {
    auto target = entry(args);
    op == "clear" ? target->store->clear() : target->store->reset();
    changed(target);
    return reply.resolve(nullptr);
  }
  if (op == "keys") return reply.resolve(Json(entry(args)->store->keys()));
  if (op == "values") return reply.resolve(entry(args)->store->values());
  if (op == "entries") return reply.resolve(entry(args)->store->entries());
  if (op == "length") return reply.resolve(entry(args)->store->length());
  if (op == "reload") {
    return run_on_disk(entry(args), reply, [](KeyValueStore& store) { return store.reload(); });
  }
  if (op == "save") {
    auto target = entry(args);
    // The flag is raised before the task is queued and dropped when the task starts. If the task
    // has not started by exit, `write_queued_saves` writes the store instead.
    target->save_queued = true;
    return run_on_disk(target, reply, [target](KeyValueStore& store) {
      target->save_queued = false;
      return store.save();
    });
  }
  reply.reject(not_supported(call));
}

void StoreService::load(Invocation call) {
  std::filesystem::path file = file_for(call.args);
  std::optional<std::chrono::milliseconds> auto_save;
  StoreOptions options = read_options(call.args, auto_save);
  runtime_.spawn([this, file, options = std::move(options), auto_save, reply = call.reply]() mutable {
    try {
      // Loads are serialised, so two calls for one file cannot both miss the check and read the
      // file twice.
      std::lock_guard load_lock(load_mutex_);
      if (auto rid = open_rid(file)) return reply.resolve(*rid);
      auto entry = std::make_shared<Entry>();
      entry->auto_save = auto_save;
      {
        std::lock_guard lock(mutex_);
        auto held = shared_.find(file);
        // A store the back end opened through `open` is shared rather than read again. It keeps
        // its own options, so only the page's autoSave applies.
        if (held != shared_.end()) entry->store = held->second.lock();
      }
      if (!entry->store) {
        entry->store = std::make_shared<KeyValueStore>(files_, file, std::move(options), diagnostics_);
        if (auto error = entry->store->load()) return reply.reject(*error);
      }
      Rid rid = resources_.add(entry);
      {
        std::lock_guard lock(mutex_);
        by_file_[file] = rid;
        by_rid_[rid] = entry;
      }
      reply.resolve(rid);
    } catch (const std::exception& error) {
      reply.reject(error.what());
    }
  });
}

std::shared_ptr<KeyValueStore> StoreService::open(std::string_view name) {
  if (auto problem = check_store_name(name)) throw std::runtime_error(*problem);
  std::filesystem::path file = directory_() / std::string(name);
  std::lock_guard load_lock(load_mutex_);
  std::shared_ptr<KeyValueStore> store;
  {
    std::lock_guard lock(mutex_);
    auto found = by_file_.find(file);
    if (found != by_file_.end()) {
      auto entry = by_rid_.find(found->second);
      // A live page handle's store comes first, then one the back end still holds. Only when
      // neither exists is the file read, with default options.
      if (entry != by_rid_.end() && resources_.get<void>(found->second) == entry->second) store = entry->second->store;
    }
    if (!store) {
      auto held = shared_.find(file);
      if (held != shared_.end()) store = held->second.lock();
    }
  }
  if (!store) {
    store = std::make_shared<KeyValueStore>(files_, file, StoreOptions{}, diagnostics_);
    if (auto error = store->load()) throw std::runtime_error(*error);
  }
  std::lock_guard lock(mutex_);
  // Held weakly (it is read back with `lock`), so the store goes away once no caller holds it.
  shared_[file] = store;
  return store;
}

void StoreService::run_on_disk(std::shared_ptr<Entry> entry, Reply reply,
                               std::function<std::optional<std::string>(KeyValueStore&)> work) {
  runtime_.spawn([entry = std::move(entry), reply = std::move(reply), work = std::move(work)] {
    try {
      // An error text and a thrown exception both reject; success resolves with null.
      if (auto error = work(*entry->store)) return reply.reject(*error);
      reply.resolve(nullptr);
    } catch (const std::exception& error) {
      reply.reject(error.what());
    }
  });
}

void StoreService::changed(const std::shared_ptr<Entry>& entry) {
  // Only stores with automatic saving schedule a save. The exchange lets only the first change
  // since the last save schedule a task, and later changes ride on it.
  if (!entry->auto_save || entry->auto_save_pending.exchange(true)) return;
  entry->save_queued = true;
  // The first tick comes at once and only starts the wait; the second saves.
  std::weak_ptr<Entry> weak = entry;
  // With autoSave 100, the save runs one period (100 ms) after the first change and writes every
  // change made by then. If the entry is gone, the weak pointer fails to lock and nothing is
  // written.
  runtime_.spawn_periodic(*entry->auto_save, [this, weak, waited = false]() mutable {
    if (!waited) {
      waited = true;
      return true;
    }
    auto target = weak.lock();
    if (!target) return false;
    // The flags drop before the save, so a change made while it writes schedules a fresh save.
    target->auto_save_pending = false;
    target->save_queued = false;
    if (auto error = target->store->save()) diagnostics_ << "Automatic save failed: " << *error << std::endl;
    return false;
  });
}

void StoreService::save_in_background(std::shared_ptr<KeyValueStore> store,
                                      std::function<void(std::optional<std::string>)> done) {
  auto save = std::make_shared<BackEndSaves::Save>();
  save->store = std::move(store);
  {
    std::lock_guard lock(back_end_saves_->mutex);
    back_end_saves_->waiting.push_back(save);
  }
  runtime_.spawn([saves = back_end_saves_, save, done = std::move(done)] {
    // If `write_queued_saves` took this save first, the task returns here without calling `done`.
    if (!save->queued.exchange(false)) return;  // written at exit already
    saves->forget(save);
    std::optional<std::string> error;
    try {
      error = save->store->save();
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    if (error) {
      // Kept for the exit (a full disk may have room by then), so a change
      // that nothing else saves is not lost with the process.
      std::lock_guard lock(saves->mutex);
      bool kept = std::any_of(saves->waiting.begin(), saves->waiting.end(),
                              [&](const auto& other) { return other->store == save->store && other->queued; });
      if (!kept) {
        save->queued = true;
        saves->waiting.push_back(save);
      }
    }
    if (done) done(error);
  });
}

std::size_t StoreService::write_queued_saves() {
  std::vector<std::shared_ptr<BackEndSaves::Save>> back_end;
  {
    std::lock_guard lock(back_end_saves_->mutex);
    // Swapping takes the whole list under the lock, and the exchange below skips any save whose
    // task has already begun.
    back_end.swap(back_end_saves_->waiting);
  }
  std::size_t written = 0;
  std::vector<KeyValueStore*> saved;  // one save writes all of a store's changes
  for (const auto& save : back_end) {
    if (!save->queued.exchange(false)) continue;
    if (std::find(saved.begin(), saved.end(), save->store.get()) != saved.end()) continue;
    saved.push_back(save->store.get());
    if (auto error = save->store->save()) {
      diagnostics_ << "A queued save failed: " << *error << std::endl;
    } else {
      ++written;
    }
  }
  std::vector<std::shared_ptr<Entry>> open;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [rid, entry] : by_rid_) open.push_back(entry);
  }
  for (const auto& entry : open) {
    // Covers page saves that have not begun and automatic saves still waiting. Clearing the
    // pending flag lets a later change schedule again.
    if (!entry->save_queued.exchange(false)) continue;
    entry->auto_save_pending = false;
    if (auto error = entry->store->save()) {
      diagnostics_ << "A queued save failed: " << *error << std::endl;
    } else {
      ++written;
    }
  }
  return written;
}

std::shared_ptr<StoreService> register_store_service(ServiceContext& ctx) {
  std::string identifier = ctx.config.identity.identifier;
  auto service = std::make_shared<StoreService>(
      ctx.resources, ctx.runtime, [identifier] { return data_directory(identifier); }, system_file_system(),
      std::cerr);
  // Each call captures the service by shared pointer, so the service lives as long as the
  // registered handler.
  ctx.router.add_plugin("store", [service](Invocation call) { service->handle(std::move(call)); });
  // Saves the page asked for but the runtime had not run yet still reach the disk.
  if (ctx.before_exit) ctx.before_exit([service] { service->write_queued_saves(); });
  return service;
}

}  // namespace quorvil::services
