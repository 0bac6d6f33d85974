/*
 * Runs one HTTP GET through libcurl and streams the response to two caller callbacks. get() checks
 * the scheme and the request headers, sets up an easy handle and drives it inside a multi handle
 * so that a stop token can wake the wait. The C write callback on_body shares a Transfer record
 * with get(). It reads the response head on the first body piece, asks on_head whether to go on,
 * forwards bytes to on_data and parks any exception in the record. After the loop, get() settles
 * the outcome in a fixed order: a stop, a callback exception, an early stop by on_head, a libcurl
 * error, and last the head of an empty body.
 */
#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>

#include "updater/manifest.hpp"

namespace quorvil::updater {

namespace {

// Compares byte by byte through tolower, so only ASCII letters match across case; strings of
// different length never match.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Names must be visible ASCII without a colon, so that the name ends exactly where libcurl appends
// ": ". Values may hold anything but CR, LF and NUL, because those could end the header line
// early.
void check_header(const std::string& name, const std::string& value) {
  bool name_ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c > 0x20 && c < 0x7f && c != ':';
  });
  bool value_ok = std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  if (!name_ok || !value_ok) throw UpdaterError("invalid request header \"" + name + "\"");
}

// State shared between get() and on_body through CURLOPT_WRITEDATA; it lives on get()'s stack for
// the whole transfer.
struct Transfer {
  CURL* curl = nullptr;
  const HttpClient::OnHead* on_head = nullptr;
  const HttpClient::OnData* on_data = nullptr;
  std::optional<ResponseHead> head;
  bool stopped = false;  // the caller chose not to read the body
  // Holds an exception thrown inside the callback, which cannot propagate through libcurl's C
  // frames; get() rethrows it after the transfer ends.
  std::exception_ptr failure;
};

// Reads the status and the length that libcurl knows at the moment of the call, so it must run
// after the headers are in.
ResponseHead read_head(CURL* curl) {
  ResponseHead head;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
  curl_off_t length = -1;
  // libcurl reports -1 when no Content-Length was announced; that case leaves content_length
  // empty.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  return head;
}

// libcurl calls this once per body piece. Returning fewer bytes than it was given (here 0) makes
// libcurl abort the transfer with a write error, which get() then reads through the stopped and
// failure flags.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  try {
    // The first piece is the first moment the final head is known, so on_head runs exactly once,
    // before any data.
    if (!transfer.head) {
      transfer.head = read_head(transfer.curl);
      if (!(*transfer.on_head)(*transfer.head)) {
        transfer.stopped = true;
        // Sets stopped before returning 0, so get() can tell this deliberate abort from a real
        // write error.
        return 0;
      }
    }
    if (length > 0) (*transfer.on_data)({reinterpret_cast<const std::uint8_t*>(data), length});
    return length;
  } catch (...) {
    transfer.failure = std::current_exception();
    return 0;
  }
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) { return iequals(header.first, name); });
}

std::string url_scheme(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    // Any character outside letters, digits, '+', '-' and '.' makes the whole result empty instead
    // of a partial scheme.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

ResponseHead HttpClient::get(const HttpRequest& request, const OnHead& on_head, const OnData& on_data,
                             std::stop_token stop) const {
  // curl_global_init is not safe to run concurrently, so call_once runs it once even when get() is
  // entered from several threads.
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::string scheme = url_scheme(request.url);
  // Checked before any handle is made, so a refused URL costs nothing; the protocol options below
  // keep the same rule for redirects.
  if (scheme != "https" && !(scheme == "http" && settings_.allow_plain_http)) {
    throw UpdaterError("refusing to fetch " + request.url + ": only https addresses are allowed");
  }

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw UpdaterError("could not start an HTTP request");
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    check_header(name, value);
    // libcurl reads "Name;" as a header with an empty value, while "Name:" would remove a default
    // header instead.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw UpdaterError("out of memory building the request");
    (void)headers.release();
    headers.reset(grown);
  }

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.on_head = &on_head;
  transfer.on_data = &on_data;
  char error_text[CURL_ERROR_SIZE] = {};
  const char* protocols = settings_.allow_plain_http ? "http,https" : "https";

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Restricting the redirect protocols as well stops a server from redirecting an https request to
  // plain http.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, settings_.low_speed_bytes_per_second);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.low_speed_window.count()));
  // Without a timeout only the connect timeout and the low-speed rule end a stalled transfer.
  if (request.timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (request.proxy) curl_easy_setopt(c, CURLOPT_PROXY, request.proxy->c_str());
  if (!settings_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings_.ca_file.c_str());

  // The transfer runs in a multi handle so that a stop request can wake its
  // poll at once instead of waiting for the next byte or the next second.
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) throw UpdaterError("could not start an HTTP request");
  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) throw UpdaterError("could not start an HTTP request");
  // Declared after multi, so it is destroyed first: the easy handle leaves the multi handle before
  // curl_multi_cleanup and curl_easy_cleanup run, on every exit path including throws.
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi.get(), c};
  // If stop was already requested, the callback runs at once; the check at the top of the loop
  // then throws before any perform.
  std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

  CURLcode result = CURLE_OK;
  for (;;) {
    // Checked before each perform, so a wakeup from the stop callback turns into TransferStopped
    // on the next pass.
    if (stop.stop_requested()) throw TransferStopped();
    int running = 0;
    CURLMcode code = curl_multi_perform(multi.get(), &running);
    if (code != CURLM_OK) throw UpdaterError(std::string("request failed: ") + curl_multi_strerror(code));
    // running reaches 0 only when the one easy handle has finished; its CURLMSG_DONE message
    // carries the transfer's final CURLcode.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    // Waits at most 1000 ms for socket activity, so libcurl's timers (timeouts, low speed) still
    // advance when nothing arrives.
    code = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    if (code != CURLM_OK) throw UpdaterError(std::string("request failed: ") + curl_multi_strerror(code));
  }
  // A stop that arrived during the last perform wins over whatever result the transfer had.
  if (stop.stop_requested()) throw TransferStopped();

  // A callback exception comes before the CURLcode check, because that code would only be
  // libcurl's write error for the same abort.
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  // Stopping from on_head also shows up as a write error from libcurl; it is ignored here and the
  // head is returned.
  if (transfer.stopped) return *transfer.head;
  if (result != CURLE_OK) {
    // The error buffer usually names the host or TLS detail, so it is preferred over the generic
    // text for the code.
    std::string detail = error_text[0] ? error_text : curl_easy_strerror(result);
    if (result == CURLE_OPERATION_TIMEDOUT) detail = "no complete answer in time (" + detail + ")";
    throw UpdaterError("request to " + request.url + " failed: " + detail);
  }
  // on_body never ran, so the head is read here; on_head's answer has nothing left to stop and is
  // ignored.
  if (!transfer.head) {
    // No body at all (204, or an empty 200): the head is still due.
    transfer.head = read_head(c);
    on_head(*transfer.head);
  }
  return *transfer.head;
}

}  // namespace quorvil::updater
