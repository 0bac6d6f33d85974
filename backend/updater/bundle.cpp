#include "updater/bundle.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "platform/desktop_entry_text.hpp"
#include "updater/archive.hpp"
#include "updater/manifest.hpp"

extern char** environ;

namespace quorvil::updater {

namespace fs = std::filesystem;

namespace {

// Moves the bundle aside, the new one in, and puts the old one back when the
// second move fails. Paths arrive as $1 (bundle), $2 (new), $3 (backup).
constexpr const char* kReplaceScript =
    "mv -T -- \"$1\" \"$3\" || exit 1\n"
    "if ! mv -T -- \"$2\" \"$1\"; then mv -T -- \"$3\" \"$1\"; exit 1; fi\n"
    "rm -rf -- \"$3\"\n"
    "touch -c -- \"$1\"\n";

std::string random_letters(std::size_t count) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += kLetters[pick(generator)];
  return out;
}

bool is_permission_error(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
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

BundleLookup find_bundle(const fs::path& executable) {
  auto candidate = bundle_candidate(executable);
  std::error_code error;
  if (candidate && fs::is_regular_file(fs::symlink_status(*candidate / kBundleMarkerName, error))) {
    return {candidate, {}};
  }
  return {std::nullopt, "updates are turned off: " + executable.string() +
                            " is not part of a self-updating Quorvil install folder (no " +
                            std::string(kBundleMarkerName) + " marker); update it the way it was installed"};
}

std::error_code InstallFileSystem::rename(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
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

std::vector<std::string> PkexecMover::arguments(const fs::path& bundle, const fs::path& new_bundle,
                                                const fs::path& backup) {
  return {"/bin/sh", "-c", kReplaceScript, "quorvil-update", bundle.string(), new_bundle.string(), backup.string()};
}

bool PkexecMover::replace(const fs::path& bundle, const fs::path& new_bundle, const fs::path& backup) {
  std::vector<std::string> args = arguments(bundle, new_bundle, backup);
  args.insert(args.begin(), program_);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void install_bundle(std::span<const std::uint8_t> archive, const fs::path& bundle, InstallFileSystem& file_system,
                    PrivilegedMover& privileged) {
  validate_archive(archive);

  const fs::path parent = bundle.parent_path();
  // Unpack beside the bundle so the final moves stay on one file system; when
  // that folder is closed to us, unpack in the temporary folder and let the
  // privileged helper move it.
  const bool parent_writable = file_system.can_write(parent);
  const fs::path staging = parent_writable ? parent : fs::temp_directory_path();

  fs::path new_dir = file_system.make_temp_dir(staging, ".quorvil-update-new-");
  try {
    extract_archive(archive, new_dir);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(new_dir / kBundleMarkerName, error))) {
      throw UpdaterError("the update archive does not hold a Quorvil bundle (no " + std::string(kBundleMarkerName) +
                         ")");
    }
    point_desktop_entry_at(new_dir, bundle);
  } catch (...) {
    file_system.remove_all(new_dir);
    throw;
  }

  auto privileged_replace = [&] {
    fs::path backup = parent / (".quorvil-update-old-" + random_letters(10));
    if (!privileged.replace(bundle, new_dir, backup)) {
      file_system.remove_all(new_dir);
      throw UpdaterError("Failed to move the new app into place");
    }
    file_system.remove_all(new_dir);
  };

  if (!parent_writable) {
    privileged_replace();
    return;
  }

  fs::path old_dir;
  try {
    old_dir = file_system.make_temp_dir(staging, ".quorvil-update-old-");
  } catch (...) {
    file_system.remove_all(new_dir);
    throw;
  }
  const fs::path set_aside = old_dir / bundle.filename();

  if (auto error = file_system.rename(bundle, set_aside)) {
    file_system.remove_all(old_dir);
    if (is_permission_error(error)) {
      privileged_replace();
      return;
    }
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
    file_system.remove_all(old_dir);
    throw UpdaterError("could not move the new app into place: " + error.message());
  }

  file_system.touch(bundle);
  file_system.remove_all(old_dir);
}

}  // namespace quorvil::updater
