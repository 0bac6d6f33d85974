#pragma once

// The updater's HTTPS client (libcurl): one GET at a time, the body handed
// over piece by piece as it arrives so the caller decides what to keep.
//
// A transfer ends when its stop token is triggered (at once: the token wakes
// the transfer's poll), when its overall deadline passes, or when it stays
// below the low-speed limit for the low-speed window.
//
// Only https is spoken (plain http too when the configuration explicitly
// allows it), also across redirects. Header names and values are checked so a
// caller cannot smuggle extra lines into the request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quorvil::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct TransportSettings {
  bool allow_plain_http = false;
  // Certificate authorities to trust instead of the system's. Empty for the
  // system store; set only by tests and test builds through the compiled
  // configuration.
  std::string ca_file;
  // Slower than this for the whole window ends a transfer; a server that
  // trickles a few bytes a second is given up.
  long low_speed_bytes_per_second = 512;
  std::chrono::seconds low_speed_window{30};
};

struct HttpRequest {
  std::string url;
  HeaderList headers;
  // The overall deadline of the transfer, connection included. Always set by
  // the updater; a request without one runs without an overall deadline.
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
};

struct ResponseHead {
  long status = 0;
  // The announced Content-Length, when there was a readable one.
  std::optional<std::uint64_t> content_length;
};

class HttpClient {
 public:
  // Called once the status line and headers are in, before any body. Return
  // false to stop without reading the body.
  using OnHead = std::function<bool(const ResponseHead&)>;
  // Called for each piece of the body. Throwing stops the transfer and the
  // exception reaches the caller of get().
  using OnData = std::function<void(std::span<const std::uint8_t>)>;

  explicit HttpClient(TransportSettings settings) : settings_(std::move(settings)) {}

  // Sends the GET and returns the final response head. Throws UpdaterError when
  // no answer came (connection, TLS, deadline) or a header is malformed, and
  // TransferStopped when `stop` was triggered.
  ResponseHead get(const HttpRequest& request, const OnHead& on_head, const OnData& on_data,
                   std::stop_token stop = {}) const;

  const TransportSettings& settings() const { return settings_; }

 private:
  TransportSettings settings_;
};

// True when `headers` holds a header called `name` (letter case ignored).
bool has_header(const HeaderList& headers, std::string_view name);

// The scheme of `url` in lower case ("https"), or empty when it has none.
std::string url_scheme(std::string_view url);

}  // namespace quorvil::updater
