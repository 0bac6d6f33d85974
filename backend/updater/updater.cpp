/*
 * Turns bridge arguments into request and check options, and carries out the Updater's check,
 * download, verify and install steps. check asks each endpoint in order until one yields a
 * parseable manifest, then picks an update from it. download streams the archive into memory under
 * size and length limits while sending Started/Progress/Finished events. verify delegates to
 * verify_release, install runs under `install_mutex_`, and download_and_install chains the three
 * so nothing unverified is installed.
 */
#include "updater/updater.hpp"

#include <utility>

#include "updater/release_proof.hpp"

namespace quorvil::updater {

namespace {

// Built once, on first use, from the name and version constants, e.g. "quorvil-updater/2.9.0".
const std::string& user_agent() {
  static const std::string text = std::string(kUpdaterName) + "/" + std::string(kUpdaterVersion);
  return text;
}

// Headers the caller gave win; a default is added only when no header of that name is present.
HeaderList with_defaults(HeaderList headers, const char* accept) {
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", accept);
  if (!has_header(headers, "User-Agent")) headers.emplace_back("User-Agent", user_agent());
  return headers;
}

// The caller's deadline when it gave a usable one, else the updater's own: a
// request never runs without one.
std::chrono::milliseconds deadline(std::optional<std::chrono::milliseconds> asked, std::chrono::milliseconds own) {
  // A missing or zero deadline falls back: nullopt → `own`, 0 ms → `own`, 5000 ms → 5000 ms.
  return asked && asked->count() > 0 ? *asked : own;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// Accepts either an object {"Name": "value"} or a list [["Name", "value"], ...]; only the list
// form can carry one name twice. A non-text name or value throws.
HeaderList headers_from_json(const Json& value) {
  HeaderList headers;
  auto text = [](const Json& v) {
    if (!v.is_string()) throw UpdaterError("invalid argument `headers`: names and values must be texts");
    return v.get<std::string>();
  };
  if (value.is_object()) {
    for (const auto& [name, header] : value.items()) headers.emplace_back(name, text(header));
  } else if (value.is_array()) {
    for (const auto& pair : value) {
      if (!pair.is_array() || pair.size() != 2) {
        throw UpdaterError("invalid argument `headers`: expected a list of [name, value] pairs");
      }
      headers.emplace_back(text(pair[0]), text(pair[1]));
    }
  } else {
    throw UpdaterError("invalid argument `headers`: expected a list of [name, value] pairs");
  }
  return headers;
}

// Arguments that are not an object, and keys set to null, leave the defaults. `timeout` must be an
// unsigned integer, so -1 or 2.5 are refused.
RequestOptions request_from_args(const Json& args) {
  RequestOptions options;
  if (!args.is_object()) return options;
  if (auto it = args.find("headers"); it != args.end() && !it->is_null()) options.headers = headers_from_json(*it);
  if (auto it = args.find("timeout"); it != args.end() && !it->is_null()) {
    if (!it->is_number_unsigned()) throw UpdaterError("invalid argument `timeout`: expected milliseconds");
    options.timeout = std::chrono::milliseconds(it->get<std::uint64_t>());
  }
  if (auto it = args.find("proxy"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) throw UpdaterError("invalid argument `proxy`: expected a URL");
    options.proxy = it->get<std::string>();
  }
  return options;
}

}  // namespace

// Only "https" passes, plus "http" when allowed; any other scheme such as "ftp" always throws. An
// empty list passes.
void validate_endpoints(const std::vector<std::string>& endpoints, bool allow_plain_http) {
  for (const auto& endpoint : endpoints) {
    std::string scheme = url_scheme(endpoint);
    if (scheme != "https" && !(scheme == "http" && allow_plain_http)) {
      throw UpdaterError("updater endpoint \"" + endpoint + "\" must be an https address");
    }
  }
}

CheckOptions CheckOptions::from_args(const Json& args) {
  CheckOptions options;
  // Request options are read before the object test, so non-object arguments still yield defaults
  // rather than an error.
  options.request = request_from_args(args);
  if (!args.is_object()) return options;
  if (auto it = args.find("target"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) throw UpdaterError("invalid argument `target`: expected a text");
    options.target = it->get<std::string>();
  }
  if (auto it = args.find("allowDowngrades"); it != args.end() && !it->is_null()) {
    if (!it->is_boolean()) throw UpdaterError("invalid argument `allowDowngrades`: expected a boolean");
    options.allow_downgrades = it->get<bool>();
  }
  return options;
}

RequestOptions download_options_from_args(const Json& args) { return request_from_args(args); }

Json update_handle_json(std::uint64_t rid, const Update& update) {
  Json handle = Json::object();
  handle["rid"] = rid;
  handle["currentVersion"] = update.current_version.to_string();
  handle["version"] = update.version.to_string();
  handle["date"] = update.date ? Json(*update.date) : Json(nullptr);
  handle["body"] = update.body ? Json(*update.body) : Json(nullptr);
  handle["rawJson"] = update.raw_json;
  return handle;
}

// settings_ is declared before http_, so the transport is read from the already-moved settings;
// reordering those members would hand http_ a moved-from value.
Updater::Updater(UpdaterSettings settings, std::unique_ptr<InstallFileSystem> file_system,
                 std::unique_ptr<PrivilegedInstaller> privileged)
    : settings_(std::move(settings)),
      http_(settings_.transport),
      file_system_(std::move(file_system)),
      privileged_(std::move(privileged)) {}

void Updater::ensure_enabled() const {
  if (!settings_.bundle) throw UpdaterError(settings_.disabled_reason);
}

std::optional<FoundUpdate> Updater::check(const CheckOptions& options, std::stop_token stop) const {
  ensure_enabled();
  Target target = settings_.target;
  // An overriding target replaces both the OS and the platform key with the same text.
  if (options.target) {
    target.os = *options.target;
    target.platform_key = *options.target;
  }

  // Per endpoint: a transport error is recorded and the next endpoint is tried, a non-2xx answer
  // is skipped, 204 means "no update" at once, and a parse failure is recorded. The first good
  // manifest clears the error and ends the loop.
  std::optional<std::string> last_error;
  std::optional<std::pair<ReleaseManifest, Json>> found;
  for (const auto& endpoint : settings_.endpoints) {
    HttpRequest request{expand_endpoint(endpoint, settings_.current_version, target),
                        with_defaults(options.request.headers, "application/json"),
                        deadline(options.request.timeout, settings_.check_deadline), options.request.proxy};
    std::string body;
    auto on_head = [&](const ResponseHead& head) {
      if (!is_success(head.status) || head.status == 204) return false;
      // An announced length over the limit fails before any body arrives; on_data re-checks
      // because the length may be absent or understated.
      if (head.content_length && *head.content_length > settings_.max_manifest_bytes) {
        throw UpdaterError("the release manifest at " + request.url + " is too large");
      }
      return true;
    };
    auto on_data = [&](std::span<const std::uint8_t> piece) {
      if (body.size() + piece.size() > settings_.max_manifest_bytes) {
        throw UpdaterError("the release manifest at " + request.url + " is too large");
      }
      body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    };

    ResponseHead head;
    try {
      head = http_.get(request, on_head, on_data, stop);
    } catch (const TransferStopped&) {
      throw;
    } catch (const UpdaterError& error) {
      last_error = error.what();
      continue;
    }
    if (head.status == 204) return std::nullopt;
    if (!is_success(head.status)) continue;

    try {
      // Bounded before anything walks the value: a manifest nested thousands
      // deep is refused here instead of exhausting the stack later.
      std::string why;
      // Bounded both in size and to a nesting depth of 64.
      auto raw = parse_json_bounded(body, {static_cast<std::size_t>(settings_.max_manifest_bytes), 64}, &why);
      if (!raw) throw UpdaterError("the release manifest at " + request.url + " is not valid JSON: " + why);
      // ReleaseManifest::parse may throw UpdaterError, which the handler below records so the next
      // endpoint is tried.
      found.emplace(ReleaseManifest::parse(*raw), std::move(*raw));
      last_error.reset();
      break;
    } catch (const UpdaterError& error) {
      last_error = error.what();
    }
  }

  // After a success last_error is empty, so this reports the latest failure only when no endpoint
  // succeeded. The next line covers the case where nothing failed loudly, e.g. every answer was
  // non-2xx or there were no endpoints.
  if (last_error) throw UpdaterError(*last_error);
  if (!found) throw UpdaterError("Could not fetch a valid release manifest from the update endpoints");

  auto update = choose_update(found->first, found->second, settings_.current_version, target.platform_key,
                              options.allow_downgrades);
  if (!update) return std::nullopt;
  // The check's timeout and proxy are kept so the download can reuse them.
  return FoundUpdate{std::move(*update), target.platform_key, options.request.timeout, options.request.proxy};
}

std::vector<std::uint8_t> Updater::download(const FoundUpdate& found, const RequestOptions& options,
                                            const OnEvent& on_event, std::stop_token stop) const {
  ensure_enabled();
  // The download's timeout wins over the check's, then the setting applies. Options none and found
  // 5000 gives 5000, both none gives 15 minutes, and options 0 gives 15 minutes because the
  // check's value is then passed over.
  HttpRequest request{found.update.download_url, with_defaults(options.headers, "application/octet-stream"),
                      deadline(options.timeout ? options.timeout : found.timeout, settings_.download_deadline),
                      found.proxy};

  std::vector<std::uint8_t> archive;
  std::optional<std::uint64_t> announced;
  bool started = false;
  // Sends Started once, lazily, so the announced length is known by then.
  auto start = [&] {
    if (started) return;
    started = true;
    on_event(Json{{"event", "Started"},
                  {"data", {{"contentLength", announced ? Json(*announced) : Json(nullptr)}}}});
  };
  auto on_head = [&](const ResponseHead& head) {
    if (!is_success(head.status)) return false;
    announced = head.content_length;
    // Checked before reserve, so an oversized announced length cannot make reserve allocate past
    // the limit.
    if (announced && *announced > settings_.max_archive_bytes) {
      throw UpdaterError("the update archive (" + std::to_string(*announced) + " bytes) is larger than allowed");
    }
    if (announced) archive.reserve(static_cast<std::size_t>(*announced));
    return true;
  };
  auto on_data = [&](std::span<const std::uint8_t> piece) {
    start();
    // With an announced length, that length becomes the cap: announced 1000 and chunks totalling
    // 1001 fail as "longer than announced".
    std::uint64_t limit = announced ? *announced : settings_.max_archive_bytes;
    if (archive.size() + piece.size() > limit) {
      throw UpdaterError(announced ? "the update archive is longer than its announced length"
                                   : "the update archive is larger than allowed");
    }
    archive.insert(archive.end(), piece.begin(), piece.end());
    on_event(Json{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
  };

  ResponseHead head = http_.get(request, on_head, on_data, stop);
  // A failed status reaches this point because on_head answered false for it.
  if (!is_success(head.status)) {
    throw UpdaterError("Download request failed with status: " + std::to_string(head.status));
  }
  // A body shorter than announced, e.g. 800 of 1000 bytes, is refused here.
  if (announced && archive.size() != *announced) {
    throw UpdaterError("the update archive ended early (" + std::to_string(archive.size()) + " of " +
                       std::to_string(*announced) + " bytes)");
  }
  // Even an empty body sends Started before Finished.
  start();
  on_event(Json{{"event", "Finished"}});
  return archive;
}

// Touches nothing on disk and, unlike the others, does not require an enabled updater.
void Updater::verify(const std::vector<std::uint8_t>& archive, const FoundUpdate& found) const {
  verify_release(archive, found.update.signature, settings_.pubkey, found.update.version, settings_.current_version,
                 found.platform_key);
}

void Updater::install(const std::vector<std::uint8_t>& archive, const FoundUpdate& found, std::stop_token stop) const {
  ensure_enabled();
  // Held across the whole install, so a second call waits until the first finishes.
  std::lock_guard lock(install_mutex_);
  install_bundle(archive, *settings_.bundle, *file_system_, *privileged_,
                 ReleaseProof{found.update.signature, found.update.version.to_string()}, stop);
}

void Updater::download_and_install(const FoundUpdate& found, const RequestOptions& options, const OnEvent& on_event,
                                   std::stop_token stop) const {
  // If verify throws, install is never reached.
  auto archive = download(found, options, on_event, stop);
  verify(archive, found);
  install(archive, found, stop);
}

}  // namespace quorvil::updater
