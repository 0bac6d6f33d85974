/*
 * Keeps a JSON object in memory behind mutex_ and loads it from and saves it to one file. load
 * reads the file within the configured size and parse limits. It moves an unreadable file aside
 * under a time-stamped name and starts empty, then lays the file's members over the defaults. save
 * writes a snapshot through an atomic replace, and save_mutex_ keeps two saves from interleaving.
 * Each accessor holds mutex_ only for its own call.
 */
#include "services/key_value_store.hpp"

#include <ctime>
#include <unordered_map>
#include <utility>

namespace quorvil::services {

namespace {

constexpr mode_t kFileMode = 0666;     // reduced by the umask, as any file the user creates
constexpr mode_t kFolderMode = 0700;   // the data folder is private, as XDG asks

}  // namespace

// gmtime_r gives UTC, so the stamp has the form YYYYMMDDTHHMMSSZ whatever the local time zone. Its
// 16 characters fit the 32-byte buffer.
std::string corrupt_file_name(const std::string& name, std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return name + ".corrupt-" + stamp;
}

KeyValueStore::KeyValueStore(FileSystem& files, std::filesystem::path file, StoreOptions options,
                             std::ostream& diagnostics, Clock clock)
    : files_(files),
      file_(std::move(file)),
      options_(std::move(options)),
      diagnostics_(diagnostics),
      clock_(std::move(clock)) {}

std::optional<std::string> KeyValueStore::load() {
  Json loaded = Json::object();
  // With create_new the file is not read at all; the store starts from the defaults and the file
  // is overwritten on the next successful save.
  if (!options_.create_new) {
    remove_stale_temporaries(files_, file_);
    std::uintmax_t size = 0;
    std::string text;
    std::error_code code = files_.file_size(file_, size);
    // The size is checked before reading, so an oversized file is never loaded into memory. It is
    // set aside like a corrupt one.
    if (!code && size > options_.limits.max_bytes) {
      std::string reason = "it is larger than " + std::to_string(options_.limits.max_bytes) + " bytes";
      if (auto error = set_aside_unreadable(reason)) return error;
    } else if (code || (code = files_.read_file(file_, text))) {
      if (code != std::errc::no_such_file_or_directory) return describe("read", file_, code);
    } else {
      std::string why;
      std::optional<Json> parsed = parse_json_bounded(text, options_.limits, &why);
      // Frees the raw text at once, so it is not held in memory alongside the parsed tree.
      text = std::string();
      if (!parsed) {
        if (auto error = set_aside_unreadable("it is not valid JSON within the store's limits: " + why)) {
          return error;
        }
      } else if (!parsed->is_object()) {
        if (auto error = set_aside_unreadable("it does not hold a JSON object")) return error;
      } else {
        loaded = std::move(*parsed);
      }
    }
  }

  // The defaults first, then the file's members in their order. Built on the
  // plain member vector with a hash index of the defaults, so a file with many
  // keys loads in linear time (the parse has already removed duplicates).
  Json merged = options_.defaults.is_object() ? options_.defaults : Json::object();
  // The object's storage is used directly as its vector of key-value pairs. This lets members be
  // appended, or overwritten by position, without a per-key lookup in the object.
  auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
      *merged.get_ptr<Json::object_t*>());
  std::unordered_map<std::string, std::size_t> default_at;
  for (std::size_t i = 0; i < members.size(); ++i) default_at.emplace(members[i].first, i);
  auto& loaded_members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
      *loaded.get_ptr<Json::object_t*>());
  members.reserve(members.size() + loaded_members.size());
  for (auto& [key, value] : loaded_members) {
    auto found = default_at.find(key);
    if (found == default_at.end()) {
      members.emplace_back(key, std::move(value));
    } else if (!options_.override_defaults) {
      members[found->second].second = std::move(value);
    }
  }
  // Only the final swap takes the lock, so readers are not held up while the file is read and
  // parsed.
  std::lock_guard lock(mutex_);
  data_ = std::move(merged);
  return std::nullopt;
}

std::optional<std::string> KeyValueStore::set_aside_unreadable(const std::string& reason) {
  std::string name = corrupt_file_name(file_.filename().string(), clock_());
  std::filesystem::path aside = file_.parent_path() / name;
  // A name that is already taken gets "-1", "-2" and so on appended. Two set-asides within the
  // same second therefore do not collide.
  for (int attempt = 1; files_.exists(aside); ++attempt) {
    aside = file_.parent_path() / (name + "-" + std::to_string(attempt));
  }
  // When the rename fails, load returns this error and data_ is left unchanged.
  if (auto code = files_.rename(file_, aside)) {
    return "cannot set aside the unreadable " + file_.string() + " (" + reason + "): " + code.message();
  }
  diagnostics_ << "Store file " << file_.string() << " was unreadable (" << reason << "); moved it to "
               << aside.string() << " and started with an empty store" << std::endl;
  return std::nullopt;
}

std::optional<std::string> KeyValueStore::save() {
  std::lock_guard save_lock(save_mutex_);
  // error_handler_t::replace writes invalid UTF-8 as replacement characters instead of throwing.
  // The trailing newline counts toward the size limit.
  std::string text = snapshot().dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  // The size is refused before anything on disk changes, so the file never grows past the size
  // load accepts.
  if (text.size() > options_.limits.max_bytes) {
    return "cannot save " + file_.string() + ": it would take " + std::to_string(text.size()) +
           " bytes, more than the " + std::to_string(options_.limits.max_bytes) +
           " a store file may hold; the file keeps its last saved content";
  }
  // Both the data folder and any missing parents are created with 0700 before the atomic replace.
  if (auto error = make_directories(files_, file_.parent_path(), kFolderMode, kFolderMode)) {
    return error->message;
  }
  if (auto error = replace_file_atomically(files_, file_, text, kFileMode)) return error->message;
  return std::nullopt;
}

std::optional<Json> KeyValueStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> KeyValueStore::check_value(const Json& value) const {
  // The value sits one level inside the store's object.
  std::size_t depth = json_nesting_depth(value);
  // The +1 accounts for the store's own object. With max_depth 64, a value of depth 63 passes and
  // a value of depth 64 is refused.
  if (depth + 1 > options_.limits.max_depth) {
    return "the value nests " + std::to_string(depth) + " levels deep; a store value may nest at most " +
           std::to_string(options_.limits.max_depth - 1);
  }
  return std::nullopt;
}

void KeyValueStore::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  // set does not run check_value; the depth check is a separate call.
  data_[key] = std::move(value);
}

bool KeyValueStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

bool KeyValueStore::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  return data_.erase(key) > 0;
}

void KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  data_ = Json::object();
}

// Unlike clear, which leaves an empty object, reset restores the configured defaults.
void KeyValueStore::reset() {
  std::lock_guard lock(mutex_);
  data_ = options_.defaults.is_object() ? options_.defaults : Json::object();
}

std::vector<std::string> KeyValueStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  // Keys come out in the object's iteration order, which values() and entries() share.
  for (auto it = data_.begin(); it != data_.end(); ++it) names.push_back(it.key());
  return names;
}

Json KeyValueStore::values() const {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  for (const auto& value : data_) list.push_back(value);
  return list;
}

Json KeyValueStore::entries() const {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  for (auto it = data_.begin(); it != data_.end(); ++it) list.push_back(Json::array({it.key(), it.value()}));
  return list;
}

std::size_t KeyValueStore::length() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

Json KeyValueStore::snapshot() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so save can serialize it after the lock is released while sets go on.
  return data_;
}

}  // namespace quorvil::services
