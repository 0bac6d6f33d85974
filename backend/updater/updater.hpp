#pragma once

// The updater: asks the release endpoints for a newer version, downloads its
// archive, checks the archive's signature and replaces the installed bundle.
//
// Every operation blocks its calling thread (the service runs them on threads
// of their own, never on the reminders' task runtime), ends early when its
// stop token is triggered, and reports failure by throwing UpdaterError with a
// readable text.
// Nothing on disk changes until the whole archive is in memory and its
// signature is good.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "updater/bundle.hpp"
#include "updater/http_client.hpp"
#include "updater/manifest.hpp"
#include "updater/version.hpp"

namespace quorvil::updater {

// Names itself in every request's User-Agent.
inline constexpr std::string_view kUpdaterName = "quorvil-updater";
inline constexpr std::string_view kUpdaterVersion = "2.9.0";

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  TransportSettings transport;
  Version current_version;
  Target target = build_target();
  // The bundle this process runs from; without one, every operation fails
  // with `disabled_reason`.
  std::optional<std::filesystem::path> bundle;
  std::string disabled_reason;
  // The most an archive may weigh; a larger one fails the download instead of
  // filling memory. Manifests are held to far less.
  std::uint64_t max_archive_bytes = std::uint64_t{1} << 30;
  std::uint64_t max_manifest_bytes = std::uint64_t{1} << 20;
  // Overall deadlines of a check (per endpoint) and of a download, used when
  // the caller names none. Together with the transport's low-speed limit they
  // make sure no request is held open for ever.
  std::chrono::milliseconds check_deadline{30'000};
  std::chrono::milliseconds download_deadline{15 * 60'000};
};

// Throws UpdaterError when an endpoint is not an https address (plain http
// too when `allow_plain_http`).
void validate_endpoints(const std::vector<std::string>& endpoints, bool allow_plain_http);

struct RequestOptions {
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
};

struct CheckOptions {
  RequestOptions request;
  std::optional<std::string> target;
  bool allow_downgrades = false;

  // Reads the optional `headers`, `timeout`, `proxy`, `target` and
  // `allowDowngrades` of a call. Throws UpdaterError on a wrong type.
  static CheckOptions from_args(const Json& args);
};

// Reads the optional `headers` and `timeout` of a download call.
RequestOptions download_options_from_args(const Json& args);

// An update found by a check, with what the download needs of that check.
struct FoundUpdate {
  Update update;
  std::string platform_key;  // the "platforms" entry it came from (or this build's)
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
};

// The answer of a check as the interface sees it.
Json update_handle_json(std::uint64_t rid, const Update& update);

class Updater {
 public:
  using OnEvent = std::function<void(const Json&)>;

  Updater(UpdaterSettings settings, std::unique_ptr<InstallFileSystem> file_system,
          std::unique_ptr<PrivilegedInstaller> privileged);

  // The newer release the endpoints offer, or nothing.
  std::optional<FoundUpdate> check(const CheckOptions& options, std::stop_token stop = {}) const;

  // Fetches the archive, sending the "Started", "Progress" and "Finished"
  // events to `on_event`.
  std::vector<std::uint8_t> download(const FoundUpdate& found, const RequestOptions& options,
                                     const OnEvent& on_event, std::stop_token stop = {}) const;

  // Throws unless `archive` carries a good signature by the configured key
  // whose trusted comment names the found version and platform, and that
  // version is newer than the running one (release_proof.hpp).
  void verify(const std::vector<std::uint8_t>& archive, const FoundUpdate& found) const;

  // Replaces the installed bundle with the one in `archive` (verified).
  void install(const std::vector<std::uint8_t>& archive, const FoundUpdate& found, std::stop_token stop = {}) const;

  void download_and_install(const FoundUpdate& found, const RequestOptions& options, const OnEvent& on_event,
                            std::stop_token stop = {}) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  void ensure_enabled() const;

  UpdaterSettings settings_;
  HttpClient http_;
  std::unique_ptr<InstallFileSystem> file_system_;
  std::unique_ptr<PrivilegedInstaller> privileged_;
  // Two installations at once would move each other's folders; one waits.
  mutable std::mutex install_mutex_;
};

}  // namespace quorvil::updater
