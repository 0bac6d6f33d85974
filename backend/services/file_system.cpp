#include "services/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace quorvil::services {

namespace {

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
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.get() < 0) return last_error();
    while (!contents.empty()) {
      ssize_t count = ::write(file.get(), contents.data(), contents.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      contents.remove_prefix(static_cast<std::size_t>(count));
    }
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
  static std::atomic<unsigned> counter{0};
  std::filesystem::path folder = target.parent_path();
  std::filesystem::path temporary =
      folder / (target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1)));

  if (auto code = files.write_new_file(temporary, contents, mode)) {
    files.remove(temporary);  // a partly written file must not stay behind
    return FileError{code, describe("write", temporary, code)};
  }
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

std::optional<FileError> make_directories(FileSystem& files, const std::filesystem::path& directory,
                                          mode_t mode, mode_t parent_mode) {
  if (files.is_directory(directory)) return std::nullopt;
  std::filesystem::path parent = directory.parent_path();
  if (!parent.empty() && parent != directory) {
    if (auto error = make_directories(files, parent, parent_mode, parent_mode)) return error;
  }
  if (auto code = files.make_directory(directory, mode)) {
    if (code == std::errc::file_exists && files.is_directory(directory)) return std::nullopt;
    return FileError{code, describe("create the folder", directory, code)};
  }
  return std::nullopt;
}

}  // namespace quorvil::services
