#pragma once

// Where the running app lives, and how a downloaded bundle replaces it.
//
// The bundle is the folder that holds the whole app. On macOS it is the ".app"
// folder above "Contents/MacOS"; on Linux it is the relocatable install folder
// whose "bin/" holds the executable:
//
//   <prefix>/quorvil/
//     .quorvil-bundle        marker written by the install (kBundleMarkerName)
//     bin/Quorvia
//     share/...
//
// The updater only ever replaces a folder that carries the marker; a copy of
// the app installed any other way (a distribution package under /usr, a build
// tree) is not updated, and nothing outside the bundle is moved or deleted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvil::updater {

// The marker file at the top of every bundle, and what the install writes in it.
inline constexpr std::string_view kBundleMarkerName = ".quorvil-bundle";
inline constexpr std::string_view kBundleMarkerContent = "Quorvil self-updating install folder\n";

// The bundle's desktop entry and the files it names, relative to the bundle.
inline constexpr std::string_view kBundleDesktopEntry = "share/applications/com.quorvil.app.desktop";
inline constexpr std::string_view kBundleExecutable = "bin/Quorvia";
inline constexpr std::string_view kBundleIcon = "share/icons/hicolor/256x256/apps/com.quorvil.app.png";

// Points the desktop entry of the unpacked bundle at `new_dir` (when it has
// one) at the folder the bundle will live in, `bundle`: its Exec and Icon
// lines name absolute paths, and a release is packed somewhere else. A link
// the user made to the installed entry keeps working after an update.
void point_desktop_entry_at(const std::filesystem::path& new_dir, const std::filesystem::path& bundle);

// The folder the executable at `executable` belongs to by the path rules
// above, whether or not it carries the marker.
std::optional<std::filesystem::path> bundle_candidate(const std::filesystem::path& executable);

// The first entry of the folder `bundle` that is not one a bundle holds:
// the app's files under bin, lib, libexec and share, its menu entry and
// icons. Anything else is another program's or the user's (a shared prefix
// such as ~/.local or /usr/local), and an update, which replaces the whole
// folder, would take it away. Nothing when the folder holds only the app.
std::optional<std::filesystem::path> foreign_entry(const std::filesystem::path& bundle);

// The bundle of `executable`, or the reason there is none (shown to the user
// as the check's error). A marked folder that holds more than the app is none.
struct BundleLookup {
  std::optional<std::filesystem::path> bundle;
  std::string reason;
};
class InstallFileSystem;
BundleLookup find_bundle(const std::filesystem::path& executable);
// The same, asking `file_system` whether the folder that holds the bundle may
// be written. When it may not, an update needs the bundle's helper run as
// administrator; a bundle whose helper is missing or not under root's sole
// control could be offered updates that all fail, so it has none.
BundleLookup find_bundle(const std::filesystem::path& executable, InstallFileSystem& file_system);

// The file-system steps of an installation, apart so tests can make any one
// of them fail.
class InstallFileSystem {
 public:
  virtual ~InstallFileSystem() = default;
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Swaps two entries of one folder in one step (renameat2 with
  // RENAME_EXCHANGE). Answers std::errc::function_not_supported where the
  // file system cannot.
  virtual std::error_code exchange(const std::filesystem::path& a, const std::filesystem::path& b);
  // A new, empty folder named `prefix` plus random letters inside `parent`.
  virtual std::filesystem::path make_temp_dir(const std::filesystem::path& parent, const std::string& prefix);
  virtual void remove_all(const std::filesystem::path& path) noexcept;
  virtual void touch(const std::filesystem::path& path) noexcept;
  virtual bool can_write(const std::filesystem::path& folder);
  // Flushes a folder's entries (names, renames) to the disk.
  virtual void sync_folder(const std::filesystem::path& folder) noexcept;
};

// What the privileged helper checks again for itself before it installs:
// the archive's signature and the version it was offered as.
struct ReleaseProof {
  std::string signature;  // base64 of the minisign signature file
  std::string version;    // the manifest's version, normal form
};

// Installs with administrator rights when the user's own are not enough (the
// folder that holds the bundle is closed to the user). The helper that runs
// as root takes nothing on trust: it reads the archive bytes from its input,
// checks their signature against its own compiled-in key, unpacks beside the
// bundle as root and swaps. Throws UpdaterError when the user refused or the
// helper failed; then the old bundle stays.
class PrivilegedInstaller {
 public:
  virtual ~PrivilegedInstaller() = default;
  virtual void install(const std::filesystem::path& bundle, std::span<const std::uint8_t> archive,
                       const ReleaseProof& proof, std::stop_token stop) = 0;
};

// Where a bundle keeps its privileged update helper.
inline constexpr std::string_view kBundleUpdateHelper = "libexec/quorvil-update-helper";

// The Linux installer: runs the bundle's own helper through `pkexec`, the
// archive on the helper's standard input. Only a helper that root owns, in
// folders only root may change, is ever run. A stop request kills the
// prompt (pkexec is still ours to signal until it has become root).
class PkexecInstaller : public PrivilegedInstaller {
 public:
  explicit PkexecInstaller(std::string program = "/usr/bin/pkexec") : program_(std::move(program)) {}
  void install(const std::filesystem::path& bundle, std::span<const std::uint8_t> archive, const ReleaseProof& proof,
               std::stop_token stop) override;

  // The argument list handed to the program after its own name.
  static std::vector<std::string> arguments(const std::filesystem::path& helper, const ReleaseProof& proof);

 private:
  std::string program_;
};

// Throws UpdaterError unless `path` and every folder above it belong to root
// and nobody else may change them (a root-owned sticky folder such as /tmp
// counts as safe: others cannot move root's entries in it).
void require_root_controlled(const std::filesystem::path& path);

// Replaces `bundle` with the bundle in `archive` (its signature already
// verified). When the user may write the folder that holds the bundle:
// unpack beside it (install_beside). Otherwise hand the archive to
// `privileged`. Throws UpdaterError; on failure the installed bundle is as it
// was.
void install_bundle(std::span<const std::uint8_t> archive, const std::filesystem::path& bundle,
                    InstallFileSystem& file_system, PrivilegedInstaller& privileged, const ReleaseProof& proof,
                    std::stop_token stop = {});

// The installation itself, as the user or as root: unpack into a new folder
// beside `bundle` (same file system), check the tree on disk, point its menu
// entry at `bundle`, flush it, then swap it with the bundle in one atomic
// step, so a crash at any moment leaves a whole bundle, old or new, at the
// install path. Where the file system cannot swap, two renames are used and
// the old bundle is put back when the second fails. Finally the old bundle is
// removed. What an earlier install that was killed left beside a whole bundle
// is removed first.
void install_beside(std::span<const std::uint8_t> archive, const std::filesystem::path& bundle,
                    InstallFileSystem& file_system, std::stop_token stop = {});

}  // namespace quorvil::updater
