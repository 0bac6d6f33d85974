/*
 * Wraps the real file system so that a test can make one chosen operation fail. Each faultable
 * override compares the public fault field with its own operation: on a match it returns error as
 * an error_code, and otherwise it forwards the call to system_file_system(). A test sets fault,
 * and optionally error, before running the code under test, and afterwards reads renames to count
 * rename attempts. Listing, size and existence queries are never faulted.
 */
#pragma once

// The real file system with one operation made to fail on purpose.

#include <cerrno>
#include <string>

#include "services/file_system.hpp"

namespace quorvil::testing {

class FaultyFileSystem final : public services::FileSystem {
 public:
  // Each value other than none names the single override that fails; none passes every call
  // through.
  enum class Fault { none, read, write, rename, sync_directory, make_directory, remove };

  Fault fault = Fault::none;
  // The condition returned by the faulted operation, io_error unless the test picks another.
  std::errc error = std::errc::io_error;
  // Incremented before the fault check, so a rename that is made to fail still counts.
  int renames = 0;

  std::error_code read_file(const std::filesystem::path& path, std::string& contents) override {
    if (fault == Fault::read) return std::make_error_code(error);
    return real().read_file(path, contents);
  }
  std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents,
                                 mode_t mode) override {
    if (fault == Fault::write) {
      // A disk that fills up half way: part of the data lands, then the error.
      real().write_new_file(path, contents.substr(0, contents.size() / 2), mode);
      return std::make_error_code(error);
    }
    return real().write_new_file(path, contents, mode);
  }
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    ++renames;
    if (fault == Fault::rename) return std::make_error_code(error);
    return real().rename(from, to);
  }
  std::error_code remove(const std::filesystem::path& path) override {
    if (fault == Fault::remove) return std::make_error_code(error);
    return real().remove(path);
  }
  std::error_code sync_directory(const std::filesystem::path& path) override {
    if (fault == Fault::sync_directory) return std::make_error_code(error);
    return real().sync_directory(path);
  }
  std::error_code make_directory(const std::filesystem::path& path, mode_t mode) override {
    if (fault == Fault::make_directory) return std::make_error_code(error);
    return real().make_directory(path, mode);
  }
  std::error_code list_directory(const std::filesystem::path& path, std::vector<std::string>& names) override {
    return real().list_directory(path, names);
  }
  std::error_code file_size(const std::filesystem::path& path, std::uintmax_t& size) override {
    return real().file_size(path, size);
  }
  bool exists(const std::filesystem::path& path) override { return real().exists(path); }
  bool is_directory(const std::filesystem::path& path) override { return real().is_directory(path); }

 private:
  // Every call that is not faulted goes to the file system returned by system_file_system().
  static services::FileSystem& real() { return services::system_file_system(); }
};

}  // namespace quorvil::testing
