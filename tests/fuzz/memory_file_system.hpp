/*
 * Keeps a whole file system in memory for the fuzz targets. `files` maps each full path to its
 * contents and `folders` holds every directory path, starting with "/"; the targets fill and
 * inspect both directly. Every lookup is by exact path, with no normalising, so "/data/x" and
 * "/data/./x" are different entries. Creating or renaming into a path needs its parent in
 * `folders`. Failures come back as generic errno codes, as they would from disk.
 */
#pragma once

// A file system held in memory, so a fuzz target can load and save store
// files and login items thousands of times a second without touching the disk.

#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "services/file_system.hpp"

namespace quorvil::fuzz {

class MemoryFileSystem final : public services::FileSystem {
 public:
  std::map<std::filesystem::path, std::string> files;
  std::set<std::filesystem::path> folders{"/"};

  // A path that names a folder rather than a file gives EISDIR; any other unknown path gives
  // ENOENT.
  std::error_code read_file(const std::filesystem::path& path, std::string& contents) override {
    auto found = files.find(path);
    if (found == files.end()) return error(folders.count(path) ? EISDIR : ENOENT);
    contents = found->second;
    return {};
  }
  // Never overwrites: an existing file or folder at the path gives EEXIST, so a writer must write
  // a fresh name and then rename it. The mode is ignored.
  std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents, mode_t) override {
    if (!folders.count(path.parent_path())) return error(ENOENT);
    if (files.count(path) || folders.count(path)) return error(EEXIST);
    files[path] = std::string(contents);
    return {};
  }
  // Moves only files; a folder as the source gives ENOENT. Any file already at `to` is replaced,
  // the way a rename over a file behaves on disk.
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    auto found = files.find(from);
    if (found == files.end()) return error(ENOENT);
    if (!folders.count(to.parent_path())) return error(ENOENT);
    std::string contents = std::move(found->second);
    files.erase(found);
    files[to] = std::move(contents);
    return {};
  }
  // Removes only files, so a folder path gives ENOENT.
  std::error_code remove(const std::filesystem::path& path) override {
    return files.erase(path) ? std::error_code() : error(ENOENT);
  }
  // There is nothing to flush, so this only checks that the folder exists.
  std::error_code sync_directory(const std::filesystem::path& path) override {
    return folders.count(path) ? std::error_code() : error(ENOENT);
  }
  std::error_code make_directory(const std::filesystem::path& path, mode_t) override {
    if (folders.count(path) || files.count(path)) return error(EEXIST);
    if (!folders.count(path.parent_path())) return error(ENOENT);
    folders.insert(path);
    return {};
  }
  // Lists files only, not subfolders. The names come out sorted because `files` is an ordered map.
  std::error_code list_directory(const std::filesystem::path& path, std::vector<std::string>& names) override {
    names.clear();
    if (!folders.count(path)) return error(ENOENT);
    for (const auto& [file, contents] : files) {
      if (file.parent_path() == path) names.push_back(file.filename().string());
    }
    return {};
  }
  std::error_code file_size(const std::filesystem::path& path, std::uintmax_t& size) override {
    auto found = files.find(path);
    if (found == files.end()) return error(ENOENT);
    size = found->second.size();
    return {};
  }
  bool exists(const std::filesystem::path& path) override { return files.count(path) || folders.count(path); }
  bool is_directory(const std::filesystem::path& path) override { return folders.count(path) > 0; }

 private:
  // Wraps an errno value in the generic category so callers can compare against std::errc.
  static std::error_code error(int code) { return {code, std::generic_category()}; }
};

}  // namespace quorvil::fuzz
