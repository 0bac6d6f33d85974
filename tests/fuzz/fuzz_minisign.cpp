// minisign public keys and signatures as the configuration and release
// manifests carry them (base64 of the file text). The input is the file text;
// the first byte chooses what it is read as. Nothing but a good signature by
// the fixed key over the fixed message may verify.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "updater/manifest.hpp"
#include "updater/minisign.hpp"

namespace {

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = std::uint8_t(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// A throwaway key made for this target (its secret half was discarded) and
// the message the seed signatures sign.
constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key C03E17762818740\n"
    "RWRAh4Fid+EDDPlrmILd5Jum84of7izgygFNseHommiRZlLfgYV2CKAG\n";
constexpr std::string_view kMessage = "Quorvil update archive\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvil::updater;
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] & 1) {
      MinisignPublicKey::from_base64_file(base64(text));
      MinisignPublicKey::from_base64_file(text);  // also when it is not base64 at all
      return 0;
    }
    static const MinisignPublicKey key = MinisignPublicKey::from_base64_file(base64(kPublicKeyFile));
    std::span<const std::uint8_t> message(reinterpret_cast<const std::uint8_t*>(kMessage.data()), kMessage.size());
    verify_minisign(message, base64(text), key);
    // A signature that verifies must keep verifying only for this message.
    std::span<const std::uint8_t> other(reinterpret_cast<const std::uint8_t*>(kMessage.data()), kMessage.size() - 1);
    bool forged = true;
    try {
      verify_minisign(other, base64(text), key);
    } catch (const UpdaterError&) {
      forged = false;
    }
    if (forged) std::abort();
  } catch (const UpdaterError&) {
  }
  return 0;
}
