// tools/release/make-release: its manifest, archive and signature are what the
// updater accepts and installs.

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "updater/bundle.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"

namespace quorvil::updater {
namespace {

namespace fs = std::filesystem;

class NoMover : public PrivilegedMover {
 public:
  bool replace(const fs::path&, const fs::path&, const fs::path&) override { return false; }
};

TEST(ReleaseToolTest, PublishesWhatTheUpdaterInstalls) {
  test::TempDir dir;
  auto key = test::make_key_pair(dir.path(), "release");
  test::write_text(dir.path() / "Quorvia", "#!/bin/sh\necho 2.1.11\n");
  fs::permissions(dir.path() / "Quorvia", fs::perms::owner_all);
  fs::path out = dir.path() / "out";

  auto release = [&](const std::string& platform) {
    return test::run({QUORVIL_RELEASE_TOOL, "--base-url", "https://releases.example.org/stable/", "--secret-key",
                      key.secret_key.string(), "--out", out.string(), "--build-dir", QUORVIL_BUILD_DIR, "--binary",
                      (dir.path() / "Quorvia").string(), "--version", "2.1.11", "--notes", "Faster reminders",
                      "--platform", platform});
  };
  ASSERT_EQ(release("linux-x86_64"), 0);
  ASSERT_EQ(release("darwin-aarch64"), 0);

  Json raw = Json::parse(test::read_text(out / "latest.json"));
  auto manifest = ReleaseManifest::parse(raw);
  EXPECT_EQ(manifest.notes, "Faster reminders");
  EXPECT_TRUE(manifest.platforms.contains("darwin-aarch64"));
  auto update = choose_update(manifest, raw, *Version::parse("2.1.10"), "linux-x86_64", false);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->download_url, "https://releases.example.org/stable/Quorvil_2.1.11_linux-x86_64.tar.gz");

  auto archive = test::read_bytes(out / "Quorvil_2.1.11_linux-x86_64.tar.gz");
  verify_minisign(archive, update->signature, MinisignPublicKey::from_base64_file(key.public_key_base64()));

  fs::path bundle = dir.path() / "apps" / "quorvil";
  test::make_installed_bundle(bundle, "2.1.10");
  InstallFileSystem file_system;
  NoMover mover;
  install_bundle(archive, bundle, file_system, mover);
  EXPECT_EQ(test::read_text(bundle / "bin" / "Quorvia"), "#!/bin/sh\necho 2.1.11\n");
  EXPECT_EQ(test::read_text(bundle / kBundleMarkerName), std::string(kBundleMarkerContent));
  EXPECT_TRUE(find_bundle(bundle / "bin" / "Quorvia").bundle);

  EXPECT_NE(test::run({QUORVIL_RELEASE_TOOL, "--base-url", "ftp://example.org", "--secret-key",
                       key.secret_key.string(), "--out", out.string()}),
            0);
}

}  // namespace
}  // namespace quorvil::updater
