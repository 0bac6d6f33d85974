#pragma once

// Checks minisign signatures (Ed25519 through libsodium).
//
// The public key and the signature both arrive as base64 of the complete
// minisign file text, the way the updater's configuration and release
// manifests carry them. Both signature algorithms are accepted: "Ed" signs the
// data itself, "ED" signs its BLAKE2b-512 hash. The trusted comment is covered
// by the global signature and checked too.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvil::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  // Reads base64 of a minisign public-key file. Throws UpdaterError.
  static MinisignPublicKey from_base64_file(std::string_view base64);
};

// Throws UpdaterError with the reason unless `signature_base64` (base64 of a
// minisign signature file) is a good signature of `data` by `key`. Returns the
// trusted comment.
std::string verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_base64,
                            const MinisignPublicKey& key);

}  // namespace quorvil::updater
