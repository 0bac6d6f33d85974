#pragma once

// The link between the tray process and the window host process that shows a
// page: one JSON object per line, each way, over a stream socket.
//
// The tray process never starts the web engine. The window host owns the
// window and its web view and hands every call of its page to the tray
// process, which routes it (permission check included) under the window label
// it recorded when it started that host, never a label the host names. The
// answers, the channel messages of the page and the window operations the
// page or the tray asks for travel back. Every line read is parsed with a size
// and depth limit; a line that is too long, not JSON or not a known message is
// refused with a diagnostic and the link carries on.
//
//   host → tray  {"type":"call","id":N,"page":G,"cmd":"…","args":{…}}
//                {"type":"page","page":G}           a new page was loaded
//                {"type":"ready"}                   the window exists (shown or not)
//                {"type":"visible","visible":B}
//                {"type":"background","color":"#rrggbb"}
//                {"type":"window-result","id":N,"ok":B,"value":V|"error":"…"}
//   tray → host  {"type":"start","visible":B,"background":"#rrggbb"}
//                {"type":"reply","id":N,"ok":B,"value":V|"error":"…"}
//                {"type":"channel","page":G,"channel":C,"message":M}
//                {"type":"window","id":N,"cmd":"plugin:window|…","args":{…}}
//                {"type":"open"}                    show and focus the window
//
// Closing the socket ends the link: the host exits when the tray closes its
// end, and the tray treats the host as gone when the host's end closes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/event_hub.hpp"
#include "bridge/invocation.hpp"
#include "bridge/router.hpp"
#include "platform/json.hpp"

namespace quorvil::page_lifetime {

// The longest line either end accepts, newline excluded.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{4} << 20;

// Cuts a byte stream into lines. A line longer than the limit is refused as a
// whole (its bytes are skipped up to the next newline) and reported once.
class LineReader {
 public:
  using OnLine = std::function<void(std::string_view line)>;
  using OnError = std::function<void(const std::string& error)>;

  explicit LineReader(std::size_t max_line = kMaxMessageBytes) : max_line_(max_line) {}

  void feed(std::string_view bytes, const OnLine& on_line, const OnError& on_error);

 private:
  std::size_t max_line_;
  std::string pending_;
  bool skipping_ = false;
};

// One message line as a JSON object with a text "type"; nothing (and why in
// `error`) for anything else.
std::optional<Json> parse_message(std::string_view line, std::string* error);
// The line for `message`, newline included.
std::string encode_message(const Json& message);

// Sends one encoded line to the other end. Callable from any thread; lines
// arrive in the order they were handed over.
using SendLine = std::function<void(std::string line)>;

// The tray process's end of the link to one window host.
class TrayEnd {
 public:
  struct Handlers {
    // The host has made its window: from now on it shows at once when asked.
    std::function<void()> window_ready;
    std::function<void(bool visible)> visibility_changed;
    // The page's background colour, remembered for the next window's frame.
    std::function<void(const std::string& color)> background_changed;
    std::function<void(const std::string& line)> diagnostic;
  };

  TrayEnd(std::string window_label, const bridge::Router& router, bridge::EventHub& events, SendLine send,
          Handlers handlers);
  ~TrayEnd();
  TrayEnd(const TrayEnd&) = delete;
  TrayEnd& operator=(const TrayEnd&) = delete;

  const std::string& window_label() const;

  // Bytes read from the host.
  void receive(std::string_view bytes);

  // Tells a new host how to start.
  void start(bool visible, const std::string& background);
  // Shows and focuses the host's window.
  void open();
  // Carries out a "plugin:window|…" call of the page in the host; the call is
  // answered when the host has done it, or rejected if the host goes first.
  void window_operation(bridge::Invocation call);

  // The host is about to be let go: its page's listeners are forgotten (so
  // events it would have taken go another way from now on) and it may not
  // listen again, while its calls still in flight are answered as before.
  void retire();

  // The host has gone: its listeners are forgotten (a retired host's went
  // when it retired, and a host that followed it under the same label keeps
  // its own), window operations still waiting are rejected, and nothing more
  // is sent.
  void host_gone();
  bool host_alive() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The window host's end of the link. Main thread only.
class HostEnd {
 public:
  struct Handlers {
    std::function<void(bool visible, const std::string& background)> start;
    std::function<void()> open;
    // Runs a "plugin:window|…" call on the host's own window.
    std::function<void(bridge::Invocation call)> window_operation;
    // Hands a channel message to the current page.
    std::function<void(std::uint64_t channel, const Json& message)> deliver_channel;
    std::function<void(const std::string& line)> diagnostic;
  };

  HostEnd(SendLine send, Handlers handlers);
  ~HostEnd();
  HostEnd(const HostEnd&) = delete;
  HostEnd& operator=(const HostEnd&) = delete;

  // Bytes read from the tray process.
  void receive(std::string_view bytes);

  // A call of the current page; answered when the tray process answers it.
  void forward_call(const std::string& command, Json args, bridge::Reply reply);
  // A new page is in the view: the old page's channels and listeners are gone.
  void page_loaded();
  // The window exists; sent once, after the start message has been carried out.
  void window_ready();
  void set_visible(bool visible);
  void set_background(const std::string& color);

  // The tray process has gone: every call still waiting is rejected.
  void tray_gone();
  std::size_t pending_calls() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quorvil::page_lifetime
