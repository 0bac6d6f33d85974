/*
 * Tests EventHub through the Router, as pages calling plugin:event commands, and directly. Each
 * Page records the messages it receives by channel id. invoke builds an Invocation that carries
 * the page's label and a channel opener, and it reads the outcome through a reply that writes into
 * a local. The cases cover listening, ordered delivery, unlisten, forgetting a window, targeted
 * emits, emit_if_listened, argument validation, and ordering while several threads emit.
 */
#include "bridge/event_hub.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace quorvil::bridge {
namespace {

// A page's channels: every message it receives, by channel id.
struct Page {
  explicit Page(std::string l) : label(std::move(l)) {}
  std::string label;
  // Guards received, because a channel may be fed from whichever thread emits.
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, Json>> received;

  // The channel callback captures this, so a Page must outlive every hub listener that holds one
  // of its channels.
  Channel open(std::uint64_t id) {
    return Channel(id, [this, id](const Json& m) {
      std::lock_guard lock(mutex);
      received.emplace_back(id, m);
    });
  }
};

Outcome invoke(Router& router, Page& page, std::string command, Json args) {
  Outcome result;
  Invocation c;
  c.window_label = page.label;
  c.command = std::move(command);
  c.args = std::move(args);
  // result is read right after router.invoke returns, so this helper sees only outcomes that are
  // given during that call.
  c.reply = Reply([&](Outcome o) { result = std::move(o); });
  // The hub obtains a channel through this opener when it finds a channel reference in the
  // arguments.
  c.open_channel = [&page](std::uint64_t id) { return page.open(id); };
  router.invoke(std::move(c));
  return result;
}

// The object shape a page uses in command arguments to refer to one of its channels by id.
Json channel_ref(std::uint64_t id) { return Json{{"__quorvil_channel__", id}}; }

TEST(EventHub, ListenThroughTheBridgeAndReceiveInOrder) {
  EventHub hub;
  Router router;
  hub.register_with(router);
  Page settings("settings"), other("other");

  auto a = invoke(router, settings, "plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(7)}});
  auto b = invoke(router, other, "plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(3)}});
  ASSERT_TRUE(a.ok) << a.value;
  ASSERT_TRUE(b.ok);
  // Each listen answers with a distinct listener id as its value.
  EXPECT_NE(a.value, b.value);

  for (int i = 0; i < 5; ++i) hub.emit("reminder:water", i);
  // Nothing listens to this event, so no further messages arrive.
  hub.emit("reminder:stand", "stand");

  ASSERT_EQ(settings.received.size(), 5u);
  ASSERT_EQ(other.received.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(settings.received[i].first, 7u);
    // Each message wraps the payload with the event name and the listener id that listen returned.
    EXPECT_EQ(settings.received[i].second,
              (Json{{"event", "reminder:water"}, {"id", a.value}, {"payload", i}}));
    EXPECT_EQ(other.received[i].second["payload"], i);
  }
}

TEST(EventHub, UnlistenAndForgetWindowStopDelivery) {
  EventHub hub;
  Router router;
  hub.register_with(router);
  Page page("settings");
  auto first = invoke(router, page, "plugin:event|listen", {{"event", "e"}, {"handler", channel_ref(1)}});
  invoke(router, page, "plugin:event|listen", {{"event", "e"}, {"handler", channel_ref(2)}});

  // unlisten takes the id returned by listen under the key eventId.
  auto gone = invoke(router, page, "plugin:event|unlisten", {{"event", "e"}, {"eventId", first.value}});
  EXPECT_TRUE(gone.ok);
  hub.emit("e", 1);
  ASSERT_EQ(page.received.size(), 1u);
  EXPECT_EQ(page.received[0].first, 2u);

  // forget_window drops every listener registered from that label, as the count of zero below
  // confirms.
  hub.forget_window("settings");
  hub.emit("e", 2);
  EXPECT_EQ(page.received.size(), 1u);
  EXPECT_EQ(hub.listener_count(), 0u);
}

TEST(EventHub, EmitToReachesOnlyTheTargetWindow) {
  EventHub hub;
  Router router;
  hub.register_with(router);
  Page a("settings"), b("main");
  invoke(router, a, "plugin:event|listen", {{"event", "e"}, {"handler", channel_ref(1)}});
  invoke(router, b, "plugin:event|listen", {{"event", "e"}, {"handler", channel_ref(1)}});

  // target may be a bare label or an object with kind and label, and either form reaches only that
  // window. Plain emit reaches both windows, which gives each page two messages.
  EXPECT_TRUE(invoke(router, a, "plugin:event|emit_to", {{"target", "main"}, {"event", "e"}, {"payload", 1}}).ok);
  EXPECT_TRUE(invoke(router, a, "plugin:event|emit_to",
                     {{"target", {{"kind", "WebviewWindow"}, {"label", "settings"}}}, {"event", "e"}, {"payload", 2}})
                  .ok);
  EXPECT_TRUE(invoke(router, a, "plugin:event|emit", {{"event", "e"}, {"payload", 3}}).ok);
  ASSERT_EQ(a.received.size(), 2u);
  ASSERT_EQ(b.received.size(), 2u);
  EXPECT_EQ(b.received[0].second["payload"], 1);
  EXPECT_EQ(a.received[0].second["payload"], 2);
}

TEST(EventHub, EmitIfListenedDeliversOnlyWhileAPageListens) {
  EventHub hub;
  Router router;
  hub.register_with(router);
  Page page("settings");

  // has_listener and emit_if_listened stay false until a listen exists for that exact event name.
  EXPECT_FALSE(hub.has_listener("reminder:water"));
  EXPECT_FALSE(hub.emit_if_listened("reminder:water", "water"));

  auto id = invoke(router, page, "plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(1)}});
  EXPECT_TRUE(hub.has_listener("reminder:water"));
  EXPECT_FALSE(hub.emit_if_listened("reminder:stand", "stand"));  // another event's listener does not count
  // Returns true here because a page is listening, and the one message arrives.
  EXPECT_TRUE(hub.emit_if_listened("reminder:water", "water"));
  ASSERT_EQ(page.received.size(), 1u);

  invoke(router, page, "plugin:event|unlisten", {{"event", "reminder:water"}, {"eventId", id.value}});
  EXPECT_FALSE(hub.emit_if_listened("reminder:water", "water"));
  invoke(router, page, "plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(2)}});
  hub.forget_window("settings");
  EXPECT_FALSE(hub.emit_if_listened("reminder:water", "water"));
  EXPECT_EQ(page.received.size(), 1u);
}

TEST(EventHub, BadArgumentsAreRejected) {
  EventHub hub;
  Router router;
  hub.register_with(router);
  Page page("settings");
  // Each case either lacks a required field, passes a handler that is not a channel reference,
  // uses an event name with disallowed characters, or names an unknown operation. Each must fail
  // with a string message and leave no listener registered.
  const std::pair<const char*, Json> cases[] = {
      {"plugin:event|listen", {{"event", "e"}}},
      {"plugin:event|listen", {{"event", "e"}, {"handler", 5}}},
      {"plugin:event|listen", {{"event", "bad name!"}, {"handler", channel_ref(1)}}},
      {"plugin:event|listen", {{"handler", channel_ref(1)}}},
      {"plugin:event|unlisten", {{"event", "e"}}},
      {"plugin:event|emit", {{"payload", 1}}},
      {"plugin:event|emit_to", {{"event", "e"}}},
      {"plugin:event|unknown_op", Json::object()},
  };
  for (const auto& [command, args] : cases) {
    auto outcome = invoke(router, page, command, args);
    EXPECT_FALSE(outcome.ok) << command << " " << args.dump();
    EXPECT_TRUE(outcome.value.is_string());
  }
  EXPECT_EQ(hub.listener_count(), 0u);
}

TEST(EventHub, EventsFromOneThreadStayInOrderWhileOthersEmit) {
  EventHub hub;
  Page page("settings");
  // Calls listen directly, without the router, passing the window label, event name and channel.
  hub.listen("settings", "a", page.open(1));
  hub.listen("settings", "b", page.open(2));
  // Two threads emit different events at once. The two streams may interleave, but within each
  // event the payloads must arrive in emission order.
  std::thread t1([&] { for (int i = 0; i < 500; ++i) hub.emit("a", i); });
  std::thread t2([&] { for (int i = 0; i < 500; ++i) hub.emit("b", i); });
  t1.join();
  t2.join();
  int next_a = 0, next_b = 0;
  for (auto& [id, m] : page.received) {
    int& next = id == 1 ? next_a : next_b;
    EXPECT_EQ(m["payload"], next);
    ++next;
  }
  EXPECT_EQ(next_a, 500);
  EXPECT_EQ(next_b, 500);
}

}  // namespace
}  // namespace quorvil::bridge
