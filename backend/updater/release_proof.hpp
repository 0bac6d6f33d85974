#pragma once

// What makes a downloaded archive installable: a good minisign signature by
// the release key whose trusted comment (covered by the signature) names the
// release's version and platform, matching what the manifest offered, and a
// version newer than the one running. The manifest itself is not signed; the
// trusted comment is what ties an archive to a version, so an old, genuinely
// signed release cannot be passed off as a new one.
//
// The release tool writes the trusted comment as
//   quorvil-release version=2.1.11 platform=linux-x86_64 file=Quorvil_2.1.11_linux-x86_64.tar.gz
// Signatures from older release tools, whose comment names no version and
// platform this way, are refused.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "updater/version.hpp"

namespace quorvil::updater {

inline constexpr std::string_view kTrustedCommentTag = "quorvil-release";

struct SignedRelease {
  Version version;
  std::string platform;
};

// Reads a trusted comment in the form above. Throws UpdaterError.
SignedRelease read_trusted_comment(std::string_view comment);

// Throws UpdaterError unless `archive` is signed by `pubkey_base64` with a
// trusted comment naming `offered` and `platform_key`, and `offered` is newer
// than `current`.
void verify_release(std::span<const std::uint8_t> archive, std::string_view signature_base64,
                    std::string_view pubkey_base64, const Version& offered, const Version& current,
                    std::string_view platform_key);

}  // namespace quorvil::updater
