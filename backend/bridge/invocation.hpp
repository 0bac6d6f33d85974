#pragma once

// One call from a page to the back end, and the means to answer it.
//
// A call carries the label of the calling window, the command name (a back-end
// command such as "set_water_interval", or a service operation such as
// "plugin:store|get") and a JSON object of named arguments. It is answered
// exactly once through its Reply, from any thread; later answers are ignored.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json.hpp"

namespace quorvil::bridge {

using quorvil::Json;

// The outcome of a call: a JSON value, or a rejection with its text.
struct Outcome {
  bool ok = true;
  Json value;  // the result when ok, else the error text as a JSON string
};

class Reply {
 public:
  using Deliver = std::function<void(Outcome)>;

  Reply() = default;
  explicit Reply(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

  void resolve(Json value) const { answer(Outcome{true, std::move(value)}); }
  void reject(std::string message) const { answer(Outcome{false, Json(std::move(message))}); }

  // True once resolve or reject has been called.
  bool answered() const { return state_ && state_->answered.load(); }

 private:
  struct State {
    explicit State(Deliver d) : deliver(std::move(d)) {}
    Deliver deliver;
    std::atomic<bool> answered{false};
  };

  void answer(Outcome outcome) const {
    if (!state_ || state_->answered.exchange(true)) return;
    if (state_->deliver) state_->deliver(std::move(outcome));
  }

  std::shared_ptr<State> state_;
};

// A page-side callback the back end may call many times (progress events,
// notification actions). Sending is thread-safe; messages arrive in order.
class Channel {
 public:
  using Send = std::function<void(const Json&)>;

  // Answers whether the page that opened the channel is still there to hear it.
  using Live = std::function<bool()>;

  Channel() = default;
  Channel(std::uint64_t id, Send send, Live live = {}) : id_(id), send_(std::move(send)), live_(std::move(live)) {}

  std::uint64_t id() const { return id_; }
  void send(const Json& message) const {
    if (send_) send_(message);
  }
  // False once its page has gone (released, reloaded, or its window closing):
  // what is sent then reaches nobody.
  bool live() const { return !live_ || live_(); }

 private:
  std::uint64_t id_ = 0;
  Send send_;
  Live live_;
};

// How a channel travels inside call arguments: {"__quorvil_channel__": <id>}.
inline constexpr std::string_view kChannelKey = "__quorvil_channel__";

struct Invocation {
  std::string window_label;
  std::string command;
  Json args = Json::object();
  Reply reply;
  // Opens the calling page's channel with the given id. Set by the webview layer.
  std::function<Channel(std::uint64_t)> open_channel;

  // For "plugin:<service>|<operation>", the operation; empty otherwise.
  std::string operation() const {
    auto bar = command.find('|');
    return bar == std::string::npos ? std::string() : command.substr(bar + 1);
  }

  // The channel passed under `key`, if the argument is a channel reference.
  std::optional<Channel> channel_arg(std::string_view key) const {
    auto it = args.find(key);
    if (it == args.end() || !it->is_object()) return std::nullopt;
    auto id = it->find(kChannelKey);
    if (id == it->end() || !id->is_number_integer() || !open_channel) return std::nullopt;
    if (!id->is_number_unsigned() && id->get<std::int64_t>() < 0) return std::nullopt;
    return open_channel(id->get<std::uint64_t>());
  }
};

}  // namespace quorvil::bridge
