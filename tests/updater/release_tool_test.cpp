// tools/release/make-release: its manifest, archive and signature are what the
// updater accepts and installs.

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "updater/bundle.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/release_proof.hpp"

namespace quorvil::updater {
namespace {

namespace fs = std::filesystem;

// Throws on any call, so the install below has to succeed without asking for administrator rights.
class NoInstaller : public PrivilegedInstaller {
 public:
  void install(const fs::path&, std::span<const std::uint8_t>, const ReleaseProof&, std::stop_token) override {
    throw UpdaterError("no administrator here");
  }
};

TEST(ReleaseToolTest, PublishesWhatTheUpdaterInstalls) {
  test::TempDir dir;
  auto key = test::make_key_pair(dir.path(), "release");
  // The program packed answers --version as Quorvia does.
  auto program_says = [&](const std::string& version) {
    test::write_text(dir.path() / "Quorvia", "#!/bin/sh\necho Quorvil " + version + "\n");
    fs::permissions(dir.path() / "Quorvia", fs::perms::owner_all);
  };
  program_says("2.1.11");
  fs::path out = dir.path() / "out";

  // Every call writes into the same out folder, so later runs see the latest.json and archives of
  // earlier ones.
  auto release = [&](const std::string& platform, const std::string& version = "2.1.11") {
    return test::run({QUORVIL_RELEASE_TOOL, "--base-url", "https://releases.example.org/stable/", "--secret-key",
                      key.secret_key.string(), "--out", out.string(), "--build-dir", QUORVIL_BUILD_DIR, "--binary",
                      (dir.path() / "Quorvia").string(), "--version", version, "--notes", "Faster reminders",
                      "--platform", platform});
  };
  ASSERT_EQ(release("linux-x86_64"), 0);
  // The second platform is added beside the first in the same latest.json.
  ASSERT_EQ(release("darwin-aarch64"), 0);

  Json raw = Json::parse(test::read_text(out / "latest.json"));
  auto manifest = ReleaseManifest::parse(raw);
  EXPECT_EQ(manifest.notes, "Faster reminders");
  EXPECT_TRUE(manifest.platforms.contains("darwin-aarch64"));
  // Offered from an installed 2.1.10 on linux-x86_64; the download URL is the base URL joined with
  // the archive name the tool chose.
  auto update = choose_update(manifest, raw, *Version::parse("2.1.10"), "linux-x86_64", false);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->download_url, "https://releases.example.org/stable/Quorvil_2.1.11_linux-x86_64.tar.gz");

  auto archive = test::read_bytes(out / "Quorvil_2.1.11_linux-x86_64.tar.gz");
  // The trusted comment the tool signs names the version, platform and archive file name.
  auto comment = verify_minisign(archive, update->signature, MinisignPublicKey::from_base64_file(key.public_key_base64()));
  EXPECT_EQ(comment, "quorvil-release version=2.1.11 platform=linux-x86_64 file=Quorvil_2.1.11_linux-x86_64.tar.gz");
  // The same signature must also pass verify_release for an offer of 2.1.11 over 2.1.10 on this
  // platform.
  EXPECT_NO_THROW(verify_release(archive, update->signature, key.public_key_base64(), *Version::parse("2.1.11"),
                                 *Version::parse("2.1.10"), "linux-x86_64"));

  fs::path bundle = dir.path() / "apps" / "quorvil";
  test::make_installed_bundle(bundle, "2.1.10");
  InstallFileSystem file_system;
  NoInstaller installer;
  // The bundle folder belongs to the test user, so the install goes through the given file system
  // and never reaches NoInstaller.
  install_bundle(archive, bundle, file_system, installer, ReleaseProof{update->signature, "2.1.11"});
  EXPECT_EQ(test::read_text(bundle / "bin" / "Quorvia"), "#!/bin/sh\necho Quorvil 2.1.11\n");
  EXPECT_EQ(test::read_text(bundle / kBundleMarkerName), std::string(kBundleMarkerContent));
  EXPECT_TRUE(find_bundle(bundle / "bin" / "Quorvia").bundle);

  // A newer release names only its own archives: the 2.1.11 entries, whose
  // signatures name 2.1.11, do not stay beside it.
  // Announced as a version the program is not, it would be offered again after every install.
  EXPECT_NE(release("linux-x86_64", "2.1.12"), 0);
  // The refused run left latest.json as it was and wrote no 2.1.12 archive.
  EXPECT_EQ(Json::parse(test::read_text(out / "latest.json"))["version"], "2.1.11");
  EXPECT_FALSE(fs::exists(out / "Quorvil_2.1.12_linux-x86_64.tar.gz"));
  program_says("2.1.12");
  ASSERT_EQ(release("linux-x86_64", "2.1.12"), 0);
  Json next = Json::parse(test::read_text(out / "latest.json"));
  EXPECT_EQ(next["version"], "2.1.12");
  // Only the new release's platform is listed, so the darwin-aarch64 entry for 2.1.11 has been
  // dropped.
  EXPECT_EQ(next["platforms"].size(), 1u);
  EXPECT_TRUE(next["platforms"].contains("linux-x86_64"));

  // A non-https base URL given with only these options must make the tool exit non-zero.
  EXPECT_NE(test::run({QUORVIL_RELEASE_TOOL, "--base-url", "ftp://example.org", "--secret-key",
                       key.secret_key.string(), "--out", out.string()}),
            0);
}

}  // namespace
}  // namespace quorvil::updater
