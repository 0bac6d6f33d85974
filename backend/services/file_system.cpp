/*
 * Implements FileSystem over POSIX calls and builds three helpers on it: atomic file replacement,
 * cleanup of temporaries left by killed writers, and recursive folder creation. Operations report
 * an errno-based std::error_code instead of throwing, and Descriptor closes opened descriptors on
 * every return path. replace_file_atomically names its temporary "<name>.tmp-<pid>-<n>".
 * remove_stale_temporaries parses that exact form back to decide whether the writing process is
 * gone.
 */
#include "services/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

namespace quorvil::services {

namespace {

// Must be called straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes the descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports a failure to close (which can be a late write error).
  std::error_code close() {
    // fd_ is set to -1 before closing, so the destructor does not close the descriptor a second
    // time, even when close fails.
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code() : last_error();
  }

 private:
  int fd_;
};

class SystemFileSystem final : public FileSystem {
 public:
  std::error_code read_file(const std::filesystem::path& path, std::string& contents) override {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return last_error();
    contents.clear();
    char buffer[16384];
    for (;;) {
      ssize_t count = ::read(file.get(), buffer, sizeof buffer);
      if (count < 0) {
        // An interrupted read is retried. Any other error returns with contents holding whatever
        // was read before it.
        if (errno == EINTR) continue;
        return last_error();
      }
      if (count == 0) break;
      contents.append(buffer, static_cast<std::size_t>(count));
    }
    return {};
  }

  std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents,
                                 mode_t mode) override {
    // O_EXCL makes the open fail when anything already exists at path, so an existing file is
    // never written over.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.get() < 0) return last_error();
    while (!contents.empty()) {
      // write may take fewer bytes than offered, so the loop drops what was written and continues
      // until nothing is left.
      ssize_t count = ::write(file.get(), contents.data(), contents.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      contents.remove_prefix(static_cast<std::size_t>(count));
    }
    // The data is flushed before close so it is on disk before a later rename makes it visible.
    // close's own result is returned too, since it can carry a late write error.
    if (::fsync(file.get()) != 0) return last_error();
    return file.close();
  }

  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
  }

  std::error_code remove(const std::filesystem::path& path) override {
    return ::unlink(path.c_str()) == 0 ? std::error_code() : last_error();
  }

  std::error_code sync_directory(const std::filesystem::path& path) override {
    Descriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return last_error();
    if (::fsync(directory.get()) != 0) return last_error();
    return directory.close();
  }

  std::error_code make_directory(const std::filesystem::path& path, mode_t mode) override {
    return ::mkdir(path.c_str(), mode) == 0 ? std::error_code() : last_error();
  }

  std::error_code list_directory(const std::filesystem::path& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return last_error();
    // readdir returns null both at the end and on error. errno is therefore zeroed before each
    // call, and only a nonzero errno after the loop marks a failure.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
      errno = 0;
    }
    std::error_code code = errno ? last_error() : std::error_code();
    ::closedir(folder);
    return code;
  }

  std::error_code file_size(const std::filesystem::path& path, std::uintmax_t& size) override {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return last_error();
    size = static_cast<std::uintmax_t>(info.st_size);
    return {};
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
  }

  bool is_directory(const std::filesystem::path& path) override {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
};

}  // namespace

FileSystem& system_file_system() {
  static SystemFileSystem files;
  return files;
}

std::string describe(std::string_view action, const std::filesystem::path& path, std::error_code code) {
  return "cannot " + std::string(action) + " " + path.string() + ": " + code.message();
}

std::optional<FileError> replace_file_atomically(FileSystem& files, const std::filesystem::path& target,
                                                 std::string_view contents, mode_t mode) {
  // The pid and the counter together keep temporary names distinct between concurrent saves in
  // this process and across processes, for example "store.json.tmp-4242-0" and then
  // "store.json.tmp-4242-1".
  static std::atomic<unsigned> counter{0};
  std::filesystem::path folder = target.parent_path();
  std::filesystem::path temporary =
      folder / (target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1)));

  if (auto code = files.write_new_file(temporary, contents, mode)) {
    files.remove(temporary);  // a partly written file must not stay behind
    return FileError{code, describe("write", temporary, code)};
  }
  // rename swaps the target in one step. On failure the temporary is removed and the target keeps
  // its old content.
  if (auto code = files.rename(temporary, target)) {
    files.remove(temporary);
    return FileError{code, "cannot rename " + temporary.string() + " to " + target.string() + ": " +
                               code.message()};
  }
  // The new content is in place; a failed folder flush only means the rename
  // may not survive a power cut, so it is reported but nothing is undone.
  if (auto code = files.sync_directory(folder.empty() ? std::filesystem::path(".") : folder)) {
    return FileError{code, describe("flush the folder", folder, code)};
  }
  return std::nullopt;
}

namespace {

// The pid in "<name>.tmp-<pid>-<n>", or nothing when `entry` is not such a name.
std::optional<pid_t> temporary_owner(std::string_view entry, std::string_view name) {
  std::string prefix = std::string(name) + ".tmp-";
  // The entry must be longer than the prefix and start with it. For name "a.json",
  // "a.json.tmp-123-4" passes and "a.json.tmp-" does not.
  if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = entry.substr(prefix.size());
  auto dash = rest.find('-');
  // The pid must be 1 to 9 characters and the counter must be non-empty. For "a.json.tmp-123-4",
  // rest is "123-4", dash is 3 and the pid is 123. The nine-character cap keeps stoll from
  // overflowing.
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || dash > 9) return std::nullopt;
  auto digits = [](std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return std::nullopt;
  long long pid = std::stoll(std::string(rest.substr(0, dash)));
  // The pid must be positive and fit in pid_t, so 0 is refused rather than handed to kill, where
  // it would address a process group.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// Signal 0 only checks that the process exists. EPERM means it exists but belongs to someone else,
// so any result other than ESRCH counts as running and the file is kept.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::size_t remove_stale_temporaries(FileSystem& files, const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  std::vector<std::string> entries;
  // A folder that cannot be listed is treated as having nothing to remove.
  if (files.list_directory(folder.empty() ? std::filesystem::path(".") : folder, entries)) return 0;
  std::string name = target.filename().string();
  std::size_t removed = 0;
  for (const auto& entry : entries) {
    auto owner = temporary_owner(entry, name);
    // This process's own temporaries are skipped, since one of its saves may be writing them right
    // now.
    if (!owner || *owner == ::getpid() || process_runs(*owner)) continue;
    if (!files.remove(folder / entry)) ++removed;
  }
  return removed;
}

std::optional<FileError> make_directories(FileSystem& files, const std::filesystem::path& directory,
                                          mode_t mode, mode_t parent_mode) {
  // Stops at the first existing folder. The recursion reaches upward before calling mkdir, so
  // missing parents are created from the top down.
  if (files.is_directory(directory)) return std::nullopt;
  std::filesystem::path parent = directory.parent_path();
  // The parent_path of the root is the root itself; this test ends the recursion there.
  if (!parent.empty() && parent != directory) {
    if (auto error = make_directories(files, parent, parent_mode, parent_mode)) return error;
  }
  if (auto code = files.make_directory(directory, mode)) {
    // If something else creates the folder between the check and mkdir, that is not an error, as
    // long as a directory is now in place.
    if (code == std::errc::file_exists && files.is_directory(directory)) return std::nullopt;
    return FileError{code, describe("create the folder", directory, code)};
  }
  return std::nullopt;
}

}  // namespace quorvil::services
