/*
 * Verifies minisign signatures with libsodium's Ed25519. Both the public key and the signature
 * arrive as base64 of a whole minisign file, which decode_file_lines decodes and splits into
 * lines. from_base64_file pulls the key id and key out of the key file and checks the id named in
 * its comment. verify_minisign checks the data signature, either over the data or over its BLAKE2b
 * hash, and then the global signature over the trusted comment. It returns that comment only when
 * both signatures hold. Every function calls ensure_sodium before any libsodium use.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "updater/manifest.hpp"

namespace quorvil::updater {

namespace {

// The untrusted prefix carries no trailing space; the trusted prefix does, and that space is
// stripped with it from the returned comment.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init may be called repeatedly; it returns a negative value only on failure.
void ensure_sodium() {
  if (sodium_init() < 0) throw UpdaterError("the signature library could not be initialised");
}

// Allocates a bound of the decoded size, then shrinks to the real length. Nothing may be skipped
// and the whole input must be consumed, so inner whitespace or trailing junk gives nullopt.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The text of a base64-encoded minisign file, split into lines without their
// line ends. The file must be UTF-8 text without NUL bytes.
std::vector<std::string> decode_file_lines(std::string_view base64, const char* what) {
  std::string_view trimmed = base64;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
  // Only outer whitespace is trimmed; a line break inside the base64 still fails decoding.
  auto bytes = decode_base64(trimmed);
  if (!bytes) throw UpdaterError(std::string(what) + " is not valid base64");
  std::string text(bytes->begin(), bytes->end());
  if (text.find('\0') != std::string::npos) throw UpdaterError(std::string(what) + " is not text");

  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end adds no empty last line: "a\nb\n" gives {"a", "b"}, and "a\r\nb" also gives
  // {"a", "b"}.
  while (start < text.size()) {
    auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

MinisignPublicKey MinisignPublicKey::from_base64_file(std::string_view base64) {
  ensure_sodium();
  auto lines = decode_file_lines(base64, "the updater's public key");
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    throw UpdaterError("the updater's public key is not a minisign public-key file");
  }
  auto raw = decode_base64(lines[1]);
  // 42 bytes are the algorithm tag (2), the key id (8) and the Ed25519 key (32).
  if (!raw || raw->size() != 42) throw UpdaterError("the updater's public key line is malformed");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') throw UpdaterError("the updater's public key is not an Ed25519 key");

  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());

  // The comment ends in the key id as 16 hexadecimal digits, written by
  // `minisign -G` as "minisign public key XXXX" and by other signers as
  // "minisign public key: XXXX" (one byte longer). When it names an id it
  // must be this key's: a comment and key pasted from two files are refused.
  const std::string& comment = lines[0];
  if (comment.size() >= 16) {
    std::string named = comment.substr(comment.size() - 16);
    bool hex = std::all_of(named.begin(), named.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    // The 16 hex digits must be the whole comment or follow a space, so a longer hex run is not
    // mistaken for an id.
    bool separated = comment.size() == 16 || comment[comment.size() - 17] == ' ';
    if (hex && separated) {
      char own[17];
      // The id is printed from its last byte to its first: bytes 01 02 … 08 print as
      // "0807060504030201", in upper case.
      for (int i = 0; i < 8; ++i) std::snprintf(own + 2 * i, 3, "%02X", key.key_id[7 - i]);
      // The comment's digits are upper-cased before comparing, so the named id matches regardless
      // of case.
      if (!std::equal(named.begin(), named.end(), own, [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
          })) {
        throw UpdaterError("the updater's public key names key id " + named + " in its comment but holds another key");
      }
    }
  }
  return key;
}

std::string verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_base64,
                            const MinisignPublicKey& key) {
  ensure_sodium();
  auto lines = decode_file_lines(signature_base64, "the update's signature");
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    throw UpdaterError("the update's signature is not a minisign signature file");
  }
  auto signature = decode_base64(lines[1]);
  // 74 bytes are the algorithm tag (2), the key id (8) and the 64-byte signature.
  if (!signature || signature->size() != 74) throw UpdaterError("the update's signature line is malformed");
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) {
    throw UpdaterError("the update's trusted comment signature is malformed");
  }

  bool prehashed;
  if ((*signature)[0] == 'E' && (*signature)[1] == 'd') {
    prehashed = false;
  } else if ((*signature)[0] == 'E' && (*signature)[1] == 'D') {
    prehashed = true;
  } else {
    throw UpdaterError("the update's signature uses an unknown algorithm");
  }
  // The key ids are compared before any cryptography, so a signature by another key gets its own
  // message.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
    throw UpdaterError("the update was signed with a different key than the one this app trusts");
  }

  const std::uint8_t* sig = signature->data() + 10;
  int verified;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64, giving the unkeyed BLAKE2b-512 digest that "ED"
    // signatures cover.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data());
  }
  if (verified != 0) throw UpdaterError("the update's signature does not match its contents");

  std::string trusted_comment = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes followed by the trusted comment text, which
  // binds the comment to this data signature.
  std::vector<std::uint8_t> global_message(sig, sig + crypto_sign_BYTES);
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global->data(), global_message.data(), global_message.size(), key.key.data()) != 0) {
    throw UpdaterError("the update's trusted comment signature does not match");
  }
  return trusted_comment;
}

}  // namespace quorvil::updater
