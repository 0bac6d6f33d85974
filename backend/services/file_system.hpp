#pragma once

// The few file-system calls the store and the login item make, behind an
// interface so tests can make any one of them fail (a full disk, a refused
// rename) and check that nothing was left half done. The system
// implementation is a thin layer over POSIX calls; every call answers an
// error code instead of throwing.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvil::services {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the whole file into `contents`. No such file → errc::no_such_file_or_directory.
  virtual std::error_code read_file(const std::filesystem::path& path, std::string& contents) = 0;
  // Creates `path`, which must not exist yet, with `mode` reduced by the umask,
  // writes all of `contents` and flushes the data to the disk before closing.
  virtual std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents,
                                         mode_t mode) = 0;
  // Renames atomically within one file system, replacing `to` if it exists.
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes a file. No such file → errc::no_such_file_or_directory.
  virtual std::error_code remove(const std::filesystem::path& path) = 0;
  // Flushes a directory's entries (the result of a rename) to the disk.
  virtual std::error_code sync_directory(const std::filesystem::path& path) = 0;
  // Creates one directory with `mode` reduced by the umask. Exists → errc::file_exists.
  virtual std::error_code make_directory(const std::filesystem::path& path, mode_t mode) = 0;
  // The names of the entries of a folder ("." and ".." left out).
  virtual std::error_code list_directory(const std::filesystem::path& path, std::vector<std::string>& names) = 0;
  // The size in bytes of the file at `path` (links followed).
  virtual std::error_code file_size(const std::filesystem::path& path, std::uintmax_t& size) = 0;
  // Whether something exists at `path` (links followed).
  virtual bool exists(const std::filesystem::path& path) = 0;
  virtual bool is_directory(const std::filesystem::path& path) = 0;
};

// The real file system.
FileSystem& system_file_system();

// A failed file operation: its error code and a sentence saying what was being
// done, e.g. "cannot rename /a/x.tmp to /a/x: Permission denied".
struct FileError {
  std::error_code code;
  std::string message;
};

std::string describe(std::string_view action, const std::filesystem::path& path, std::error_code code);

// Replaces `target` with `contents` so that, whatever happens, the file on disk
// is either the old whole content or the new: a temporary file in the same
// folder is written and flushed, renamed over the target, and the folder is
// flushed. On failure the temporary file is removed and the target is untouched.
std::optional<FileError> replace_file_atomically(FileSystem& files, const std::filesystem::path& target,
                                                 std::string_view contents, mode_t mode);

// Removes the temporary files that replace_file_atomically of `target` left
// behind in a process that was killed while writing ("<name>.tmp-<pid>-<n>"
// of a process that no longer runs). Files of running processes, and any
// other names, are left alone. Answers how many were removed.
std::size_t remove_stale_temporaries(FileSystem& files, const std::filesystem::path& target);

// Creates `directory` and any missing parents; the parents get `parent_mode`,
// the directory itself `mode` (both reduced by the umask).
std::optional<FileError> make_directories(FileSystem& files, const std::filesystem::path& directory,
                                          mode_t mode, mode_t parent_mode);

}  // namespace quorvil::services
