#pragma once

// The release manifest an update endpoint serves, and the choice of the update
// it offers to this build.
//
// Reading checks the manifest's shape (version, optional RFC 3339 "pub_date",
// "platforms" or a top-level "url"/"signature"); choosing compares versions
// and picks this build's platform entry. Neither touches the network.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "updater/version.hpp"

namespace quorvil::updater {

// Every failure of the updater carries one of these, with a readable text.
class UpdaterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The work was ended from outside (the app quits or restarts).
class TransferStopped : public UpdaterError {
 public:
  TransferStopped() : UpdaterError("the update was stopped because the app is closing") {}
};

struct PlatformRelease {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

struct ReleaseManifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // valid RFC 3339
  // Either the per-platform entries, or the one top-level entry.
  std::map<std::string, PlatformRelease> platforms;
  std::optional<PlatformRelease> single;

  // Throws UpdaterError with the reason when `json` is not a valid manifest.
  static ReleaseManifest parse(const Json& json);
};

// This build's identity as the endpoint and the manifest see it.
struct Target {
  std::string os;            // "linux", "darwin": the {{target}} placeholder
  std::string arch;          // "x86_64", "aarch64": the {{arch}} placeholder
  std::string platform_key;  // "linux-x86_64", "darwin-aarch64": key in "platforms"
};

// The target this program was compiled for.
Target build_target();

// True for "2025-06-01T12:00:00Z", "2025-06-01t12:00:00.5+02:00" and the like.
bool is_rfc3339(std::string_view text);

// `endpoint` with "{{current_version}}", "{{target}}" and "{{arch}}" (also in
// their percent-encoded forms) replaced.
std::string expand_endpoint(std::string endpoint, const Version& current, const Target& target);

struct Update {
  Version current_version;
  Version version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  std::string download_url;
  std::string signature;
  Json raw_json;
};

// The update the manifest offers over `current`, or nothing when it offers no
// newer version (any different version with `allow_downgrades`). Throws
// UpdaterError when a newer version has no entry for `platform_key`.
std::optional<Update> choose_update(const ReleaseManifest& manifest, const Json& raw_json, const Version& current,
                                    const std::string& platform_key, bool allow_downgrades);

}  // namespace quorvil::updater
