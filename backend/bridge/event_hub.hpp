#pragma once

// Delivers back-end events to the pages that listen for them.
//
// A page listens by handing over one of its channels ("plugin:event|listen");
// every event of that name is then sent through the channel as
// {"event", "id", "payload"}, where id is the listener's id. Events reach every
// listening page in the order they were emitted, from whichever thread emits
// them: the hub holds its lock while handing an event to the channels, and a
// channel keeps the order of what it is given.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/invocation.hpp"
#include "bridge/router.hpp"
#include "platform/event_sink.hpp"

namespace quorvil::bridge {

class EventHub final : public EventSink {
 public:
  using ListenerId = std::uint64_t;

  ListenerId listen(std::string window_label, std::string event, Channel channel);
  // True when the listener existed.
  bool unlisten(const std::string& event, ListenerId id);
  // Forgets every listener of a window, e.g. when its page is loaded afresh.
  void forget_window(const std::string& window_label);

  void emit(const std::string& event, const Json& payload) override;
  // Delivers `event` like emit when at least one page listens for it and
  // answers true; answers false and delivers nothing when none does. The
  // check and the delivery happen under one lock, so a page that starts or
  // stops listening meanwhile either gets the event or leaves it to the caller.
  bool emit_if_listened(const std::string& event, const Json& payload);
  bool has_listener(const std::string& event) const;
  // Only to the listeners in the window labelled `window_label`.
  void emit_to(const std::string& window_label, const std::string& event, const Json& payload);

  std::size_t listener_count() const;

  // Adds "plugin:event|listen", "unlisten", "emit" and "emit_to" to `router`.
  void register_with(Router& router);

 private:
  struct Listener {
    ListenerId id;
    std::string window_label;
    std::string event;
    Channel channel;
  };

  void deliver(const std::optional<std::string>& window_label, const std::string& event,
               const Json& payload);
  void deliver_locked(const std::optional<std::string>& window_label, const std::string& event,
                      const Json& payload);
  bool has_listener_locked(const std::string& event) const;

  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  ListenerId next_id_ = 1;
};

}  // namespace quorvil::bridge
