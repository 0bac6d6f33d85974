/*
 * Tests install_bundle, archive checking and unpacking, and bundle discovery in a temporary folder
 * that holds an installed bundle at version 2.1.10. ScriptedFileSystem runs the real
 * InstallFileSystem while counting renames, swaps and folder syncs, injecting failures and
 * recording each temporary folder made. FakeInstaller takes the administrator path: it either
 * throws or unpacks beside the bundle itself. Each failure test lists the tree under the parent
 * folder first, runs the install, then uses expect_untouched to confirm that the tree, the
 * installed version and the absence of every recorded temporary folder match the state before.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "test_support.hpp"
#include "updater/archive.hpp"
#include "updater/bundle.hpp"
#include "updater/manifest.hpp"

namespace quorvil::updater {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

// The real file system, with a rename that can be made to fail and a record
// of every temporary folder made.
class ScriptedFileSystem : public InstallFileSystem {
 public:
  // The counter rises before the check, so fail_rename = N fails exactly the Nth rename; the
  // default 0 never matches, because the first call already counts 1.
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    ++renames;
    if (renames == fail_rename) return std::make_error_code(fail_with);
    return InstallFileSystem::rename(from, to);
  }
  // An unsupported swap returns function_not_supported, which the fallback test uses to reach the
  // two-rename path. fail_exchange returns io_error, which the failed-swap test uses to show that
  // no rename is attempted.
  std::error_code exchange(const fs::path& a, const fs::path& b) override {
    ++exchanges;
    if (!exchange_supported) return std::make_error_code(std::errc::function_not_supported);
    if (fail_exchange) return std::make_error_code(std::errc::io_error);
    return InstallFileSystem::exchange(a, b);
  }
  // Counted so the success test can require the swapped folder to be flushed at least once.
  void sync_folder(const fs::path& folder) noexcept override {
    ++folder_syncs;
    InstallFileSystem::sync_folder(folder);
  }
  // Every temporary folder is kept so that expect_untouched and the success tests can require each
  // one gone afterwards.
  fs::path make_temp_dir(const fs::path& parent, const std::string& prefix) override {
    made.push_back(InstallFileSystem::make_temp_dir(parent, prefix));
    return made.back();
  }
  // When writable is false the folder reads as unwritable whatever its real permissions are, which
  // sends install_bundle to the administrator path.
  bool can_write(const fs::path& folder) override { return writable && InstallFileSystem::can_write(folder); }

  int renames = 0;
  int exchanges = 0;
  int folder_syncs = 0;
  bool exchange_supported = true;
  bool fail_exchange = false;
  int fail_rename = 0;
  std::errc fail_with = std::errc::io_error;
  bool writable = true;
  std::vector<fs::path> made;
};

// Stands in for the administrator prompt and its helper.
class FakeInstaller : public PrivilegedInstaller {
 public:
  // Counts calls and keeps the proof it was given. When not approved it throws the message the
  // refused-prompt test expects. When approved it unpacks with a fresh real file system, so the
  // scripted counters and temporary-folder list do not see its work.
  void install(const fs::path& bundle, std::span<const std::uint8_t> archive, const ReleaseProof& proof,
               std::stop_token) override {
    ++calls;
    last_proof = proof;
    if (!approve) throw UpdaterError("Failed to move the new app into place");
    InstallFileSystem real;
    install_beside(archive, bundle, real);
  }
  bool approve = false;
  int calls = 0;
  ReleaseProof last_proof;
};

// Its version field, "2.1.11", is checked later to show the proof reaches the administrator path
// unchanged.
const ReleaseProof kProof{"c2lnbmF0dXJl", "2.1.11"};

// A scratch folder beside the bundle, removed afterwards.
struct TempDirGuard {
  // Made under the parent folder, and removed when the guard leaves scope even if the checks
  // inside the loop fail.
  explicit TempDirGuard(const fs::path& parent) : path(parent / "scratch") { fs::create_directories(path); }
  ~TempDirGuard() { fs::remove_all(path); }
  fs::path path;
};

class InstallTest : public ::testing::Test {
 protected:
  // Every test starts from a bundle installed at version 2.1.10 under apps/quorvil.
  void SetUp() override { test::make_installed_bundle(bundle(), "2.1.10"); }

  fs::path parent() const { return dir_.path() / "apps"; }
  fs::path bundle() const { return parent() / "quorvil"; }
  std::string installed_version() const { return test::read_text(bundle() / "share" / "quorvil" / "version.txt"); }

  // Checks the parent tree listing, the old version and that no recorded temporary folder remains.
  // Recorded folders are the only ones a failed install could have left, so all three are needed
  // to call the install undone.
  void expect_untouched(const std::vector<std::string>& tree_before) {
    EXPECT_EQ(test::list_tree(parent()), tree_before);
    EXPECT_EQ(installed_version(), "2.1.10");
    for (const auto& made : fs_.made) EXPECT_FALSE(fs::exists(made)) << made;
  }

  test::TempDir dir_;
  ScriptedFileSystem fs_;
  FakeInstaller mover_;
};

TEST_F(InstallTest, ReplacesTheBundleAndLeavesNothingBehind) {
  // A well-formed archive of version 2.1.11 whose top folder is named like the install folder.
  auto archive = test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11"));
  install_bundle(archive, bundle(), fs_, mover_, kProof);

  EXPECT_EQ(installed_version(), "2.1.11");
  EXPECT_EQ(test::read_text(bundle() / "bin" / "Quorvia"), "#!/bin/sh\necho 2.1.11\n");
  // The executable keeps mode 0755 from the archive.
  EXPECT_TRUE(fs::status(bundle() / "bin" / "Quorvia").permissions() == static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::read_symlink(bundle() / "share" / "quorvil" / "current"), "version.txt");
  // The listing of the whole temporary folder holds only the bundle's own content, so no temporary
  // or set-aside folder is left beside it.
  EXPECT_EQ(test::list_tree(dir_.path()), (std::vector<std::string>{
                                              "apps", "apps/quorvil", "apps/quorvil/.quorvil-bundle",
                                              "apps/quorvil/bin", "apps/quorvil/bin/Quorvia",
                                              "apps/quorvil/share", "apps/quorvil/share/quorvil",
                                              "apps/quorvil/share/quorvil/current",
                                              "apps/quorvil/share/quorvil/version.txt"}));
  // The parent folder is writable, so the administrator path is never used.
  EXPECT_EQ(mover_.calls, 0);
  // One atomic swap, no pair of renames, and the swap flushed.
  EXPECT_EQ(fs_.exchanges, 1);
  EXPECT_EQ(fs_.renames, 0);
  EXPECT_GE(fs_.folder_syncs, 1);
  // The swapped-in bundle folder itself ends up with mode 0755.
  EXPECT_EQ(fs::status(bundle()).permissions(), static_cast<fs::perms>(0755));
}

// A killed install leaves a half-unpacked tree or a swapped-out old bundle
// beside the install folder; the next install clears them, but only while the
// bundle is whole (otherwise one of them may be the only copy of the app).
TEST_F(InstallTest, ClearsWhatAKilledInstallLeftBesideAWholeBundle) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole bundle" : "bundle without its marker");
    // Only folders whose names start with the update prefixes are leftovers. The file with the
    // same prefix and the unrelated folder are kept in both rounds.
    const fs::path half_unpacked = parent() / ".quorvil-update-new-abcdefghij";
    const fs::path set_aside = parent() / ".quorvil-update-old-abcdefghij";
    test::make_installed_bundle(half_unpacked, "2.1.11");
    test::make_installed_bundle(set_aside, "2.1.9");
    std::ofstream(parent() / ".quorvil-update-new-notes") << "not a folder: not ours";
    fs::create_directory(parent() / "other-app");
    // Removing the marker makes the installed bundle not whole; the install still succeeds, but
    // the two leftovers must then survive it.
    if (!whole) fs::remove(bundle() / kBundleMarkerName);

    install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.12")), bundle(), fs_, mover_, kProof);

    EXPECT_EQ(installed_version(), "2.1.12");
    EXPECT_EQ(fs::exists(half_unpacked), !whole);
    EXPECT_EQ(fs::exists(set_aside), !whole);
    EXPECT_TRUE(fs::exists(parent() / ".quorvil-update-new-notes"));
    EXPECT_TRUE(fs::exists(parent() / "other-app"));
    // Cleared by hand so the next round starts with fresh leftovers.
    fs::remove_all(half_unpacked);
    fs::remove_all(set_aside);
  }
}

// Modes are narrowed, never widened. The setuid 04777 file and the 0777 folder both come out 0755,
// while the 0600 file stays 0600.
TEST_F(InstallTest, TamesModesOfTheUnpackedTree) {
  auto entries = test::bundle_entries("quorvil", "2.1.11");
  entries.push_back({Kind::File, "quorvil/bin/setuid-tool", "x", 04777});
  entries.push_back({Kind::Folder, "quorvil/open", "", 0777});
  entries.push_back({Kind::File, "quorvil/open/private", "x", 0600});
  install_bundle(test::make_tar_gz(entries), bundle(), fs_, mover_, kProof);
  EXPECT_EQ(fs::status(bundle() / "bin/setuid-tool").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(bundle() / "open").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(bundle() / "open/private").permissions(), static_cast<fs::perms>(0600));
}

TEST_F(InstallTest, RefusesArchivesBeyondTheLimits) {
  // A few hundred kilobytes that unpack to many megabytes: refused on reading.
  auto bomb = test::bundle_entries("quorvil", "2.1.11");
  // 40u << 20 is 41,943,040 zero bytes, which compress to a small archive. The expected message
  // names the ratio of unpacked size to archive size, so the ratio rule is what refuses it.
  bomb.push_back({Kind::File, "quorvil/share/zeros", std::string(40u << 20, '\0')});
  auto bomb_archive = test::make_tar_gz(bomb);
  auto before = test::list_tree(parent());
  try {
    install_bundle(bomb_archive, bundle(), fs_, mover_, kProof);
    ADD_FAILURE() << "a " << bomb_archive.size() << "-byte archive of 40 MB was installed";
  } catch (const UpdaterError& error) {
    EXPECT_NE(std::string(error.what()).find("times its size"), std::string::npos) << error.what();
  }
  expect_untouched(before);

  auto small = test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11"));
  // Each limit alone refuses the small, valid archive: at most 3 entries, at most 10 unpacked
  // bytes, or a ratio of 0 with no free allowance. Designated initializers leave every other field
  // at its default.
  const std::pair<const char*, ArchiveLimits> limits[] = {
      {"entries", {.max_entries = 3}},
      {"bytes", {.max_unpacked_bytes = 10}},
      {"ratio", {.max_ratio = 0, .ratio_free_bytes = 0}},
  };
  for (const auto& [name, limit] : limits) {
    SCOPED_TRACE(name);
    EXPECT_THROW(validate_archive(small, limit), UpdaterError);
    TempDirGuard scratch(parent());
    // Unpacking checks the same limits as validation, so a caller that skips validate_archive is
    // still refused.
    EXPECT_THROW(extract_archive(small, scratch.path, limit), UpdaterError);
  }
  // The same archive passes under the default limits, so the refusals above come from the limits
  // and not from the archive.
  EXPECT_NO_THROW(validate_archive(small));
}

TEST_F(InstallTest, PointsTheNewMenuEntryAtTheInstallFolder) {
  // A release is packed in a staging folder; its entry names that folder.
  auto entries = test::bundle_entries("quorvil", "2.1.11");
  entries.push_back({Kind::Folder, "quorvil/share/applications", "", 0755});
  entries.push_back({Kind::File, "quorvil/share/applications/com.quorvil.app.desktop",
                     "[Desktop Entry]\nType=Application\nName=Quorvil\nExec=\"/tmp/stage/quorvil/bin/Quorvia\"\n"
                     "Icon=/tmp/stage/quorvil/share/icons/hicolor/256x256/apps/com.quorvil.app.png\n"
                     "Actions=Quit;\n\n[Desktop Action Quit]\nName=Quit\nExec=/bin/true\n",
                     0644});
  // The folder name holds a space, a dollar sign, double quotes and a percent sign, each of which
  // the desktop entry's Exec value must escape.
  fs::path odd_bundle = parent() / "my $HOME \"apps\" 100%" / "quorvil";
  test::make_installed_bundle(odd_bundle, "2.1.10");

  install_bundle(test::make_tar_gz(entries), odd_bundle, fs_, mover_, kProof);

  const std::string prefix = odd_bundle.string();
  std::string escaped;  // Exec's quoting: \ " ` $ escaped, then the value's backslashes doubled, % doubled
  for (char c : prefix) {
    // For example, the segment "apps" in quotes becomes each quote preceded by two backslashes,
    // and 100% becomes 100%%. Spaces and other characters pass through. The path holds no
    // backslash or backtick, so the loop needs no case for them.
    if (c == '"' || c == '$') escaped += "\\\\";
    escaped += c == '%' ? std::string("%%") : std::string(1, c);
  }
  // The staging prefix /tmp/stage/quorvil is replaced by the bundle path in both fields. The
  // escaping applies only to Exec; Icon takes the path as is. The Quit action's Exec is left
  // alone.
  EXPECT_EQ(test::read_text(odd_bundle / "share/applications/com.quorvil.app.desktop"),
            "[Desktop Entry]\nType=Application\nName=Quorvil\nExec=\"" + escaped + "/bin/Quorvia\"\n"
            "Icon=" + prefix + "/share/icons/hicolor/256x256/apps/com.quorvil.app.png\n"
            "Actions=Quit;\n\n[Desktop Action Quit]\nName=Quit\nExec=/bin/true\n");
  // No .new file is left beside the rewritten entry.
  EXPECT_FALSE(fs::exists(odd_bundle / "share/applications/com.quorvil.app.desktop.new"));
}

TEST_F(InstallTest, RefusesUnsafeArchivesWholeAndWritesNothing) {
  auto good = test::bundle_entries("quorvil", "2.1.11");
  // Appends the extra entries to a valid bundle, so only the extra entries make the archive
  // unsafe.
  auto with = [&](std::vector<ArchiveEntry> extra) {
    auto entries = good;
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
  };
  // Path escapes, links that point or resolve outside the top folder, a second top folder, a FIFO,
  // a missing marker and an empty archive each refuse the whole archive.
  const std::pair<const char*, std::vector<ArchiveEntry>> cases[] = {
      {"parent path", with({{Kind::File, "../escaped.txt", "x"}})},
      {"dot-dot inside", with({{Kind::File, "quorvil/bin/../../escaped.txt", "x"}})},
      {"absolute path", with({{Kind::File, "/tmp/escaped.txt", "x"}})},
      {"absolute symlink", with({{Kind::Symlink, "quorvil/etc", "/etc"}})},
      {"climbing symlink", with({{Kind::Symlink, "quorvil/share/up", "../../escaped"}})},
      {"write through link", with({{Kind::Symlink, "quorvil/self", "."},
                                   {Kind::Symlink, "quorvil/out", "self/.."},
                                   {Kind::File, "quorvil/out/escaped.txt", "x"}})},
      {"link resolving outside", with({{Kind::Symlink, "quorvil/self", "."},
                                       {Kind::Symlink, "quorvil/out", "self/.."}})},
      {"hard link outside", with({{Kind::Hardlink, "quorvil/passwd", "../etc/passwd"}})},
      // The link is harmless where it was judged and points outside from
      // where its second name lies.
      {"hard link to a symlink", with({{Kind::Folder, "quorvil/bin/deep", "", 0755},
                                       {Kind::Symlink, "quorvil/bin/deep/up", "../../share"},
                                       {Kind::Hardlink, "quorvil/up", "quorvil/bin/deep/up"}})},
      {"second top folder", with({{Kind::File, "other/escaped.txt", "x"}})},
      {"device-like entry", with({{Kind::Fifo, "quorvil/pipe", ""}})},
      {"no marker", {{Kind::Folder, "quorvil", ""}, {Kind::File, "quorvil/bin/Quorvia", "x", 0755}}},
      {"empty", {}},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    auto before = test::list_tree(parent());
    EXPECT_THROW(install_bundle(test::make_tar_gz(entries), bundle(), fs_, mover_, kProof), UpdaterError);
    // Each refusal leaves the parent tree, the version and the temporary folders as they were.
    expect_untouched(before);
    EXPECT_FALSE(fs::exists(dir_.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir_.path() / "escaped"));
    // The whole temporary folder lists one more item than the parent folder, namely "apps" itself,
    // so nothing was written beside it either.
    EXPECT_EQ(test::list_tree(dir_.path()).size(), before.size() + 1);
  }
}

// The menu entry is rewritten only after the tree has been judged on disk: a
// folder that is a hard-linked symbolic link pointing outside never gets the
// entry written through it.
TEST_F(InstallTest, NeverWritesTheMenuEntryThroughALinkOutside) {
  // An outside file that the entry would overwrite if it were written through the link; it must
  // keep its content.
  fs::path victim = dir_.path() / "elsewhere" / "applications" / "com.quorvil.app.desktop";
  test::write_text(victim, "[Desktop Entry]\nExec=untouched\n");
  auto entries = test::bundle_entries("quorvil", "2.1.11");
  entries.erase(entries.begin() + 4, entries.end());  // no share/ of its own
  entries.push_back({Kind::Folder, "quorvil/x", "", 0755});
  entries.push_back({Kind::Folder, "quorvil/x/y", "", 0755});
  entries.push_back({Kind::Symlink, "quorvil/x/y/l", "../../elsewhere"});
  // A hard link named share to the symlink x/y/l, so share would resolve to elsewhere, whose
  // applications folder holds the outside file.
  entries.push_back({Kind::Hardlink, "quorvil/share", "quorvil/x/y/l"});
  auto before = test::list_tree(parent());
  EXPECT_THROW(install_bundle(test::make_tar_gz(entries), bundle(), fs_, mover_, kProof), UpdaterError);
  EXPECT_EQ(test::read_text(victim), "[Desktop Entry]\nExec=untouched\n");
  expect_untouched(before);
}

TEST_F(InstallTest, RefusesDamagedArchives) {
  auto archive = test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11"));
  // Half of the compressed bytes; the cast is needed for the signed iterator offset.
  std::vector<std::uint8_t> truncated(archive.begin(), archive.begin() + static_cast<long>(archive.size() / 2));
  std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
  for (const auto& bytes : {truncated, garbage}) {
    auto before = test::list_tree(parent());
    EXPECT_THROW(install_bundle(bytes, bundle(), fs_, mover_, kProof), UpdaterError);
    expect_untouched(before);
  }
}

// A swap that fails for a reason other than being unsupported is not retried with renames, and the
// bundle stays in place.
TEST_F(InstallTest, FailedSwapKeepsTheBundle) {
  auto before = test::list_tree(parent());
  fs_.fail_exchange = true;
  EXPECT_THROW(install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_, mover_, kProof),
               UpdaterError);
  EXPECT_EQ(fs_.renames, 0);
  expect_untouched(before);
}

// Where the file system cannot swap, two renames do, with the old bundle put
// back when the second fails.
TEST_F(InstallTest, FailedSecondMoveRestoresTheOldBundle) {
  auto before = test::list_tree(parent());
  fs_.exchange_supported = false;
  // The first rename (moving the old bundle aside) succeeds and the second (moving the new one in)
  // fails, which forces a third that puts the old bundle back.
  fs_.fail_rename = 2;
  EXPECT_THROW(install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_, mover_, kProof),
               UpdaterError);
  EXPECT_EQ(fs_.renames, 3);  // aside, (failed) in, back
  expect_untouched(before);
}

// When the first rename fails, the install stops there. A failed move is not handed to the
// administrator path.
TEST_F(InstallTest, OtherFailureToMoveAsideKeepsTheBundle) {
  auto before = test::list_tree(parent());
  fs_.exchange_supported = false;
  fs_.fail_rename = 1;
  EXPECT_THROW(install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_, mover_, kProof),
               UpdaterError);
  EXPECT_EQ(mover_.calls, 0);
  expect_untouched(before);
}

// An unwritable folder sends the install to the administrator path, which throws here; its message
// reaches the caller unchanged.
TEST_F(InstallTest, RefusedAdministratorPromptKeepsTheBundle) {
  auto archive = test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11"));
  fs_.writable = false;
  auto before = test::list_tree(parent());
  try {
    install_bundle(archive, bundle(), fs_, mover_, kProof);
    ADD_FAILURE() << "install succeeded";
  } catch (const UpdaterError& error) {
    EXPECT_STREQ(error.what(), "Failed to move the new app into place");
  }
  expect_untouched(before);
  EXPECT_EQ(mover_.calls, 1);
  // Nothing was unpacked as the user for the helper to pick up.
  EXPECT_TRUE(fs_.made.empty());
  // The proof's version reaches the administrator path as given.
  EXPECT_EQ(mover_.last_proof.version, "2.1.11");
}

// When the administrator path approves, the new version is installed and no temporary folder is
// left.
TEST_F(InstallTest, ApprovedAdministratorPromptInstalls) {
  fs_.writable = false;
  mover_.approve = true;
  install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_, mover_, kProof);
  EXPECT_EQ(installed_version(), "2.1.11");
  for (const auto& made : fs_.made) EXPECT_FALSE(fs::exists(made)) << made;
}

// An update replaces the whole install folder. Installed into a prefix that
// other software or the user's data share (~/.local, /usr/local), it would take
// all of that with it; such a folder is refused before anything is written.
TEST_F(InstallTest, RefusesAFolderThatHoldsMoreThanTheApp) {
  // What an install of the app puts there is the app's.
  test::write_text(bundle() / "libexec" / "quorvil-update-helper", "");
  // Files that an install of the app places in the bundle (the update helper, its menu entry and
  // its icon) do not make the folder shared.
  test::write_text(bundle() / "share" / "applications" / "com.quorvil.app.desktop", "");
  test::write_text(bundle() / "share" / "icons" / "hicolor" / "256x256" / "apps" / "com.quorvil.app.png", "");
  EXPECT_FALSE(foreign_entry(bundle()));
  EXPECT_TRUE(find_bundle(bundle() / "bin" / "Quorvia").bundle);

  // Any one of these, whether another program's file, the user's data or a stray file, makes the
  // folder hold more than the app. Each is added and removed alone, so each one is tested without
  // the others.
  for (const char* other : {"share/com.quorvil.app/settings.json", "share/keyrings/login.keyring", "bin/pip",
                            "share/applications/firefox.desktop", "share/icons/hicolor/48x48/apps/other.png",
                            "etc/config", "notes.txt"}) {
    SCOPED_TRACE(other);
    test::write_text(bundle() / other, "kept");
    auto before = test::list_tree(parent());
    EXPECT_TRUE(foreign_entry(bundle()));
    auto lookup = find_bundle(bundle() / "bin" / "Quorvia");
    EXPECT_FALSE(lookup.bundle);
    EXPECT_NE(lookup.reason.find("install Quorvil into a folder of its own"), std::string::npos) << lookup.reason;
    // Refused before anything is written: the tree listing matches and the extra file keeps its
    // content.
    EXPECT_THROW(install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_,
                                mover_, kProof),
                 UpdaterError);
    EXPECT_EQ(test::list_tree(parent()), before);
    EXPECT_EQ(test::read_text(bundle() / other), "kept");
    fs::remove(bundle() / other);
  }
}

// A folder the user may not write needs the bundle's helper run as root. A
// bundle the user owns there (copied in by root, then chown'd) cannot have
// that: it is offered no update at all, rather than ones that all fail.
TEST_F(InstallTest, AFolderOnlyAnAdministratorMayChangeNeedsAHelperRootControls) {
  // The helper file is absent from the test bundle at first, which gives the first refusal below.
  const fs::path helper = bundle() / "libexec" / "quorvil-update-helper";
  fs_.writable = false;
  // With fs_ passed, find_bundle takes the folder's writability into account.
  auto lookup = find_bundle(bundle() / "bin" / "Quorvia", fs_);
  EXPECT_FALSE(lookup.bundle);
  EXPECT_NE(lookup.reason.find("only an administrator may change " + parent().string()), std::string::npos)
      << lookup.reason;

  test::write_text(helper, "");
  // The helper's owner can only be root when the test itself runs as root, so this check runs only
  // then.
  if (::geteuid() == 0) {  // the test's files are root's only when it runs as root
    EXPECT_EQ(find_bundle(bundle() / "bin" / "Quorvia", fs_).bundle, bundle());
  }
  // A group-writable bundle lets someone other than root change the helper, so the lookup is
  // refused even with the helper present.
  fs::permissions(bundle(), fs::perms::group_write, fs::perm_options::add);
  lookup = find_bundle(bundle() / "bin" / "Quorvia", fs_);
  EXPECT_FALSE(lookup.bundle);
  EXPECT_NE(lookup.reason.find("update helper cannot run as administrator"), std::string::npos) << lookup.reason;

  // A writable parent needs no helper, so the same group-writable bundle is accepted.
  fs_.writable = true;  // the user's own folder: the update is made beside the bundle
  EXPECT_EQ(find_bundle(bundle() / "bin" / "Quorvia", fs_).bundle, bundle());
}

// Only a folder holding the marker counts as a bundle. A build folder, a system prefix, a bare
// executable and /usr/bin each give the "updates are turned off" reason.
TEST(BundleTest, FindsOnlyMarkedInstallFolders) {
  test::TempDir dir;
  test::make_installed_bundle(dir.path() / "quorvil", "2.1.10");
  test::write_text(dir.path() / "build" / "bin" / "Quorvia", "");
  test::write_text(dir.path() / "usr" / "bin" / "Quorvia", "");

  EXPECT_EQ(find_bundle(dir.path() / "quorvil" / "bin" / "Quorvia").bundle, dir.path() / "quorvil");
  for (const auto& exe : {dir.path() / "build" / "bin" / "Quorvia", dir.path() / "usr" / "bin" / "Quorvia",
                          dir.path() / "Quorvia", fs::path("/usr/bin/Quorvia")}) {
    auto lookup = find_bundle(exe);
    EXPECT_FALSE(lookup.bundle) << exe;
    EXPECT_NE(lookup.reason.find("updates are turned off"), std::string::npos);
  }
  // The macOS rule: the ".app" folder above Contents/MacOS.
  EXPECT_EQ(bundle_candidate("/Applications/Quorvil.app/Contents/MacOS/Quorvia"), fs::path("/Applications/Quorvil.app"));
  // Elsewhere the candidate is the folder above bin.
  EXPECT_EQ(bundle_candidate("/opt/quorvil/bin/Quorvia"), fs::path("/opt/quorvil"));
  // Here the folder above bin would be the root folder, and no candidate is returned.
  EXPECT_FALSE(bundle_candidate("/bin/Quorvia"));
}

}  // namespace
}  // namespace quorvil::updater
