#pragma once

// One named JSON file of key-value pairs, held in memory.
//
// Reading and changing keys touches only the in-memory object; `save` writes
// the whole object to the file atomically (see replace_file_atomically), so
// the file is always the old or the new whole object. A file that is not a
// JSON object is never overwritten: loading moves it aside under a
// ".corrupt-<UTC time>" name, writes one line to the diagnostics stream and
// starts empty. So is a file larger or more deeply nested than the store's
// limits, which a save never writes: the store refuses to save such an object
// and the file on disk stays as it was. Loading also removes the temporary
// files a killed save left beside the file. A file that cannot be read at all is an error, and nothing is
// touched. All members are thread-safe; saves are serialised so the file
// always ends up with the object as it was when the last save began.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "services/file_system.hpp"

namespace quorvil::services {

// What a store file may hold: its size on disk and how deeply it nests.
inline constexpr JsonLimits kStoreLimits{8u << 20, 64};

struct StoreOptions {
  // Values a key has until it is set; `reset` goes back to them.
  Json defaults = Json::object();
  // When true the defaults replace the values read from the file at load.
  bool override_defaults = false;
  // When true the file's content is ignored and the store starts from the defaults.
  bool create_new = false;
  // The largest file the store reads or writes, and its deepest nesting.
  JsonLimits limits = kStoreLimits;
};

class KeyValueStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  KeyValueStore(FileSystem& files, std::filesystem::path file, StoreOptions options,
                std::ostream& diagnostics, Clock clock = std::chrono::system_clock::now);

  const std::filesystem::path& file() const { return file_; }

  // Reads the file into memory (absent file → empty object plus defaults).
  // Answers an error text when the file exists but cannot be read or set aside.
  std::optional<std::string> load();
  // Reads the file again, dropping unsaved changes; same rules as load.
  std::optional<std::string> reload() { return load(); }
  // Writes the whole object to the file; the folder is created when missing.
  std::optional<std::string> save();

  std::optional<Json> get(const std::string& key) const;
  // Why `value` cannot be stored under a key (it nests deeper than the file
  // may), or nothing when it can.
  std::optional<std::string> check_value(const Json& value) const;
  void set(const std::string& key, Json value);
  bool has(const std::string& key) const;
  bool erase(const std::string& key);
  void clear();
  // Back to the defaults (empty when there are none).
  void reset();
  std::vector<std::string> keys() const;
  Json values() const;
  Json entries() const;  // [[key, value], ...]
  std::size_t length() const;
  Json snapshot() const;

 private:
  std::optional<std::string> set_aside_unreadable(const std::string& reason);

  FileSystem& files_;
  const std::filesystem::path file_;
  const StoreOptions options_;
  std::ostream& diagnostics_;
  Clock clock_;

  mutable std::mutex mutex_;  // guards data_
  Json data_ = Json::object();
  std::mutex save_mutex_;  // one save at a time, each writing the latest object
};

// The file name a corrupt store file is moved to, e.g.
// "settings.json.corrupt-20250601T120000Z".
std::string corrupt_file_name(const std::string& name, std::chrono::system_clock::time_point when);

}  // namespace quorvil::services
