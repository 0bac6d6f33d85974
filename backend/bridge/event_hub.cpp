/*
 * Keeps the pages' listeners for named events and sends each emitted event down the channel of
 * every matching listener. All access to the listener list happens under mutex_. The *_locked
 * helpers expect the caller to hold it, which lets emit_if_listened check and deliver in one step.
 * register_with exposes listen, unlisten, emit and emit_to to pages as the router's "event"
 * plugin, where bad arguments throw std::invalid_argument.
 */
#include "bridge/event_hub.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quorvil::bridge {

namespace {

std::string required_string(const Json& args, const char* key, const std::string& command) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) {
    throw std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + command +
                                "`: expected a string");
  }
  return it->get<std::string>();
}

// Event names are limited to what the page-side library accepts.
void check_event_name(const std::string& event) {
  // "reminder:due" and "a/b_c-1" pass, while "" or "due now" (a space) throws; cast to unsigned
  // char so bytes above 127 are valid input to isalnum.
  bool valid = !event.empty() && std::all_of(event.begin(), event.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
  if (!valid) {
    throw std::invalid_argument(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
}

// emit_to names its target either as a label or as {"kind": …, "label": …}.
std::string target_label(const Json& args) {
  // A string target is the label itself; an object needs a string "label", and its "kind" is
  // ignored.
  auto target = args.find("target");
  if (target != args.end() && target->is_string()) return target->get<std::string>();
  if (target != args.end() && target->is_object()) {
    auto label = target->find("label");
    if (label != target->end() && label->is_string()) return label->get<std::string>();
  }
  throw std::invalid_argument("invalid args `target` for command `emit_to`: expected a window label");
}

}  // namespace

EventHub::ListenerId EventHub::listen(std::string window_label, std::string event, Channel channel) {
  std::lock_guard lock(mutex_);
  ListenerId id = next_id_++;
  listeners_.push_back(Listener{id, std::move(window_label), std::move(event), std::move(channel)});
  return id;
}

// Both the id and the event name must match, so an id given with the wrong event removes nothing
// and returns false.
bool EventHub::unlisten(const std::string& event, ListenerId id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(listeners_.begin(), listeners_.end(),
                         [&](const Listener& l) { return l.id == id && l.event == event; });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

void EventHub::forget_window(const std::string& window_label) {
  std::lock_guard lock(mutex_);
  // Drops every listener the window registered, whatever its event.
  std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
}

void EventHub::emit(const std::string& event, const Json& payload) { deliver(std::nullopt, event, payload); }

void EventHub::emit_to(const std::string& window_label, const std::string& event, const Json& payload) {
  deliver(window_label, event, payload);
}

bool EventHub::emit_if_listened(const std::string& event, const Json& payload) {
  std::lock_guard lock(mutex_);
  // The check and the delivery share one lock, so no listener can be removed between them.
  if (!has_listener_locked(event)) return false;
  deliver_locked(std::nullopt, event, payload);
  return true;
}

bool EventHub::has_listener(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return has_listener_locked(event);
}

bool EventHub::has_listener_locked(const std::string& event) const {
  return std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.event == event; });
}

void EventHub::deliver(const std::optional<std::string>& window_label, const std::string& event,
                       const Json& payload) {
  std::lock_guard lock(mutex_);
  deliver_locked(window_label, event, payload);
}

void EventHub::deliver_locked(const std::optional<std::string>& window_label, const std::string& event,
                              const Json& payload) {
  for (const auto& listener : listeners_) {
    if (listener.event != event) continue;
    // With no label every listener of the event gets it; with one, only listeners registered from
    // that window do.
    if (window_label && listener.window_label != *window_label) continue;
    // Each listener gets its own message carrying its own id, so the page can tell which of its
    // handlers is meant.
    Json message = Json::object();
    message["event"] = event;
    message["id"] = listener.id;
    message["payload"] = payload;
    listener.channel.send(message);
  }
}

std::size_t EventHub::listener_count() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

void EventHub::register_with(Router& router) {
  router.add_plugin("event", [this](Invocation call) {
    const std::string operation = call.operation();
    const std::string command = call.command;
    if (operation == "listen") {
      auto event = required_string(call.args, "event", "listen");
      check_event_name(event);
      auto channel = call.channel_arg("handler");
      if (!channel) throw std::invalid_argument("invalid args `handler` for command `listen`: expected a channel");
      // Registered under the calling window's label, which is what emit_to and forget_window later
      // match on; the reply is the new listener id.
      call.reply.resolve(listen(call.window_label, std::move(event), *channel));
    } else if (operation == "unlisten") {
      auto event = required_string(call.args, "event", "unlisten");
      auto id = call.args.find("eventId");
      // Only a non-negative integer is accepted, so a negative or fractional eventId throws.
      if (id == call.args.end() || !id->is_number_unsigned()) {
        throw std::invalid_argument("invalid args `eventId` for command `unlisten`: expected an id");
      }
      // The result is ignored: unlistening an unknown id still resolves with null.
      unlisten(event, id->get<ListenerId>());
      call.reply.resolve(nullptr);
    } else if (operation == "emit") {
      auto event = required_string(call.args, "event", "emit");
      check_event_name(event);
      // A call without "payload" emits JSON null.
      emit(event, call.args.value("payload", Json()));
      call.reply.resolve(nullptr);
    } else if (operation == "emit_to") {
      auto event = required_string(call.args, "event", "emit_to");
      check_event_name(event);
      emit_to(target_label(call.args), event, call.args.value("payload", Json()));
      call.reply.resolve(nullptr);
    } else {
      // An unknown operation is rejected through the reply rather than thrown.
      call.reply.reject("command " + command + " not found");
    }
  });
}

}  // namespace quorvil::bridge
