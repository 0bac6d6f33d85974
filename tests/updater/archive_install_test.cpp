#include <gtest/gtest.h>
#include <sys/stat.h>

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
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    ++renames;
    if (renames == fail_rename) return std::make_error_code(fail_with);
    return InstallFileSystem::rename(from, to);
  }
  fs::path make_temp_dir(const fs::path& parent, const std::string& prefix) override {
    made.push_back(InstallFileSystem::make_temp_dir(parent, prefix));
    return made.back();
  }
  bool can_write(const fs::path& folder) override { return writable && InstallFileSystem::can_write(folder); }

  int renames = 0;
  int fail_rename = 0;
  std::errc fail_with = std::errc::io_error;
  bool writable = true;
  std::vector<fs::path> made;
};

// Stands in for the administrator prompt.
class FakeMover : public PrivilegedMover {
 public:
  bool replace(const fs::path& bundle, const fs::path& new_bundle, const fs::path& backup) override {
    ++calls;
    if (!approve) return false;
    fs::rename(bundle, backup);
    fs::rename(new_bundle, bundle);
    fs::remove_all(backup);
    return true;
  }
  bool approve = false;
  int calls = 0;
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override { test::make_installed_bundle(bundle(), "2.1.10"); }

  fs::path parent() const { return dir_.path() / "apps"; }
  fs::path bundle() const { return parent() / "quorvil"; }
  std::string installed_version() const { return test::read_text(bundle() / "share" / "version.txt"); }

  void expect_untouched(const std::vector<std::string>& tree_before) {
    EXPECT_EQ(test::list_tree(parent()), tree_before);
    EXPECT_EQ(installed_version(), "2.1.10");
    for (const auto& made : fs_.made) EXPECT_FALSE(fs::exists(made)) << made;
  }

  test::TempDir dir_;
  ScriptedFileSystem fs_;
  FakeMover mover_;
};

TEST_F(InstallTest, ReplacesTheBundleAndLeavesNothingBehind) {
  auto archive = test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11"));
  install_bundle(archive, bundle(), fs_, mover_);

  EXPECT_EQ(installed_version(), "2.1.11");
  EXPECT_EQ(test::read_text(bundle() / "bin" / "Quorvia"), "#!/bin/sh\necho 2.1.11\n");
  EXPECT_TRUE(fs::status(bundle() / "bin" / "Quorvia").permissions() == static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::read_symlink(bundle() / "share" / "current"), "version.txt");
  EXPECT_EQ(test::list_tree(dir_.path()), (std::vector<std::string>{
                                              "apps", "apps/quorvil", "apps/quorvil/.quorvil-bundle",
                                              "apps/quorvil/bin", "apps/quorvil/bin/Quorvia",
                                              "apps/quorvil/share", "apps/quorvil/share/current",
                                              "apps/quorvil/share/version.txt"}));
  EXPECT_EQ(mover_.calls, 0);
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
  fs::path odd_bundle = parent() / "my $HOME \"apps\" 100%" / "quorvil";
  test::make_installed_bundle(odd_bundle, "2.1.10");

  install_bundle(test::make_tar_gz(entries), odd_bundle, fs_, mover_);

  const std::string prefix = odd_bundle.string();
  std::string escaped;  // Exec's quoting: \ " ` $ escaped, then the value's backslashes doubled, % doubled
  for (char c : prefix) {
    if (c == '"' || c == '$') escaped += "\\\\";
    escaped += c == '%' ? std::string("%%") : std::string(1, c);
  }
  EXPECT_EQ(test::read_text(odd_bundle / "share/applications/com.quorvil.app.desktop"),
            "[Desktop Entry]\nType=Application\nName=Quorvil\nExec=\"" + escaped + "/bin/Quorvia\"\n"
            "Icon=" + prefix + "/share/icons/hicolor/256x256/apps/com.quorvil.app.png\n"
            "Actions=Quit;\n\n[Desktop Action Quit]\nName=Quit\nExec=/bin/true\n");
  EXPECT_FALSE(fs::exists(odd_bundle / "share/applications/com.quorvil.app.desktop.new"));
}

TEST_F(InstallTest, RefusesUnsafeArchivesWholeAndWritesNothing) {
  auto good = test::bundle_entries("quorvil", "2.1.11");
  auto with = [&](std::vector<ArchiveEntry> extra) {
    auto entries = good;
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
  };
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
      {"second top folder", with({{Kind::File, "other/escaped.txt", "x"}})},
      {"device-like entry", with({{Kind::Fifo, "quorvil/pipe", ""}})},
      {"no marker", {{Kind::Folder, "quorvil", ""}, {Kind::File, "quorvil/bin/Quorvia", "x", 0755}}},
      {"empty", {}},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    auto before = test::list_tree(parent());
    EXPECT_THROW(install_bundle(test::make_tar_gz(entries), bundle(), fs_, mover_), UpdaterError);
    expect_untouched(before);
    EXPECT_FALSE(fs::exists(dir_.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir_.path() / "escaped"));
    EXPECT_EQ(test::list_tree(dir_.path()).size(), before.size() + 1);
  }
}

TEST_F(InstallTest, RefusesDamagedArchives) {
  auto archive = test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11"));
  std::vector<std::uint8_t> truncated(archive.begin(), archive.begin() + static_cast<long>(archive.size() / 2));
  std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
  for (const auto& bytes : {truncated, garbage}) {
    auto before = test::list_tree(parent());
    EXPECT_THROW(install_bundle(bytes, bundle(), fs_, mover_), UpdaterError);
    expect_untouched(before);
  }
}

TEST_F(InstallTest, FailedSecondMoveRestoresTheOldBundle) {
  auto before = test::list_tree(parent());
  fs_.fail_rename = 2;
  EXPECT_THROW(install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_, mover_),
               UpdaterError);
  EXPECT_EQ(fs_.renames, 3);  // aside, (failed) in, back
  expect_untouched(before);
}

TEST_F(InstallTest, OtherFailureToMoveAsideKeepsTheBundle) {
  auto before = test::list_tree(parent());
  fs_.fail_rename = 1;
  EXPECT_THROW(install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_, mover_),
               UpdaterError);
  EXPECT_EQ(mover_.calls, 0);
  expect_untouched(before);
}

TEST_F(InstallTest, RefusedAdministratorPromptKeepsTheBundle) {
  auto archive = test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11"));
  for (bool folder_closed : {true, false}) {
    SCOPED_TRACE(folder_closed ? "folder not writable" : "move refused");
    fs_ = ScriptedFileSystem();
    fs_.writable = !folder_closed;
    if (!folder_closed) {
      fs_.fail_rename = 1;
      fs_.fail_with = std::errc::permission_denied;
    }
    auto before = test::list_tree(parent());
    try {
      install_bundle(archive, bundle(), fs_, mover_);
      ADD_FAILURE() << "install succeeded";
    } catch (const UpdaterError& error) {
      EXPECT_STREQ(error.what(), "Failed to move the new app into place");
    }
    expect_untouched(before);
  }
  EXPECT_EQ(mover_.calls, 2);
}

TEST_F(InstallTest, ApprovedAdministratorPromptInstalls) {
  fs_.writable = false;
  mover_.approve = true;
  install_bundle(test::make_tar_gz(test::bundle_entries("quorvil", "2.1.11")), bundle(), fs_, mover_);
  EXPECT_EQ(installed_version(), "2.1.11");
  for (const auto& made : fs_.made) EXPECT_FALSE(fs::exists(made)) << made;
}

// The real mover, with a stand-in for pkexec that runs its arguments as given.
TEST(PkexecMoverTest, PassesPathsLiterallyAndRestoresOnFailure) {
  test::TempDir dir;
  fs::path fake = dir.path() / "fake-pkexec";
  test::write_text(fake, "#!/bin/sh\nexec \"$@\"\n");
  fs::permissions(fake, fs::perms::owner_all);

  fs::path parent = dir.path() / "odd 'name' $(touch pwned) \"x\"";
  fs::path bundle = parent / "quorvil";
  fs::path incoming = parent / "new; rm -rf ~";
  test::make_installed_bundle(bundle, "2.1.10");
  test::make_installed_bundle(incoming, "2.1.11");

  auto args = PkexecMover::arguments(bundle, incoming, parent / "backup");
  EXPECT_EQ(args[0], "/bin/sh");
  EXPECT_EQ(args.at(4), bundle.string());
  EXPECT_EQ(args.at(5), incoming.string());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(args[i].find(parent.string()), std::string::npos);

  PkexecMover mover(fake.string());
  ASSERT_TRUE(mover.replace(bundle, incoming, parent / "backup"));
  EXPECT_EQ(test::read_text(bundle / "share" / "version.txt"), "2.1.11");
  EXPECT_FALSE(fs::exists(parent / "backup"));
  EXPECT_FALSE(fs::exists(incoming));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));

  // The second move fails (nothing to move in): the old bundle comes back.
  EXPECT_FALSE(mover.replace(bundle, parent / "missing", parent / "backup"));
  EXPECT_EQ(test::read_text(bundle / "share" / "version.txt"), "2.1.11");
  EXPECT_FALSE(fs::exists(parent / "backup"));

  // A refused prompt: pkexec ends with 126 and nothing moves.
  test::write_text(fake, "#!/bin/sh\nexit 126\n");
  test::make_installed_bundle(incoming, "2.1.12");
  EXPECT_FALSE(mover.replace(bundle, incoming, parent / "backup"));
  EXPECT_EQ(test::read_text(bundle / "share" / "version.txt"), "2.1.11");
  EXPECT_FALSE(PkexecMover(dir.path() / "no-such-program").replace(bundle, incoming, parent / "backup"));
}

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
  EXPECT_EQ(bundle_candidate("/opt/quorvil/bin/Quorvia"), fs::path("/opt/quorvil"));
  EXPECT_FALSE(bundle_candidate("/bin/Quorvia"));
}

}  // namespace
}  // namespace quorvil::updater
