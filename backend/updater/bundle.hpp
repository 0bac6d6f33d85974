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

// The bundle of `executable`, or the reason there is none (shown to the user
// as the check's error).
struct BundleLookup {
  std::optional<std::filesystem::path> bundle;
  std::string reason;
};
BundleLookup find_bundle(const std::filesystem::path& executable);

// The file-system steps of an installation, apart so tests can make any one
// of them fail.
class InstallFileSystem {
 public:
  virtual ~InstallFileSystem() = default;
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // A new, empty folder named `prefix` plus random letters inside `parent`.
  virtual std::filesystem::path make_temp_dir(const std::filesystem::path& parent, const std::string& prefix);
  virtual void remove_all(const std::filesystem::path& path) noexcept;
  virtual void touch(const std::filesystem::path& path) noexcept;
  virtual bool can_write(const std::filesystem::path& folder);
};

// Swaps the bundle with administrator rights when the user's own are not
// enough. `replace` moves `bundle` aside to `backup`, `new_bundle` into its
// place (restoring the old one if that fails) and removes the backup. Returns
// false when the user refused or the helper failed; then the old bundle stays.
class PrivilegedMover {
 public:
  virtual ~PrivilegedMover() = default;
  virtual bool replace(const std::filesystem::path& bundle, const std::filesystem::path& new_bundle,
                       const std::filesystem::path& backup) = 0;
};

// The Linux mover: runs the fixed script below as root through `pkexec`; the
// paths go in as separate arguments and are never part of the script's text.
class PkexecMover : public PrivilegedMover {
 public:
  explicit PkexecMover(std::string program = "/usr/bin/pkexec") : program_(std::move(program)) {}
  bool replace(const std::filesystem::path& bundle, const std::filesystem::path& new_bundle,
               const std::filesystem::path& backup) override;

  // The argument list handed to the program.
  static std::vector<std::string> arguments(const std::filesystem::path& bundle,
                                            const std::filesystem::path& new_bundle,
                                            const std::filesystem::path& backup);

 private:
  std::string program_;
};

// Replaces `bundle` with the bundle in `archive` (already verified): unpack
// into a new temporary folder, move the old bundle aside, move the new one in
// (putting the old one back if that fails), touch it, remove the leftovers.
// Throws UpdaterError; on failure the installed bundle is as it was.
void install_bundle(std::span<const std::uint8_t> archive, const std::filesystem::path& bundle,
                    InstallFileSystem& file_system, PrivilegedMover& privileged);

}  // namespace quorvil::updater
