/*
 * Frames JSON messages as newline-ended lines and runs both ends of the tray–host link: bytes pass
 * through LineReader, then parse_message, then each end's dispatcher. TrayEnd keeps a
 * mutex-guarded shared State; replies and channels hold it only weakly, so they go quiet once the
 * end is destroyed. It routes host calls through the router and keeps window operations by id
 * until a window-result or host_gone settles them. HostEnd runs on one thread, numbers its calls
 * and pages, and matches replies and channel messages against them.
 */
#include "page_lifetime/window_host_link.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace quorvil::page_lifetime {

namespace {

// Both ends accept lines up to kMaxMessageBytes and at most 64 levels of nesting; send_bounded
// checks outgoing messages against the same depth.
constexpr JsonLimits kMessageLimits{kMaxMessageBytes, 64};

// Each field reader answers nothing when the key is missing or of another JSON kind, so a negative
// or fractional id counts as missing.
std::optional<std::uint64_t> unsigned_field(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::optional<std::string> string_field(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> bool_field(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// The args of a call: an object, or nothing given (an empty object).
std::optional<Json> args_field(const Json& message) {
  auto it = message.find("args");
  // A missing or null args becomes an empty object, while any other non-object, such as an array,
  // is refused.
  if (it == message.end() || it->is_null()) return Json::object();
  if (!it->is_object()) return std::nullopt;
  return *it;
}

// The value goes under "value" when ok and under "error" otherwise, the same keys outcome_field
// reads back on the other end.
Json outcome_message(const char* type, std::uint64_t id, const bridge::Outcome& outcome) {
  Json message = Json::object();
  message["type"] = type;
  message["id"] = id;
  message["ok"] = outcome.ok;
  message[outcome.ok ? "value" : "error"] = outcome.value;
  return message;
}

// The outcome a "reply"/"window-result" message carries.
std::optional<bridge::Outcome> outcome_field(const Json& message) {
  // Without a boolean ok the message is malformed; a success without a value carries null, but a
  // failure must carry its error.
  auto ok = bool_field(message, "ok");
  if (!ok) return std::nullopt;
  if (*ok) {
    auto value = message.find("value");
    return bridge::Outcome{true, value == message.end() ? Json() : *value};
  }
  auto error = message.find("error");
  if (error == message.end()) return std::nullopt;
  return bridge::Outcome{false, *error};
}

// Rejections are text: a string error passes as it is, anything else as its JSON dump.
void answer(const bridge::Reply& reply, bridge::Outcome outcome) {
  if (outcome.ok) reply.resolve(std::move(outcome.value));
  else reply.reject(outcome.value.is_string() ? outcome.value.get<std::string>() : outcome.value.dump());
}

}  // namespace

// Pieces of one line may come over several calls, and pending_ holds them until the newline. The
// limit counts what is already pending, so with a limit of 10, pieces of 6 and then 5 bytes refuse
// the line on the second call. From then on skipping_ drops bytes up to the next newline, so each
// line is reported once.
void LineReader::feed(std::string_view bytes, const OnLine& on_line, const OnError& on_error) {
  while (!bytes.empty()) {
    auto newline = bytes.find('\n');
    auto piece = bytes.substr(0, newline);
    if (skipping_) {
      // Still inside a refused line: drop up to its end.
    } else if (pending_.size() + piece.size() > max_line_) {
      skipping_ = true;
      // Empties the buffer and asks for its memory back, since it may have grown close to the
      // limit.
      pending_.clear();
      pending_.shrink_to_fit();
      on_error("message refused: longer than " + std::to_string(max_line_) + " bytes");
    } else {
      pending_.append(piece);
    }
    // Without a newline the piece stays pending, or skipped, until a later call.
    if (newline == std::string_view::npos) return;
    bytes.remove_prefix(newline + 1);
    if (skipping_) {
      skipping_ = false;
      continue;
    }
    // Clearing after the move leaves pending_ surely empty for the next line, since a moved-from
    // string's contents are unspecified.
    std::string line = std::move(pending_);
    pending_.clear();
    on_line(line);
  }
}

// Refuses lines over the size or depth limits and lines that are not JSON, then anything other
// than an object with a string type, so the dispatchers can read type unchecked.
std::optional<Json> parse_message(std::string_view line, std::string* error) {
  std::string why;
  auto message = parse_json_bounded(line, kMessageLimits, &why);
  if (!message) {
    if (error) *error = "message refused: " + why;
    return std::nullopt;
  }
  if (!message->is_object() || !string_field(*message, "type")) {
    if (error) *error = "message refused: expected an object with a text \"type\"";
    return std::nullopt;
  }
  return message;
}

std::string encode_message(const Json& message) {
  // Compact and on one line; invalid UTF-8 is replaced instead of throwing, and JSON escapes
  // newlines inside strings, so the terminator is the line's only newline.
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  line.push_back('\n');
  return line;
}

// ---------------------------------------------------------------------------
// The tray's end.

struct TrayEnd::State {
  std::string label;
  // Router and hub are held by reference and must outlive every use of this state.
  const bridge::Router& router;
  bridge::EventHub& events;
  SendLine send_line;
  Handlers handlers;
  LineReader reader;

  mutable std::mutex mutex;
  // alive turns false once, in host_gone, and stops all sends; retiring stops new listens and
  // makes channels report closed.
  bool alive = true;
  bool retiring = false;
  std::uint64_t page = 0;  // the host's current page, as its last "page" message named it
  // Window operation ids start at 1 and only grow; each waits in operations until its
  // window-result or host_gone.
  std::uint64_t next_operation = 1;
  std::map<std::uint64_t, bridge::Reply> operations;

  State(std::string l, const bridge::Router& r, bridge::EventHub& e, SendLine s, Handlers h)
      : label(std::move(l)), router(r), events(e), send_line(std::move(s)), handlers(std::move(h)) {}

  // The line is encoded before locking and handed to send_line after unlocking, so the mutex is
  // never held while sending.
  void send(const Json& message) {
    std::string line = encode_message(message);
    {
      std::lock_guard lock(mutex);
      if (!alive) return;
    }
    send_line(std::move(line));
  }

  void diagnostic(const std::string& line) const {
    if (handlers.diagnostic) handlers.diagnostic(line);
  }
};

namespace {

using TrayState = TrayEnd::State;

// A message for the host that the host can accept; anything too large or too
// deeply nested to cross becomes `fallback`. (A stored value the store took
// may sit a few levels deeper once a reply wraps it.)
void send_bounded(TrayState& state, Json message, const std::function<Json()>& fallback) {
  // The size check leaves out the trailing newline to match the reader's limit. A reply whose
  // value nests 70 levels is dropped with a diagnostic and replaced by the fallback, so the page's
  // call still settles; a null fallback simply drops the message.
  std::string line = encode_message(message);
  std::string refused;
  if (line.size() - 1 > kMaxMessageBytes) {
    refused = std::to_string(line.size()) + " bytes";
  } else if (auto depth = json_nesting_depth(message); depth > kMessageLimits.max_depth) {
    refused = "nested " + std::to_string(depth) + " levels deep";
  }
  if (!refused.empty()) {
    state.diagnostic("message to the window host dropped: " + refused);
    if (!fallback) return;
    message = fallback();
  }
  state.send(message);
}

void handle_call(const std::shared_ptr<TrayState>& state, const Json& message) {
  auto id = unsigned_field(message, "id");
  auto page = unsigned_field(message, "page");
  auto command = string_field(message, "cmd");
  auto args = args_field(message);
  // Without a usable id and page there is no one to answer, so the call is only logged; from here
  // on every failure is answered through the reply.
  if (!id || !page) {
    state->diagnostic("message refused: a call needs a numeric \"id\" and \"page\"");
    return;
  }
  // The callbacks hold only a weak pointer, so an answer that arrives after the TrayEnd is
  // destroyed sends nothing.
  std::weak_ptr<TrayState> weak = state;
  bridge::Invocation call;
  call.window_label = state->label;  // the host this end was made for, whatever the message says
  call.reply = bridge::Reply([weak, id = *id](bridge::Outcome outcome) {
    auto s = weak.lock();
    if (!s) return;
    send_bounded(*s, outcome_message("reply", id, outcome), [id] {
      return outcome_message("reply", id, bridge::Outcome{false, Json("the answer is too large or too deeply nested to send")});
    });
  });
  if (!command) {
    call.reply.reject("malformed call: expected {\"cmd\": string, \"args\": object}");
    return;
  }
  if (!args) {
    call.reply.reject("invalid arguments for command " + *command + ": expected an object");
    return;
  }
  call.command = *command;
  call.args = std::move(*args);
  bool retiring = false;
  {
    std::lock_guard lock(state->mutex);
    retiring = state->retiring;
  }
  // A retiring host may finish calls in flight but may not add listeners, since retire has already
  // forgotten them.
  if (retiring && call.command == "plugin:event|listen") {
    call.reply.reject("the window is closing");
    return;
  }
  // Each channel belongs to the page the call came from: it reports open only while the host is
  // alive, not retiring and still on that page, so a reload closes the old page's channels.
  call.open_channel = [weak, page = *page](std::uint64_t channel) {
    return bridge::Channel(
        channel,
        [weak, page, channel](const Json& payload) {
          auto s = weak.lock();
          if (!s) return;
          Json out = Json::object();
          out["type"] = "channel";
          out["page"] = page;
          out["channel"] = channel;
          out["message"] = payload;
          send_bounded(*s, std::move(out), nullptr);
        },
        [weak, page] {
          auto s = weak.lock();
          if (!s) return false;
          std::lock_guard lock(s->mutex);
          return s->alive && !s->retiring && s->page == page;
        });
  };
  state->router.invoke(std::move(call));
}

void handle_host_message(const std::shared_ptr<TrayState>& state, const Json& message) {
  // parse_message has already checked that type is a string, so this get cannot throw.
  const std::string type = message["type"].get<std::string>();
  if (type == "call") {
    handle_call(state, message);
  } else if (type == "page") {
    auto page = unsigned_field(message, "page");
    if (!page) return state->diagnostic("message refused: \"page\" needs a number");
    bool retiring = false;
    {
      std::lock_guard lock(state->mutex);
      // Storing the new number is what makes the previous page's channels report closed.
      state->page = *page;
      retiring = state->retiring;
    }
    // A retiring host's listeners are gone already; the label's listeners
    // now may be a newer host's.
    if (!retiring) state->events.forget_window(state->label);
  } else if (type == "ready") {
    if (state->handlers.window_ready) state->handlers.window_ready();
  } else if (type == "visible") {
    auto visible = bool_field(message, "visible");
    if (!visible) return state->diagnostic("message refused: \"visible\" needs a boolean");
    if (state->handlers.visibility_changed) state->handlers.visibility_changed(*visible);
  } else if (type == "background") {
    auto color = string_field(message, "color");
    if (!color) return state->diagnostic("message refused: \"background\" needs a colour");
    if (state->handlers.background_changed) state->handlers.background_changed(*color);
  } else if (type == "window-result") {
    auto id = unsigned_field(message, "id");
    auto outcome = outcome_field(message);
    if (!id || !outcome) return state->diagnostic("message refused: malformed window result");
    // The operation is removed under the lock and answered after it, so the reply's callback runs
    // without the mutex; an unknown or already settled id is ignored.
    bridge::Reply reply;
    {
      std::lock_guard lock(state->mutex);
      auto it = state->operations.find(*id);
      if (it == state->operations.end()) return;
      reply = it->second;
      state->operations.erase(it);
    }
    answer(reply, std::move(*outcome));
  } else {
    state->diagnostic("message refused: unknown type \"" + type + "\"");
  }
}

}  // namespace

TrayEnd::TrayEnd(std::string window_label, const bridge::Router& router, bridge::EventHub& events, SendLine send,
                 Handlers handlers)
    : state_(std::make_shared<State>(std::move(window_label), router, events, std::move(send),
                                     std::move(handlers))) {}

TrayEnd::~TrayEnd() { host_gone(); }

const std::string& TrayEnd::window_label() const { return state_->label; }

void TrayEnd::receive(std::string_view bytes) {
  // The local copy keeps the state alive for this whole feed, even if a handler destroys the
  // TrayEnd.
  auto state = state_;
  state->reader.feed(
      bytes,
      [&state](std::string_view line) {
        std::string error;
        auto message = parse_message(line, &error);
        if (!message) return state->diagnostic(error);
        handle_host_message(state, *message);
      },
      [&state](const std::string& error) { state->diagnostic(error); });
}

void TrayEnd::start(bool visible, const std::string& background) {
  state_->send(Json{{"type", "start"}, {"visible", visible}, {"background", background}});
}

void TrayEnd::open() { state_->send(Json{{"type", "open"}}); }

// The id is taken and the reply stored under the lock, so concurrent operations get distinct ids;
// a host that is gone is answered at once.
void TrayEnd::window_operation(bridge::Invocation call) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->alive) {
      call.reply.reject("window not found");
      return;
    }
    id = state_->next_operation++;
    state_->operations.emplace(id, call.reply);
  }
  Json message = Json::object();
  message["type"] = "window";
  message["id"] = id;
  message["cmd"] = call.command;
  message["args"] = call.args;
  send_bounded(*state_, std::move(message), nullptr);
}

// Retiring twice, or after the host is gone, does nothing; listeners are forgotten outside the
// lock.
void TrayEnd::retire() {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->alive) return;
    state_->retiring = true;
  }
  state_->events.forget_window(state_->label);
}

void TrayEnd::host_gone() {
  // Waiting replies are swapped out under the lock and rejected after it, in id order, so no
  // reject callback runs with the mutex held.
  std::map<std::uint64_t, bridge::Reply> waiting;
  bool retired = false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->alive) return;
    state_->alive = false;
    retired = state_->retiring;
    waiting.swap(state_->operations);
  }
  // A retired host's listeners went when it retired; the label's listeners
  // now may be those of the host that followed it.
  if (!retired) state_->events.forget_window(state_->label);
  for (auto& [id, reply] : waiting) reply.reject("the window has gone");
}

bool TrayEnd::host_alive() const {
  std::lock_guard lock(state_->mutex);
  return state_->alive;
}

// ---------------------------------------------------------------------------
// The host's end.

struct HostEnd::State {
  SendLine send_line;
  Handlers handlers;
  LineReader reader;
  bool alive = true;
  // page counts the pages loaded, from 0; calls carry it so the tray can bind channels to the page
  // that opened them.
  std::uint64_t page = 0;
  std::uint64_t next_call = 1;
  std::map<std::uint64_t, bridge::Reply> calls;

  void send(const Json& message) {
    if (alive) send_line(encode_message(message));
  }
  void diagnostic(const std::string& line) const {
    if (handlers.diagnostic) handlers.diagnostic(line);
  }
  void handle(const Json& message);
};

void HostEnd::State::handle(const Json& message) {
  const std::string type = message["type"].get<std::string>();
  if (type == "reply") {
    auto id = unsigned_field(message, "id");
    auto outcome = outcome_field(message);
    if (!id || !outcome) return diagnostic("message refused: malformed reply");
    // A reply for an unknown id, such as one tray_gone has already rejected, is ignored.
    auto it = calls.find(*id);
    if (it == calls.end()) return;
    bridge::Reply reply = it->second;
    calls.erase(it);
    answer(reply, std::move(*outcome));
  } else if (type == "channel") {
    auto for_page = unsigned_field(message, "page");
    auto channel = unsigned_field(message, "channel");
    auto payload = message.find("message");
    if (!for_page || !channel || payload == message.end()) return diagnostic("message refused: malformed channel");
    // A channel belongs to one page: messages for a page that is gone are dropped.
    if (*for_page != page) return;
    if (handlers.deliver_channel) handlers.deliver_channel(*channel, *payload);
  } else if (type == "window") {
    auto id = unsigned_field(message, "id");
    auto command = string_field(message, "cmd");
    auto args = args_field(message);
    if (!id || !command || !args) return diagnostic("message refused: malformed window operation");
    bridge::Invocation call;
    call.command = *command;
    call.args = std::move(*args);
    // The operation's answer goes back as a window-result under the id the tray gave it.
    call.reply = bridge::Reply([this, id = *id](bridge::Outcome outcome) {
      send(outcome_message("window-result", id, outcome));
    });
    if (!handlers.window_operation) {
      call.reply.reject("window not found");
      return;
    }
    handlers.window_operation(std::move(call));
  } else if (type == "open") {
    if (handlers.open) handlers.open();
  } else if (type == "start") {
    auto visible = bool_field(message, "visible");
    auto background = string_field(message, "background");
    if (!visible) return diagnostic("message refused: \"start\" needs \"visible\"");
    if (handlers.start) handlers.start(*visible, background.value_or(""));
  } else {
    diagnostic("message refused: unknown type \"" + type + "\"");
  }
}

HostEnd::HostEnd(SendLine send, Handlers handlers) : state_(std::make_unique<State>()) {
  state_->send_line = std::move(send);
  state_->handlers = std::move(handlers);
}

HostEnd::~HostEnd() { tray_gone(); }

void HostEnd::receive(std::string_view bytes) {
  State& state = *state_;
  state.reader.feed(
      bytes,
      [&state](std::string_view line) {
        std::string error;
        auto message = parse_message(line, &error);
        if (!message) return state.diagnostic(error);
        state.handle(*message);
      },
      [&state](const std::string& error) { state.diagnostic(error); });
}

// The size is checked before the call is recorded, so a call too large to send is rejected at once
// and never waits for a reply.
void HostEnd::forward_call(const std::string& command, Json args, bridge::Reply reply) {
  State& state = *state_;
  if (!state.alive) {
    reply.reject("the app is shutting down");
    return;
  }
  std::uint64_t id = state.next_call++;
  Json message = Json::object();
  message["type"] = "call";
  message["id"] = id;
  message["page"] = state.page;
  message["cmd"] = command;
  message["args"] = std::move(args);
  std::string line = encode_message(message);
  if (line.size() - 1 > kMaxMessageBytes) {
    reply.reject("the call is too large to send");
    return;
  }
  state.calls.emplace(id, std::move(reply));
  state.send_line(std::move(line));
}

void HostEnd::page_loaded() {
  // The page is numbered before it is announced, so the tray has the new number before any call
  // from the new page carries it.
  ++state_->page;
  state_->send(Json{{"type", "page"}, {"page", state_->page}});
}

void HostEnd::window_ready() { state_->send(Json{{"type", "ready"}}); }

void HostEnd::set_visible(bool visible) { state_->send(Json{{"type", "visible"}, {"visible", visible}}); }

void HostEnd::set_background(const std::string& color) {
  state_->send(Json{{"type", "background"}, {"color", color}});
}

void HostEnd::tray_gone() {
  if (!state_->alive) return;
  state_->alive = false;
  // alive is already false, so a reject callback that forwards again is refused instead of joining
  // the calls being emptied.
  auto waiting = std::move(state_->calls);
  state_->calls.clear();
  for (auto& [id, reply] : waiting) reply.reject("the app is shutting down");
}

std::size_t HostEnd::pending_calls() const { return state_->calls.size(); }

}  // namespace quorvil::page_lifetime
