/*
 * Binds a signed update archive to the release the manifest offered. The archive's minisign
 * signature is checked first, and its trusted comment must then name a version and a platform.
 * Both must equal what the updater expects, and the offered version must also be newer than the
 * running one.
 */
#include "updater/release_proof.hpp"

#include <optional>

#include "updater/manifest.hpp"
#include "updater/minisign.hpp"

namespace quorvil::updater {

// Splits on spaces and tabs. The first word must be the tag, and later words beginning "version="
// or "platform=" fill those fields while other words are ignored. Example: the tag followed by
// "version=1.4.0 platform=linux-x86_64" gives 1.4.0 and "linux-x86_64".
SignedRelease read_trusted_comment(std::string_view comment) {
  std::optional<std::string> version, platform;
  bool tagged = false;
  std::size_t at = 0;
  while (at < comment.size()) {
    std::size_t end = comment.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = comment.size();
    std::string_view word = comment.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!tagged) {
      // A comment that does not start with the tag stops the scan and then fails as untagged.
      if (word != kTrustedCommentTag) break;
      tagged = true;
      continue;
    }
    auto take = [&](std::string_view key, std::optional<std::string>& into) {
      if (!word.starts_with(key)) return;
      // A second occurrence is refused, so two conflicting values cannot both appear in a signed
      // comment.
      if (into) throw UpdaterError("the update's signature names its " + std::string(key.substr(0, key.size() - 1)) + " twice");
      into = std::string(word.substr(key.size()));
    };
    take("version=", version);
    take("platform=", platform);
  }
  if (!tagged || !version || !platform) {
    throw UpdaterError(
        "the update's signature does not name the release's version and platform (it was made by an older "
        "release tool); it is refused");
  }
  auto parsed = Version::parse(*version);
  if (!parsed) throw UpdaterError("the update's signature names the version \"" + *version + "\", which is not one");
  return SignedRelease{*parsed, *platform};
}

void verify_release(std::span<const std::uint8_t> archive, std::string_view signature_base64,
                    std::string_view pubkey_base64, const Version& offered, const Version& current,
                    std::string_view platform_key) {
  // The key is parsed on each call, so a malformed configured key fails here before any archive
  // check.
  auto key = MinisignPublicKey::from_base64_file(pubkey_base64);
  SignedRelease signed_release = read_trusted_comment(verify_minisign(archive, signature_base64, key));
  // Compared only after the signature held, so the version and platform read here are covered by
  // the global signature.
  if (signed_release.version != offered) {
    throw UpdaterError("the update archive is signed as version " + signed_release.version.to_string() +
                       ", but the release manifest offers it as " + offered.to_string());
  }
  if (signed_release.platform != platform_key) {
    throw UpdaterError("the update archive is signed for " + signed_release.platform + ", not for " +
                       std::string(platform_key));
  }
  // The offered version must be strictly greater than the running one here, whatever choose_update
  // was allowed to offer.
  if (!(offered > current)) {
    throw UpdaterError("version " + offered.to_string() + " is not newer than the running " + current.to_string() +
                       "; it is not installed");
  }
}

}  // namespace quorvil::updater
