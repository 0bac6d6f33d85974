// The install into a folder only root may change, end to end: an ordinary
// user's process (install_driver, run as "nobody") hands the archive to the
// bundle's own helper through a stand-in for pkexec, and the helper checks
// everything again as root before it swaps the bundle.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "test_support.hpp"
#include "updater/bundle.hpp"
#include "updater/manifest.hpp"

namespace quorvil::updater {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;

constexpr uid_t kNobody = 65534;

std::string comment_for(const std::string& version) {
  return "quorvil-release version=" + version + " platform=" + build_target().platform_key + " file=update.tar.gz";
}

class PrivilegedInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a root-owned install and a set-user-ID stand-in";
    fs::permissions(dir_.path(), static_cast<fs::perms>(0755));
    key_ = test::make_key_pair(dir_.path(), "release");
    test::make_installed_bundle(bundle(), "2.1.10");
    fs::create_directories(bundle() / "libexec");
    fs::copy_file(QUORVIL_TEST_HELPER, bundle() / kBundleUpdateHelper);
    fs::copy_file(QUORVIL_FAKE_PKEXEC, pkexec());
    ASSERT_EQ(::chmod(pkexec().c_str(), 04755), 0);
    // A system-wide install: root's folders, which others may read but not change.
    for (const auto& folder : {apps(), bundle(), bundle() / "bin", bundle() / "share", bundle() / "libexec"}) {
      fs::permissions(folder, static_cast<fs::perms>(0755));
    }
    ASSERT_NO_THROW(require_root_controlled(bundle() / kBundleUpdateHelper));
  }

  fs::path apps() const { return dir_.path() / "apps"; }
  fs::path bundle() const { return apps() / "quorvil"; }
  fs::path pkexec() const { return dir_.path() / "pkexec"; }
  fs::path log() const { return dir_.path() / "pkexec.log"; }
  std::string installed_version() const { return test::read_text(bundle() / "share" / "quorvil" / "version.txt"); }

  // Writes the archive of `version` and its signature naming `signed_as`.
  void publish(const std::string& version, const std::string& signed_as) {
    auto archive = test::make_tar_gz(test::bundle_entries("quorvil", version));
    test::write_text(dir_.path() / "update.tar.gz", std::string(archive.begin(), archive.end()));
    test::write_text(dir_.path() / "signature",
                     test::sign_file(key_, dir_.path() / "update.tar.gz", test::SignatureAlgorithm::Hashed,
                                     comment_for(signed_as)));
    fs::permissions(dir_.path() / "update.tar.gz", static_cast<fs::perms>(0644));
    fs::permissions(dir_.path() / "signature", static_cast<fs::perms>(0644));
  }

  // Runs the app's side as "nobody"; answers its exit status.
  int install_as_user(const std::string& offered_version, std::vector<std::string> extra_env = {}) {
    std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                                     "QUORVIL_TEST_UPDATE_PUBKEY=" + key_.public_key_base64(),
                                     "FAKE_PKEXEC_LOG=" + log().string()};
    argv.insert(argv.end(), extra_env.begin(), extra_env.end());
    argv.insert(argv.end(), {QUORVIL_INSTALL_DRIVER, bundle().string(), (dir_.path() / "update.tar.gz").string(),
                             (dir_.path() / "signature").string(), offered_version, pkexec().string()});
    return test::run(argv);
  }

  test::TempDir dir_;
  test::KeyPair key_;
};

TEST_F(PrivilegedInstallTest, UserProcessInstallsThroughTheRootHelper) {
  publish("2.1.11", "2.1.11");
  ASSERT_EQ(install_as_user("2.1.11"), 0);

  EXPECT_EQ(installed_version(), "2.1.11");
  EXPECT_EQ(test::read_text(log()), "caller uid 65534\n");
  // Root made and owns the whole new tree; nobody else may write in it.
  for (const auto& entry : fs::recursive_directory_iterator(bundle())) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << entry.path();
    if (!S_ISLNK(info.st_mode)) {
      EXPECT_EQ(info.st_mode & 022, 0u) << entry.path();
    }
  }
  struct stat top {};
  ASSERT_EQ(::stat(bundle().c_str(), &top), 0);
  EXPECT_EQ(top.st_uid, 0u);
  EXPECT_EQ(top.st_mode & 07777, 0755u);
  // Staged beside the bundle and cleaned up; nothing left over.
  EXPECT_EQ(test::list_tree(apps()).front(), "quorvil");
  for (const auto& entry : fs::directory_iterator(apps())) EXPECT_EQ(entry.path().filename(), "quorvil");
}

TEST_F(PrivilegedInstallTest, HelperRefusesWhatItCannotVerifyAndKeepsTheBundle) {
  struct Case {
    const char* name;
    std::string archive_version, signed_as, offered;
    std::function<void(const fs::path&)> tamper;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"archive changed after signing", "2.1.11", "2.1.11", "2.1.11",
       [](const fs::path& file) { std::ofstream(file, std::ios::app) << "x"; }, {}},
      {"offered as another version than signed", "2.1.11", "2.1.11", "2.1.12", nullptr, {}},
      {"older release, genuinely signed", "2.1.9", "2.1.9", "2.1.9", nullptr, {}},
      {"administrator prompt dismissed", "2.1.11", "2.1.11", "2.1.11", nullptr, {"FAKE_PKEXEC_REFUSE=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.archive_version, c.signed_as);
    if (c.tamper) c.tamper(dir_.path() / "update.tar.gz");
    auto before = test::list_tree(apps());
    EXPECT_NE(install_as_user(c.offered, c.env), 0);
    EXPECT_EQ(installed_version(), "2.1.10");
    EXPECT_EQ(test::list_tree(apps()), before);
  }
}

TEST_F(PrivilegedInstallTest, HelperTheUserCouldChangeIsNeverRun) {
  publish("2.1.11", "2.1.11");
  ASSERT_EQ(::chown((bundle() / kBundleUpdateHelper).c_str(), kNobody, kNobody), 0);
  EXPECT_NE(install_as_user("2.1.11"), 0);
  EXPECT_FALSE(fs::exists(log()));  // the prompt never came up
  EXPECT_EQ(installed_version(), "2.1.10");

  ASSERT_EQ(::chown((bundle() / kBundleUpdateHelper).c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(bundle().c_str(), 0777), 0);  // a folder on the way others may write
  EXPECT_THROW(require_root_controlled(bundle() / kBundleUpdateHelper), UpdaterError);
}

TEST_F(PrivilegedInstallTest, StopEndsAnOpenPrompt) {
  publish("2.1.11", "2.1.11");
  // A prompt nobody answers.
  fs::path prompt = dir_.path() / "prompt";
  test::write_text(prompt, "#!/bin/sh\necho $$ > \"" + (dir_.path() / "prompt.pid").string() + "\"\nexec sleep 600\n");
  fs::permissions(prompt, static_cast<fs::perms>(0755));
  auto archive = test::read_bytes(dir_.path() / "update.tar.gz");

  std::stop_source stop;
  auto outcome = std::async(std::launch::async, [&] {
    PkexecInstaller installer(prompt.string());
    try {
      installer.install(bundle(), archive, ReleaseProof{"c2ln", "2.1.11"}, stop.get_token());
      return std::string("installed");
    } catch (const TransferStopped&) {
      return std::string("stopped");
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  });
  // Waiting for the prompt to come up is set-up, not a timing check.
  for (int i = 0; i < 1000 && !fs::exists(dir_.path() / "prompt.pid"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_t pid = std::stoi(test::read_text(dir_.path() / "prompt.pid"));
  stop.request_stop();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), "stopped");
  EXPECT_EQ(::kill(pid, 0), -1);  // ended and reaped
  EXPECT_EQ(installed_version(), "2.1.10");
}

}  // namespace
}  // namespace quorvil::updater
