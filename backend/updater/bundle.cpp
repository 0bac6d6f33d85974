#include "updater/bundle.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "platform/desktop_entry_text.hpp"
#include "updater/archive.hpp"
#include "updater/manifest.hpp"

extern char** environ;

namespace quorvil::updater {

namespace fs = std::filesystem;

namespace {

std::string random_letters(std::size_t count) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += kLetters[pick(generator)];
  return out;
}

}  // namespace

void point_desktop_entry_at(const fs::path& new_dir, const fs::path& bundle) {
  const fs::path entry = new_dir / kBundleDesktopEntry;
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(entry, error))) return;

  std::ifstream in(entry, std::ios::binary);
  if (!in) throw UpdaterError("cannot read the new app's desktop entry");
  const std::string exec = "Exec=" + escape_desktop_entry_value(
                                         desktop_exec_argument((bundle / kBundleExecutable).string(), true));
  const std::string icon = "Icon=" + escape_desktop_entry_value((bundle / kBundleIcon).string());

  // Only the [Desktop Entry] group's own keys; actions keep theirs. The
  // folder is still private to the update, so the file is rewritten in place.
  std::string out;
  bool in_main_group = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[")) in_main_group = line == "[Desktop Entry]";
    if (in_main_group && line.starts_with("Exec=")) line = exec;
    if (in_main_group && line.starts_with("Icon=")) line = icon;
    out += line + '\n';
  }
  in.close();

  std::ofstream file(entry, std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) throw UpdaterError("cannot write the new app's desktop entry");
}

std::optional<fs::path> bundle_candidate(const fs::path& executable) {
  fs::path folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  if (folder.string().find("Contents/MacOS") != std::string::npos) {
    fs::path app = folder.parent_path().parent_path();
    return app.empty() ? std::nullopt : std::optional(app);
  }
  if (folder.filename() == "bin") {
    fs::path top = folder.parent_path();
    if (top.empty() || top == top.root_path()) return std::nullopt;
    return top;
  }
  return std::nullopt;
}

namespace {

bool named_like_the_app(const std::string& name) { return name.starts_with("Quorvia") || name.starts_with("quorvil"); }

bool named_like_the_entry(const std::string& name) { return name.starts_with("com.quorvil.app."); }

// The first entry of `folder` for which `ours` says no; an unreadable folder is not ours.
std::optional<fs::path> first_not(const fs::path& folder, const std::function<bool(const fs::directory_entry&)>& ours) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    if (!ours(*it)) return it->path();
  }
  if (error) return folder;
  return std::nullopt;
}

bool is_folder(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error) && !entry.is_symlink(error);
}

// The icon theme's folders, down to files named for the app.
std::optional<fs::path> foreign_icon(const fs::path& folder, int depth) {
  return first_not(folder, [depth](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (is_folder(entry)) return depth < 4 && !foreign_icon(entry.path(), depth + 1);
    return named_like_the_entry(name);
  });
}

}  // namespace

std::optional<fs::path> foreign_entry(const fs::path& bundle) {
  std::optional<fs::path> inner;
  auto top = first_not(bundle, [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (name == kBundleMarkerName) return true;
    if (!is_folder(entry)) return false;
    if (name == "bin" || name == "lib" || name == "libexec") {
      inner = first_not(entry.path(), [](const fs::directory_entry& e) {
        return named_like_the_app(e.path().filename().string());
      });
    } else if (name == "share") {
      inner = first_not(entry.path(), [](const fs::directory_entry& e) {
        const std::string shared = e.path().filename().string();
        if (named_like_the_app(shared)) return true;
        if (!is_folder(e)) return false;
        if (shared == "icons") return !foreign_icon(e.path(), 0);
        if (shared != "applications") return false;
        return !first_not(e.path(), [](const fs::directory_entry& app) {
          return named_like_the_entry(app.path().filename().string());
        });
      });
    } else {
      return false;
    }
    return !inner;
  });
  if (inner) return inner;
  return top;
}

BundleLookup find_bundle(const fs::path& executable) {
  InstallFileSystem file_system;
  return find_bundle(executable, file_system);
}

BundleLookup find_bundle(const fs::path& executable, InstallFileSystem& file_system) {
  auto candidate = bundle_candidate(executable);
  std::error_code error;
  if (candidate && fs::is_regular_file(fs::symlink_status(*candidate / kBundleMarkerName, error))) {
    if (auto foreign = foreign_entry(*candidate)) {
      return {std::nullopt, "updates are turned off: " + candidate->string() + " holds " + foreign->string() +
                                ", which is not Quorvil's, and an update replaces the whole folder; install "
                                "Quorvil into a folder of its own to let it update itself"};
    }
    if (!file_system.can_write(candidate->parent_path())) {
      try {
        require_root_controlled(*candidate / kBundleUpdateHelper);
      } catch (const UpdaterError& refused) {
        return {std::nullopt, "updates are turned off: only an administrator may change " +
                                  candidate->parent_path().string() + ", and Quorvil's update helper cannot run as "
                                  "administrator (" + refused.what() + "); update it the way it was installed"};
      }
    }
    return {candidate, {}};
  }
  return {std::nullopt, "updates are turned off: " + executable.string() +
                            " is not part of a self-updating Quorvil install folder (no " +
                            std::string(kBundleMarkerName) +
                            " marker); install newer versions with your package manager, or the way you installed "
                            "Quorvil"};
}

std::error_code InstallFileSystem::rename(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
}

std::error_code InstallFileSystem::exchange(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
  if (errno == ENOSYS || errno == EINVAL) return std::make_error_code(std::errc::function_not_supported);
  return {errno, std::generic_category()};
}

fs::path InstallFileSystem::make_temp_dir(const fs::path& parent, const std::string& prefix) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = parent / (prefix + random_letters(10));
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) {
      throw UpdaterError("could not create a temporary folder in " + parent.string() + ": " + std::strerror(errno));
    }
  }
  throw UpdaterError("could not create a temporary folder in " + parent.string());
}

void InstallFileSystem::remove_all(const fs::path& path) noexcept {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void InstallFileSystem::touch(const fs::path& path) noexcept { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

bool InstallFileSystem::can_write(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

void InstallFileSystem::sync_folder(const fs::path& folder) noexcept {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void require_root_controlled(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (error) throw UpdaterError("cannot find " + path.string() + ": " + error.message());
  for (fs::path at = real;; at = at.parent_path()) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) throw UpdaterError("cannot inspect " + at.string());
    bool others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    bool sticky_folder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
    if (info.st_uid != 0 || (others_may_write && !sticky_folder)) {
      throw UpdaterError(at.string() + " is not under root's sole control, so it is never run as administrator");
    }
    if (at == at.root_path()) break;
  }
}

std::vector<std::string> PkexecInstaller::arguments(const fs::path& helper, const ReleaseProof& proof) {
  return {helper.string(), "--signature", proof.signature, "--version", proof.version};
}

namespace {

// A child process we may have to end early: the pkexec prompt.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, int stdin_fd) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw UpdaterError("cannot start " + program + ": " + std::strerror(failed));
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Child() {
    if (pid_ > 0) end();
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  int pidfd() const { return pidfd_; }

  // The exit status once the child has ended, without waiting.
  std::optional<int> poll_exit() {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done != pid_) return std::nullopt;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Ends the child: a polite signal, then a hard one. A child that has become
  // root can no longer be signalled; it finishes on its own and is reaped
  // when it does (or by init once we are gone).
  void end() {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 20 && !poll_exit(); ++i) wait_readable(10);
    if (pid_ > 0 && ::kill(pid_, SIGKILL) == 0) {
      for (int i = 0; i < 20 && !poll_exit(); ++i) wait_readable(10);
    }
    pid_ = 0;
  }

 private:
  void wait_readable(int ms) {
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, ms);
    } else {
      ::usleep(static_cast<useconds_t>(ms) * 1000);
    }
  }

  pid_t pid_ = 0;
  int pidfd_ = -1;
};

// Flushes one file to the disk when it exists.
void sync_path(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  int synced = ::fsync(fd);
  ::close(fd);
  if (synced != 0) throw UpdaterError("could not write " + path.string() + " to the disk");
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

void PkexecInstaller::install(const fs::path& bundle, std::span<const std::uint8_t> archive, const ReleaseProof& proof,
                              std::stop_token stop) {
  const fs::path helper = bundle / kBundleUpdateHelper;
  std::error_code error;
  if (!fs::is_regular_file(helper, error)) {
    throw UpdaterError("cannot update an install folder that only an administrator may change: " + helper.string() +
                       " is missing");
  }
  require_root_controlled(helper);

  // The helper's standard input. A socket rather than a pipe, so that
  // writing to a helper that has gone fails (MSG_NOSIGNAL) instead of
  // raising SIGPIPE in the app.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw UpdaterError("cannot start the administrator helper");
  }
  Fd read_end{ends[0]}, write_end{ends[1]};
  ::shutdown(read_end.fd, SHUT_WR);
  Fd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  if (wake.fd < 0) throw UpdaterError("cannot start the administrator helper");
  ::fcntl(write_end.fd, F_SETFL, O_NONBLOCK);

  Child child(program_, arguments(helper, proof), read_end.fd);
  read_end.reset();
  std::stop_callback on_stop(stop, [fd = wake.fd] {
    std::uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
  });

  std::size_t sent = 0;
  std::optional<int> status;
  while (!status) {
    if (stop.stop_requested()) {
      child.end();
      throw TransferStopped();
    }
    pollfd fds[3] = {{wake.fd, POLLIN, 0}, {child.pidfd(), POLLIN, 0}, {write_end.fd, POLLOUT, 0}};
    int count = write_end.fd >= 0 ? 3 : 2;
    int timeout = child.pidfd() >= 0 ? -1 : 50;  // without a pidfd, look again now and then
    if (::poll(fds, static_cast<nfds_t>(count), timeout) < 0 && errno != EINTR) {
      child.end();
      throw UpdaterError("Failed to move the new app into place");
    }
    if (write_end.fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t written = ::send(write_end.fd, archive.data() + sent, archive.size() - sent, MSG_NOSIGNAL);
      if (written > 0) sent += static_cast<std::size_t>(written);
      if (sent == archive.size() || (written < 0 && errno != EAGAIN && errno != EINTR)) write_end.reset();
    }
    status = child.poll_exit();
  }
  if (*status != 0) throw UpdaterError("Failed to move the new app into place");
}

namespace {

constexpr std::string_view kNewTreePrefix = ".quorvil-update-new-";
constexpr std::string_view kSetAsidePrefix = ".quorvil-update-old-";

// What an install that was killed left beside the bundle: a tree half
// unpacked, or an old bundle swapped out and not yet removed. Cleared only
// while the bundle itself is whole, so that neither can be the only copy of
// the app; entries that are not folders are not ours and stay.
void remove_leftovers(const fs::path& bundle, InstallFileSystem& file_system) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(bundle / kBundleMarkerName, error))) return;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(bundle.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kNewTreePrefix) && !name.starts_with(kSetAsidePrefix)) continue;
    std::error_code unreadable;
    if (fs::is_directory(fs::symlink_status(it->path(), unreadable))) leftovers.push_back(it->path());
  }
  for (const auto& leftover : leftovers) file_system.remove_all(leftover);
}

}  // namespace

void install_beside(std::span<const std::uint8_t> archive, const fs::path& bundle, InstallFileSystem& file_system,
                    std::stop_token stop) {
  ArchiveSummary summary = validate_archive(archive);
  if (auto foreign = foreign_entry(bundle)) {
    throw UpdaterError(bundle.string() + " holds " + foreign->string() +
                       ", which is not Quorvil's; the update would replace it with the app");
  }
  const fs::path parent = bundle.parent_path();
  remove_leftovers(bundle, file_system);

  fs::path new_dir = file_system.make_temp_dir(parent, std::string(kNewTreePrefix));
  try {
    extract_archive(archive, new_dir, {}, stop);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(new_dir / kBundleMarkerName, error))) {
      throw UpdaterError("the update archive does not hold a Quorvil bundle (no " + std::string(kBundleMarkerName) +
                         ")");
    }
    if (::chmod(new_dir.c_str(), summary.top_mode | 0700) != 0) {
      throw UpdaterError("could not set the permissions of the new app's folder");
    }
    // Judged on disk before anything in the tree is written to, so the menu
    // entry below is rewritten where it really lies, inside the tree.
    check_unpacked_tree(new_dir);
    point_desktop_entry_at(new_dir, bundle);
    sync_path(new_dir / kBundleDesktopEntry);
    if (stop.stop_requested()) throw TransferStopped();
  } catch (...) {
    file_system.remove_all(new_dir);
    throw;
  }

  // One atomic swap: the install path holds the old bundle until this very
  // call and the new one after it.
  auto exchanged = file_system.exchange(new_dir, bundle);
  if (!exchanged) {
    file_system.sync_folder(parent);
    file_system.touch(bundle);
    file_system.remove_all(new_dir);  // now the old bundle
    return;
  }
  if (exchanged != std::errc::function_not_supported) {
    file_system.remove_all(new_dir);
    throw UpdaterError("could not move the new app into place: " + exchanged.message());
  }

  // No exchange on this file system: the old bundle moves aside and back
  // again when the new one cannot take its place.
  fs::path set_aside = parent / (std::string(kSetAsidePrefix) + random_letters(10));
  if (auto error = file_system.rename(bundle, set_aside)) {
    file_system.remove_all(new_dir);
    throw UpdaterError("could not move the installed app aside: " + error.message());
  }
  if (auto error = file_system.rename(new_dir, bundle)) {
    auto restore = file_system.rename(set_aside, bundle);
    file_system.remove_all(new_dir);
    if (restore) {
      // Keep the old bundle where it is rather than deleting the only copy.
      throw UpdaterError("could not move the new app into place (" + error.message() +
                         ") nor the old one back; it is kept at " + set_aside.string());
    }
    file_system.sync_folder(parent);
    throw UpdaterError("could not move the new app into place: " + error.message());
  }
  file_system.sync_folder(parent);
  file_system.touch(bundle);
  file_system.remove_all(set_aside);
}

void install_bundle(std::span<const std::uint8_t> archive, const fs::path& bundle, InstallFileSystem& file_system,
                    PrivilegedInstaller& privileged, const ReleaseProof& proof, std::stop_token stop) {
  validate_archive(archive);
  // Unpack beside the bundle so the swap stays on one file system. When that
  // folder is closed to the user, the helper does all of it as root from the
  // archive bytes; nothing the user could still change is installed.
  if (!file_system.can_write(bundle.parent_path())) {
    privileged.install(bundle, archive, proof, stop);
    return;
  }
  install_beside(archive, bundle, file_system, stop);
}

}  // namespace quorvil::updater
