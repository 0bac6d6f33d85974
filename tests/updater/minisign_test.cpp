#include <gtest/gtest.h>

#include "test_support.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"

namespace quorvil::updater {
namespace {

using test::SignatureAlgorithm;

class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    release_ = new test::KeyPair(test::make_key_pair(dir_->path(), "release"));
    other_ = new test::KeyPair(test::make_key_pair(dir_->path(), "other"));
    test::write_text(dir_->path() / "archive.tar.gz", "pretend this is an archive\n");
  }
  static void TearDownTestSuite() {
    delete other_;
    delete release_;
    delete dir_;
  }

  static std::vector<std::uint8_t> data() { return test::read_bytes(dir_->path() / "archive.tar.gz"); }
  static MinisignPublicKey key(const test::KeyPair& pair) {
    return MinisignPublicKey::from_base64_file(pair.public_key_base64());
  }
  static std::string sign(const test::KeyPair& pair, SignatureAlgorithm algorithm) {
    return test::sign_file(pair, dir_->path() / "archive.tar.gz", algorithm, "timestamp:1 file:archive.tar.gz");
  }
  // The signature file's text with `line` (0-based) replaced.
  static std::string with_line(const std::string& signature_base64, std::size_t line, const std::string& text) {
    auto raw = MinisignTestAccess::decode(signature_base64);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = raw.find('\n', start)) != std::string::npos; start = at + 1) {
      lines.push_back(raw.substr(start, at - start));
    }
    lines.at(line) = text;
    std::string joined;
    for (const auto& l : lines) joined += l + "\n";
    return test::base64(joined);
  }

  struct MinisignTestAccess {
    static std::string decode(const std::string& b64) {
      // Decodes with the test's own small decoder so the code under test is not used to check itself.
      static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::string out;
      unsigned buffer = 0;
      int bits = 0;
      for (char c : b64) {
        auto at = alphabet.find(c);
        if (at == std::string::npos) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
          bits -= 8;
          out += static_cast<char>((buffer >> bits) & 0xff);
        }
      }
      return out;
    }
  };

  static test::TempDir* dir_;
  static test::KeyPair* release_;
  static test::KeyPair* other_;
};

test::TempDir* MinisignTest::dir_ = nullptr;
test::KeyPair* MinisignTest::release_ = nullptr;
test::KeyPair* MinisignTest::other_ = nullptr;

TEST_F(MinisignTest, AcceptsBothAlgorithmsFromTheRealTool) {
  for (auto algorithm : {SignatureAlgorithm::Hashed, SignatureAlgorithm::Legacy}) {
    std::string signature = sign(*release_, algorithm);
    EXPECT_EQ(verify_minisign(data(), signature, key(*release_)), "timestamp:1 file:archive.tar.gz");
  }
}

TEST_F(MinisignTest, RejectsWrongKeyTamperingAndGarbage) {
  for (auto algorithm : {SignatureAlgorithm::Hashed, SignatureAlgorithm::Legacy}) {
    std::string good = sign(*release_, algorithm);

    EXPECT_THROW(verify_minisign(data(), sign(*other_, algorithm), key(*release_)), UpdaterError);

    auto tampered = data();
    tampered.back() ^= 1;
    EXPECT_THROW(verify_minisign(tampered, good, key(*release_)), UpdaterError);

    EXPECT_THROW(verify_minisign(data(), with_line(good, 2, "trusted comment: timestamp:2 file:evil"), key(*release_)),
                 UpdaterError);
    EXPECT_THROW(verify_minisign(data(), with_line(good, 1, "RWQ!!!notbase64"), key(*release_)), UpdaterError);
    EXPECT_THROW(verify_minisign(data(), with_line(good, 1, "RWQ="), key(*release_)), UpdaterError);
  }
  EXPECT_THROW(verify_minisign(data(), "%%% not base64 %%%", key(*release_)), UpdaterError);
  EXPECT_THROW(verify_minisign(data(), test::base64("just some text\n"), key(*release_)), UpdaterError);
  EXPECT_THROW(verify_minisign(data(), "", key(*release_)), UpdaterError);
}

TEST_F(MinisignTest, RejectsSignatureWithSameKeyIdButOtherKey) {
  // A signature whose key id was rewritten to the trusted key's id still fails on the key itself.
  std::string foreign = sign(*other_, SignatureAlgorithm::Hashed);
  std::string raw = MinisignTestAccess::decode(foreign);
  std::string trusted_key_line = MinisignTestAccess::decode(release_->public_key_base64());
  std::string key_bytes = MinisignTestAccess::decode(trusted_key_line.substr(trusted_key_line.find('\n') + 1));
  std::string sig_line = raw.substr(raw.find('\n') + 1);
  sig_line = sig_line.substr(0, sig_line.find('\n'));
  std::string sig_bytes = MinisignTestAccess::decode(sig_line);
  sig_bytes.replace(2, 8, key_bytes.substr(2, 8));
  EXPECT_THROW(verify_minisign(data(), with_line(foreign, 1, test::base64(sig_bytes)), key(*release_)), UpdaterError);
}

TEST_F(MinisignTest, ReadsPublicKeysStrictly) {
  auto good = key(*release_);
  std::string id_hex;
  for (auto byte : good.key_id) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    id_hex = buffer + id_hex;  // minisign prints the id little-endian
  }
  EXPECT_NE(test::read_text(release_->public_key).find(id_hex), std::string::npos);

  for (const std::string& bad : {std::string(""), std::string("bm90IGEga2V5"), test::base64("untrusted comment: x\nRWQ=\n"),
                                 std::string("%%%")}) {
    EXPECT_THROW(MinisignPublicKey::from_base64_file(bad), UpdaterError) << bad;
  }
}

}  // namespace
}  // namespace quorvil::updater
