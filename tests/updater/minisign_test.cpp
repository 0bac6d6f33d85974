/*
 * Tests that minisign signatures and public keys made by the real minisign tool are accepted, and
 * that signatures from another key, changed data or changed lines, and malformed key files are
 * rejected with UpdaterError. The fixture makes one folder, two key pairs and a small archive file
 * once for the whole suite, and every test shares them. Helpers re-read the archive, sign it with
 * a chosen key and algorithm, and rewrite single lines of a signature file. The fixture's own
 * base64 decoder is used to take signature and key files apart.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"

namespace quorvil::updater {
namespace {

using test::SignatureAlgorithm;

class MinisignTest : public ::testing::Test {
 protected:
  // Built once before any test of the suite runs; the raw pointers are shared by all tests until
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    release_ = new test::KeyPair(test::make_key_pair(dir_->path(), "release"));
    other_ = new test::KeyPair(test::make_key_pair(dir_->path(), "other"));
    test::write_text(dir_->path() / "archive.tar.gz", "pretend this is an archive\n");
  }
  static void TearDownTestSuite() {
    // Deletes in the reverse order of creation, so the folder holding the key files is removed
    // last.
    delete other_;
    delete release_;
    delete dir_;
  }

  // Re-read on every call, so a test that changes its copy leaves other callers unaffected.
  static std::vector<std::uint8_t> data() { return test::read_bytes(dir_->path() / "archive.tar.gz"); }
  static MinisignPublicKey key(const test::KeyPair& pair) {
    return MinisignPublicKey::from_base64_file(pair.public_key_base64());
  }
  static std::string sign(const test::KeyPair& pair, SignatureAlgorithm algorithm) {
    // Each call writes the same archive.tar.gz.minisig path and returns the whole signature file
    // base64-encoded, with a fixed trusted comment that verify_minisign is expected to hand back.
    return test::sign_file(pair, dir_->path() / "archive.tar.gz", algorithm, "timestamp:1 file:archive.tar.gz");
  }
  // The signature file's text with `line` (0-based) replaced.
  static std::string with_line(const std::string& signature_base64, std::size_t line, const std::string& text) {
    auto raw = MinisignTestAccess::decode(signature_base64);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text that ends in a line feed becomes a line; anything after the last line feed is
    // dropped, and every line is written back with a line feed.
    for (std::size_t at; (at = raw.find('\n', start)) != std::string::npos; start = at + 1) {
      lines.push_back(raw.substr(start, at - start));
    }
    // at() throws std::out_of_range when `line` is past the last line, rather than adding one.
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
        // Characters outside the alphabet, such as '=' padding and line feeds, are skipped, and
        // bits left over at the end are discarded.
        if (at == std::string::npos) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(at);
        bits += 6;
        // Every 6 bits go into the buffer, and a byte is taken out once 8 or more are waiting, so
        // 4 characters give 3 bytes.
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
  // Legacy signatures are made with minisign's -l flag (see sign_file), and Hashed ones without
  // it.
  for (auto algorithm : {SignatureAlgorithm::Hashed, SignatureAlgorithm::Legacy}) {
    std::string signature = sign(*release_, algorithm);
    EXPECT_EQ(verify_minisign(data(), signature, key(*release_)), "timestamp:1 file:archive.tar.gz");
  }
}

TEST_F(MinisignTest, RejectsWrongKeyTamperingAndGarbage) {
  for (auto algorithm : {SignatureAlgorithm::Hashed, SignatureAlgorithm::Legacy}) {
    std::string good = sign(*release_, algorithm);

    // Made with a key other than the trusted one.
    EXPECT_THROW(verify_minisign(data(), sign(*other_, algorithm), key(*release_)), UpdaterError);

    auto tampered = data();
    // Flipping the lowest bit of the last byte is enough to break the signature.
    tampered.back() ^= 1;
    EXPECT_THROW(verify_minisign(tampered, good, key(*release_)), UpdaterError);

    EXPECT_THROW(verify_minisign(data(), with_line(good, 2, "trusted comment: timestamp:2 file:evil"), key(*release_)),
                 UpdaterError);
    EXPECT_THROW(verify_minisign(data(), with_line(good, 1, "RWQ!!!notbase64"), key(*release_)), UpdaterError);
    // Valid base64 that is far too short to hold a signature.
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
  // Bytes 2 to 9 of a decoded public key line and of a decoded signature line are the 8-byte key
  // id, after the 2-byte algorithm tag.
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
    // Prepending each byte's two hex digits puts the last byte first in the string.
    id_hex = buffer + id_hex;  // minisign prints the id little-endian
  }
  // minisign prints the id as a number, leading zeros left out (one key in 16).
  std::string printed_id = id_hex.substr(std::min(id_hex.find_first_not_of('0'), id_hex.size() - 1));
  EXPECT_NE(test::read_text(release_->public_key).find("minisign public key " + printed_id + "\n"), std::string::npos);

  for (const std::string& bad : {std::string(""), std::string("bm90IGEga2V5"), test::base64("untrusted comment: x\nRWQ=\n"),
                                 std::string("%%%")}) {
    EXPECT_THROW(MinisignPublicKey::from_base64_file(bad), UpdaterError) << bad;
  }

  // Both ways of writing the comment are read; one naming another key is not.
  std::string file = test::read_text(release_->public_key);
  std::string key_line = file.substr(file.find('\n') + 1);
  for (const std::string& comment : {"untrusted comment: minisign public key " + id_hex,
                                     "untrusted comment: minisign public key: " + id_hex}) {
    EXPECT_EQ(MinisignPublicKey::from_base64_file(test::base64(comment + "\n" + key_line)).key, good.key) << comment;
  }
  std::string other_id = id_hex;
  // Changes the first hex digit to a different one, so the comment names an id that is not the
  // key's own.
  other_id[0] = other_id[0] == 'A' ? 'B' : 'A';
  EXPECT_THROW(MinisignPublicKey::from_base64_file(test::base64("untrusted comment: minisign public key: " + other_id +
                                                                "\n" + key_line)),
               UpdaterError);
}

// The release key the app is built with: 152 base64 characters of a 114-byte
// file, two lines of 56 characters each ending in a line feed, whose comment
// names the key's own id.
TEST_F(MinisignTest, ConfiguredReleaseKeyHasTheDocumentedShape) {
  Json config = Json::parse(test::read_text(QUORVIL_CONFIG_FILE));
  std::string pubkey = config["plugins"]["updater"]["pubkey"];
  EXPECT_EQ(pubkey.size(), 152u);
  std::string text = MinisignTestAccess::decode(pubkey);
  // 152 characters hold 38 groups of 4 with no padding, so 38 × 3 = 114 bytes.
  ASSERT_EQ(text.size(), 114u);
  // 40 characters of comment prefix plus 16 hex digits of id put the first line feed at 56. The
  // key line's 56 characters encode 42 bytes: 2 for the algorithm, 8 for the id and 32 for the
  // key. That puts the last line feed at 57 + 56 = 113.
  EXPECT_EQ(text.find('\n'), 56u);
  EXPECT_EQ(text.rfind('\n'), 113u);
  EXPECT_TRUE(text.starts_with("untrusted comment: minisign public key: "));
  EXPECT_NO_THROW(MinisignPublicKey::from_base64_file(pubkey));
}

}  // namespace
}  // namespace quorvil::updater
