/*
 * Tests join a TrayEnd and a HostEnd over a real Unix socket pair and check how the two ends
 * exchange newline-ended JSON messages. A page's call goes through HostEnd::forward_call onto the
 * socket; Wire::pump feeds it to TrayEnd::receive, which routes it through a bridge::Router, and
 * the reply travels back to complete the page's Reply. Window operations travel the other way,
 * through TrayEnd::window_operation into the host's handler. Channel messages and events from a
 * bridge::EventHub reach the host's deliver_channel. Further tests check refusal of malformed,
 * oversized and too deeply nested messages, what retiring, page loads and either side's death do
 * to listeners and waiting calls, and LineReader's line cutting.
 */
#include "page_lifetime/window_host_link.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quorvil::page_lifetime {
namespace {

using bridge::Invocation;
using bridge::Outcome;
using bridge::Reply;

// A tray end and a host end joined by a real socket pair. Nothing runs by
// itself: pump() moves whatever was written across, both ways, until quiet.
class Wire {
 public:
  // `shared`: an event hub of the tray's that another wire uses too.
  explicit Wire(const bridge::Router& router, std::string label = "settings", bridge::EventHub* shared = nullptr)
      : events(shared ? *shared : own_events_) {
    // Non-blocking, so move() can read until the socket is drained and return instead of blocking.
    // fds_[0] is the tray's end and fds_[1] the host's.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_.data()) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    // The tray's handlers only record what the host reports, for the tests to inspect.
    TrayEnd::Handlers tray_handlers;
    tray_handlers.window_ready = [this] { ++ready; };
    tray_handlers.visibility_changed = [this](bool visible) { visibility.push_back(visible); };
    tray_handlers.background_changed = [this](const std::string& color) { backgrounds.push_back(color); };
    tray_handlers.diagnostic = [this](const std::string& line) { tray_diagnostics.push_back(line); };
    // The tray writes on fds_[0]. The default label "settings" is the one label TrayRouter's
    // permission check lets through.
    tray = std::make_unique<TrayEnd>(std::move(label), router, events, writer(fds_[0]), tray_handlers);

    HostEnd::Handlers host_handlers;
    host_handlers.start = [this](bool visible, const std::string& background) {
      started.emplace_back(visible, background);
    };
    host_handlers.open = [this] { ++opened; };
    // Answers in three ways: is_visible resolves at once, "later" is parked unanswered in held so
    // host death can be tested, and anything else is rejected.
    host_handlers.window_operation = [this](Invocation call) {
      window_calls.push_back(call.command);
      if (call.command == "plugin:window|is_visible") call.reply.resolve(true);
      else if (call.command == "plugin:window|later") held.push_back(call.reply);
      else call.reply.reject("window.nothing is not supported");
    };
    host_handlers.deliver_channel = [this](std::uint64_t channel, const Json& message) {
      delivered.emplace_back(channel, message);
    };
    host_handlers.diagnostic = [this](const std::string& line) { host_diagnostics.push_back(line); };
    host = std::make_unique<HostEnd>(writer(fds_[1]), host_handlers);
  }
  // Both ends are reset, host first, before the descriptors their writers use are closed.
  ~Wire() {
    host.reset();
    tray.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  // Repeats until a full round moves nothing either way, because handling bytes on one side can
  // write more to the other, as with a call, its channel messages and its reply. The second move
  // comes first in its expression, so the host side is read even when the tray side already moved
  // bytes.
  void pump() {
    for (bool moved = true; moved;) {
      // Bytes readable on fds_[0] were written by the host on fds_[1], so they go to the tray.
      moved = move(fds_[0], [this](std::string_view b) { tray->receive(b); });
      moved = move(fds_[1], [this](std::string_view b) { host->receive(b); }) || moved;
    }
  }
  // Raw text as if written by the host (to the tray) or by the tray (to the host).
  void write_to_tray(const std::string& raw) { write_all(fds_[1], raw); }
  // Writes on the tray's descriptor, so the host's side receives the text.
  void write_to_host(const std::string& raw) { write_all(fds_[0], raw); }

  // Calls `command` as the page would; answers the outcome once pumped.
  std::shared_ptr<std::optional<Outcome>> call(const std::string& command, Json args = Json::object()) {
    // Shared between the caller and the Reply's lambda. It stays empty until the reply arrives,
    // which is on a pump or, after tray_gone, at once.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    host->forward_call(command, std::move(args), Reply([outcome](Outcome o) { *outcome = std::move(o); }));
    return outcome;
  }


 private:
  // Declared before tray, so it is destroyed after the tray end built on it.
  bridge::EventHub own_events_;

 public:
  // Either own_events_ or a hub shared from another wire. That wire must outlive this one, which
  // is why the test using it declares the old host's wire first.
  bridge::EventHub& events;
  std::unique_ptr<TrayEnd> tray;
  std::unique_ptr<HostEnd> host;
  std::vector<bool> visibility;
  std::vector<std::string> backgrounds;
  std::vector<std::string> tray_diagnostics, host_diagnostics;
  std::vector<std::pair<bool, std::string>> started;
  int opened = 0;
  int ready = 0;
  std::vector<std::string> window_calls;
  // Replies the host parked for "plugin:window|later", kept so a test can answer one after the
  // host has gone.
  std::vector<Reply> held;
  std::vector<std::pair<std::uint64_t, Json>> delivered;

 private:
  // Both ends' writers take the same mutex, so each line is written whole before another starts.
  SendLine writer(int fd) {
    return [this, fd](std::string line) {
      std::lock_guard lock(write_mutex_);
      write_all(fd, line);
    };
  }
  static void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      auto n = ::write(fd, bytes.data(), bytes.size());
      // A return of zero or less throws instead of retrying. On this non-blocking socket that
      // includes a full send buffer.
      if (n <= 0) throw std::runtime_error("socket write failed");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Reads until read returns zero or less, which on a drained non-blocking socket happens at once.
  // Pieces of up to 64 KiB are handed on as they come, not cut at newlines, so each end must put
  // lines back together itself. Returns whether any byte arrived.
  static bool move(int fd, const std::function<void(std::string_view)>& to) {
    bool moved = false;
    std::array<char, 65536> buffer;
    for (;;) {
      auto n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) return moved;
      moved = true;
      to(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
  }

  std::array<int, 2> fds_{};
  std::mutex write_mutex_;
};

// The tray's router: a few commands, the event hub, and a permission check
// that lets only the window "settings" use services.
struct TrayRouter {
  bridge::Router router;
  std::vector<std::string> labels_seen;
  std::vector<bridge::Channel> channels;
  TrayRouter() {
    // Records every label it is asked about and refuses each window other than "settings". An
    // error string refuses the call and nullopt lets it through.
    router.set_permission_check([this](const Invocation& call) -> std::optional<std::string> {
      labels_seen.push_back(call.window_label);
      if (call.window_label != "settings") return call.command + " not allowed on window \"" + call.window_label + "\"";
      return std::nullopt;
    });
    router.add_command("add", [](Invocation call) {
      call.reply.resolve(call.args.at("a").get<int>() + call.args.at("b").get<int>());
    });
    router.add_command("fail", [](Invocation call) { call.reply.reject("it failed"); });
    // The answer is ten characters longer than kMaxMessageBytes, so it cannot cross as one line.
    router.add_command("big", [](Invocation call) { call.reply.resolve(std::string(kMaxMessageBytes + 10, 'x')); });
    // An array nested `levels` deep.
    router.add_command("deep", [](Invocation call) {
      Json value = Json::array();
      // Starts from an empty array at depth 1 and wraps it once per loop. For levels 3 the loop
      // runs twice, giving [[[]]] at depth 3; levels of 1 or less leave [].
      for (int level = 1; level < call.args.at("levels").get<int>(); ++level) value = Json::array({std::move(value)});
      call.reply.resolve(std::move(value));
    });
    router.add_command("count_to_three", [this](Invocation call) {
      auto channel = call.channel_arg("on");
      if (!channel) throw std::invalid_argument("no channel");
      // Kept so tests can send on the channel later and ask whether it is still live.
      channels.push_back(*channel);
      // The three messages are sent before the reply resolves, so they reach the host ahead of it.
      for (int n = 1; n <= 3; ++n) channel->send(Json{{"n", n}});
      call.reply.resolve(nullptr);
    });
  }
};

// The marker object a page passes in place of a channel. Its id comes back as the channel number
// in delivered.
Json channel_ref(std::uint64_t id) { return Json{{"__quorvil_channel__", id}}; }

TEST(WindowHostLink, ACallIsAnsweredAcrossTheSocket) {
  TrayRouter tray;
  Wire wire(tray.router);
  auto sum = wire.call("add", {{"a", 2}, {"b", 3}});
  auto failed = wire.call("fail");
  auto unknown = wire.call("no_such_command");
  // Calls are only written to the socket; nothing is answered until pump runs, so all three are
  // still waiting.
  EXPECT_EQ(wire.host->pending_calls(), 3u);
  wire.pump();
  ASSERT_TRUE(sum->has_value() && failed->has_value() && unknown->has_value());
  EXPECT_TRUE((*sum)->ok);
  EXPECT_EQ((*sum)->value, 5);
  EXPECT_FALSE((*failed)->ok);
  EXPECT_EQ((*failed)->value, "it failed");
  // An unknown command still gets an answer, a rejection with a message.
  EXPECT_EQ((*unknown)->value, "command no_such_command not found");
  EXPECT_EQ(wire.host->pending_calls(), 0u);
}

TEST(WindowHostLink, ServiceCallsAreCheckedUnderTheLabelTheTrayRecorded) {
  TrayRouter tray;
  Wire settings(tray.router, "settings");
  Wire other(tray.router, "main");
  // A host cannot name another window: the label is the tray end's own.
  other.write_to_tray(R"({"type":"call","id":1,"page":0,"cmd":"plugin:store|get","window_label":"settings"})"
                      "\n");
  // labels_seen now starts with "main": the window_label inside the raw message played no part.
  other.pump();
  auto allowed = settings.call("plugin:nothing|get");
  settings.pump();
  EXPECT_EQ(tray.labels_seen, (std::vector<std::string>{"main", "settings"}));
  // The "settings" call passes the check, and then the router reports the missing plugin.
  EXPECT_EQ((*allowed)->value, "plugin nothing not found");
}

TEST(WindowHostLink, ChannelMessagesArriveInOrderForTheCurrentPageOnly) {
  TrayRouter tray;
  Wire wire(tray.router);
  auto done = wire.call("count_to_three", {{"on", channel_ref(7)}});
  wire.pump();
  ASSERT_TRUE(done->has_value() && (*done)->ok);
  ASSERT_EQ(wire.delivered.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(wire.delivered[n - 1].first, 7u);
    EXPECT_EQ(wire.delivered[n - 1].second, Json({{"n", n}}));
  }
  // After a new page loads, the old page's channel is silent.
  wire.host->page_loaded();
  wire.pump();
  // Sending on the old page's channel delivers nothing to the host.
  tray.channels.front().send(Json{{"n", 4}});
  wire.pump();
  EXPECT_EQ(wire.delivered.size(), 3u);
}

// Whoever keeps a page's channel can tell when no page is left to hear it.
TEST(WindowHostLink, AChannelIsLiveOnlyWhileItsPageIsTheHostsCurrentOne) {
  // Three ways for a page to end. Each runs against a fresh router and wire, and SCOPED_TRACE
  // names the one that fails.
  const std::vector<std::pair<const char*, std::function<void(Wire&)>>> endings = {
      {"a new page loaded", [](Wire& wire) { wire.host->page_loaded(); }},
      {"the host retiring", [](Wire& wire) { wire.tray->retire(); }},
      {"the host gone", [](Wire& wire) { wire.tray->host_gone(); }},
  };
  for (const auto& [ending, end_page] : endings) {
    SCOPED_TRACE(ending);
    TrayRouter tray;
    Wire wire(tray.router);
    // Announcing the first page ties the channel made next to that page.
    wire.host->page_loaded();  // the first page, as the host announces it
    wire.call("count_to_three", {{"on", channel_ref(7)}});
    wire.pump();
    ASSERT_EQ(tray.channels.size(), 1u);
    EXPECT_TRUE(tray.channels.front().live());
    end_page(wire);
    wire.pump();
    EXPECT_FALSE(tray.channels.front().live());
  }
}

TEST(WindowHostLink, EventsReachAListeningPageAndANewPageForgetsTheListeners) {
  TrayRouter tray;
  Wire wire(tray.router);
  // Puts the event plugin's commands, such as plugin:event|listen, on the router.
  wire.events.register_with(tray.router);
  auto id = wire.call("plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(3)}});
  wire.pump();
  ASSERT_TRUE(id->has_value() && (*id)->ok) << (*id)->value;
  wire.events.emit("reminder:water", "water");
  wire.pump();
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_EQ(wire.delivered[0].first, 3u);
  // The event reaches handler channel 3 as an object whose "payload" carries the emitted value.
  EXPECT_EQ(wire.delivered[0].second["payload"], "water");

  wire.host->page_loaded();
  wire.pump();
  // Loading a new page removes that page's listeners from the hub.
  EXPECT_EQ(wire.events.listener_count(), 0u);
}

TEST(WindowHostLink, ARetiringHostLosesItsListenersButItsCallsAreStillAnswered) {
  TrayRouter tray;
  Wire wire(tray.router);
  wire.events.register_with(tray.router);
  auto id = wire.call("plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(3)}});
  wire.pump();
  ASSERT_TRUE(id->has_value() && (*id)->ok);

  wire.tray->retire();
  // Events go elsewhere from now on, and the page cannot take them back.
  EXPECT_FALSE(wire.events.emit_if_listened("reminder:water", "water"));
  auto again = wire.call("plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(4)}});
  // A call the page makes about an event it was handed before still goes through.
  auto sum = wire.call("add", {{"a", 2}, {"b", 3}});
  wire.pump();
  ASSERT_TRUE(again->has_value() && sum->has_value());
  // The listen made after retire is rejected, while the plain call alongside it succeeds.
  EXPECT_FALSE((*again)->ok);
  EXPECT_EQ((*again)->value, "the window is closing");
  EXPECT_TRUE((*sum)->ok);
  EXPECT_EQ(wire.events.listener_count(), 0u);
}

TEST(WindowHostLink, AHostLetGoAfterItRetiredLeavesTheListenersOfTheHostThatFollowed) {
  TrayRouter tray;
  Wire old_host(tray.router);
  old_host.events.register_with(tray.router);
  old_host.call("plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(3)}});
  old_host.pump();
  old_host.tray->retire();

  // The window is opened again before the retired host has ended.
  Wire new_host(tray.router, "settings", &old_host.events);
  auto id = new_host.call("plugin:event|listen", {{"event", "reminder:water"}, {"handler", channel_ref(5)}});
  new_host.pump();
  ASSERT_TRUE(id->has_value() && (*id)->ok);

  // The old host's late page load and its final host_gone must not clear the listener the new host
  // registered on the shared hub.
  old_host.host->page_loaded();  // a late page message from the old host
  old_host.pump();
  old_host.tray->host_gone();
  // One listener is left, the new host's, and the event goes only to its channel 5.
  EXPECT_EQ(new_host.events.listener_count(), 1u);
  EXPECT_TRUE(new_host.events.emit_if_listened("reminder:water", "water"));
  new_host.pump();
  ASSERT_EQ(new_host.delivered.size(), 1u);
  EXPECT_EQ(new_host.delivered[0].first, 5u);
  EXPECT_TRUE(old_host.delivered.empty());
}

TEST(WindowHostLink, WindowOperationsRunInTheHostAndStartAndOpenReachIt) {
  TrayRouter tray;
  Wire wire(tray.router);
  // start and open are written to the host and reach its handlers on the next pump.
  wire.tray->start(false, "#101418");
  wire.tray->open();
  std::optional<Outcome> visible, unsupported;
  Invocation ask;
  ask.command = "plugin:window|is_visible";
  ask.reply = Reply([&](Outcome o) { visible = std::move(o); });
  // The operation crosses to the host, whose handler answers it; the Outcome is filled in once
  // pumped.
  wire.tray->window_operation(std::move(ask));
  Invocation other;
  other.command = "plugin:window|nothing";
  other.reply = Reply([&](Outcome o) { unsupported = std::move(o); });
  wire.tray->window_operation(std::move(other));
  wire.pump();
  EXPECT_EQ(wire.started, (std::vector<std::pair<bool, std::string>>{{false, "#101418"}}));
  EXPECT_EQ(wire.opened, 1);
  ASSERT_TRUE(visible && unsupported);
  EXPECT_TRUE(visible->ok);
  EXPECT_EQ(visible->value, true);
  EXPECT_FALSE(unsupported->ok);

  // Notifications from host to tray arrive in the order sent: both visibility changes are kept,
  // true then false.
  wire.host->window_ready();
  wire.host->set_visible(true);
  wire.host->set_visible(false);
  wire.host->set_background("#fafafa");
  wire.pump();
  EXPECT_EQ(wire.ready, 1);
  EXPECT_EQ(wire.visibility, (std::vector<bool>{true, false}));
  EXPECT_EQ(wire.backgrounds, (std::vector<std::string>{"#fafafa"}));
}

TEST(WindowHostLink, HostDeathRejectsWaitingOperationsAndForgetsTheWindow) {
  TrayRouter tray;
  Wire wire(tray.router);
  wire.events.register_with(tray.router);
  wire.call("plugin:event|listen", {{"event", "reminder:stand"}, {"handler", channel_ref(1)}});
  wire.pump();
  ASSERT_EQ(wire.events.listener_count(), 1u);

  std::optional<Outcome> waiting;
  Invocation later;
  later.command = "plugin:window|later";  // the host holds it unanswered
  later.reply = Reply([&](Outcome o) { waiting = std::move(o); });
  wire.tray->window_operation(std::move(later));
  wire.pump();
  ASSERT_EQ(wire.held.size(), 1u);
  EXPECT_FALSE(waiting);

  // host_gone answers the held operation at once, without a pump, and drops the window's
  // listeners.
  wire.tray->host_gone();
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(waiting->ok);
  EXPECT_EQ(waiting->value, "the window has gone");
  EXPECT_EQ(wire.events.listener_count(), 0u);
  EXPECT_FALSE(wire.tray->host_alive());

  // Nothing more goes to a host that is gone; an answer arriving late is ignored.
  wire.held.front().resolve(true);
  std::optional<Outcome> after;
  Invocation again;
  again.command = "plugin:window|is_visible";
  again.reply = Reply([&](Outcome o) { after = std::move(o); });
  // With the host gone, the operation is rejected at once with "window not found" and never
  // written, so window_calls still holds only the parked "later".
  wire.tray->window_operation(std::move(again));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->value, "window not found");
  wire.pump();
  EXPECT_EQ(wire.window_calls.size(), 1u);
}

TEST(WindowHostLink, TrayDeathRejectsThePagesWaitingCalls) {
  TrayRouter tray;
  Wire wire(tray.router);
  auto first = wire.call("add", {{"a", 1}, {"b", 1}});
  auto second = wire.call("fail");
  // tray_gone rejects every waiting call at once.
  wire.host->tray_gone();
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_FALSE((*first)->ok);
  EXPECT_EQ((*first)->value, "the app is shutting down");
  // A call made after the tray has gone is rejected at once too.
  auto late = wire.call("add", {{"a", 1}, {"b", 1}});
  ASSERT_TRUE(late->has_value());
  EXPECT_FALSE((*late)->ok);
}

TEST(WindowHostLink, MalformedMessagesAreRefusedAndTheLinkCarriesOn) {
  TrayRouter tray;
  Wire wire(tray.router);
  // Each line is faulty in a different way, from text that is not JSON to a value that is not an
  // object, a missing or unknown type, missing or negative fields, a field of the wrong type, and
  // 100 nested arrays.
  const std::vector<std::string> bad = {
      "not json at all",
      "[1, 2, 3]",
      R"({"cmd":"add"})",
      R"({"type":"teleport"})",
      R"({"type":"call","cmd":"add"})",
      R"({"type":"call","id":-1,"page":0,"cmd":"add"})",
      R"({"type":"visible","visible":"yes"})",
      R"({"type":"window-result","id":1})",
      std::string(100, '[') + std::string(100, ']'),
  };
  for (const auto& line : bad) wire.write_to_tray(line + "\n");
  wire.pump();
  // One diagnostic per line shows that each bad line is refused alone and the lines after it are
  // still read.
  EXPECT_EQ(wire.tray_diagnostics.size(), bad.size());
  for (const auto& line : wire.tray_diagnostics) EXPECT_TRUE(line.starts_with("message refused")) << line;

  // A call whose arguments are not an object is answered with an error.
  wire.write_to_tray(R"({"type":"call","id":41,"page":0,"cmd":"add","args":[1]})" "\n");
  wire.pump();
  // The diagnostic count is unchanged: a call whose arguments are not an object is answered, not
  // refused as a message.
  EXPECT_EQ(wire.tray_diagnostics.size(), bad.size());

  auto sum = wire.call("add", {{"a", 20}, {"b", 22}});
  wire.pump();
  ASSERT_TRUE(sum->has_value());
  EXPECT_EQ((*sum)->value, 42);

  // Two bad lines to the host, text that is not JSON and a reply with a string id, each give one
  // host diagnostic.
  wire.write_to_host("}{\n" R"({"type":"reply","id":"x","ok":true})" "\n");
  wire.pump();
  EXPECT_EQ(wire.host_diagnostics.size(), 2u);
}

TEST(WindowHostLink, AnOversizedMessageIsRefusedWholeAndTheNextOneWorks) {
  TrayRouter tray;
  bridge::EventHub events;
  std::vector<std::string> diagnostics;
  std::vector<std::string> sent;
  TrayEnd::Handlers handlers;
  handlers.diagnostic = [&](const std::string& line) { diagnostics.push_back(line); };
  // A TrayEnd with no socket: its writer collects lines in sent, so receive can be called directly
  // and its answers to these calls appear at once.
  TrayEnd end("settings", tray.router, events, [&](std::string line) { sent.push_back(std::move(line)); },
              std::move(handlers));
  // Arrives in pieces, as a socket delivers it.
  std::string huge = R"({"type":"call","id":1,"page":0,"cmd":"add","args":{"pad":")" +
                     std::string(kMaxMessageBytes, 'x') + "\"}}\n";
  // Fed in 64 KiB pieces, as move() would deliver it. The line holds kMaxMessageBytes of padding
  // plus its framing, so it is over the limit.
  for (std::size_t at = 0; at < huge.size(); at += 65536) end.receive(std::string_view(huge).substr(at, 65536));
  // After the refused line the reader starts again at its newline, so call 2 is answered with 3.
  end.receive(R"({"type":"call","id":2,"page":0,"cmd":"add","args":{"a":1,"b":2}})" "\n");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].find("longer than"), std::string::npos);
  ASSERT_EQ(sent.size(), 1u);
  // parse_message turns the sent line back into JSON for comparison.
  EXPECT_EQ(*parse_message(sent[0], nullptr), Json::parse(R"({"type":"reply","id":2,"ok":true,"value":3})"));

  // An answer too large to cross becomes an error the page can see.
  end.receive(R"({"type":"call","id":3,"page":0,"cmd":"big"})" "\n");
  ASSERT_EQ(sent.size(), 2u);
  auto reply = *parse_message(sent[1], nullptr);
  // The failed answer keeps the call's id, so the page can match it to its call.
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["id"], 3);
}

TEST(WindowHostLink, AnAnswerNestedTooDeeplyForTheHostIsStillAnAnswer) {
  TrayRouter tray;
  Wire wire(tray.router);
  // The reply object wraps the value once more: 63 levels fit the host's limit of 64, 64 do not.
  auto fits = wire.call("deep", {{"levels", 63}});
  auto too_deep = wire.call("deep", {{"levels", 64}});
  wire.pump();
  ASSERT_TRUE(fits->has_value() && too_deep->has_value());
  EXPECT_TRUE((*fits)->ok);
  // The value reaching the page keeps all 63 levels.
  EXPECT_EQ(json_nesting_depth((*fits)->value), 63u);
  EXPECT_FALSE((*too_deep)->ok);
  // The answer that is too deep becomes an error reply. Nothing is left waiting, and the host logs
  // no diagnostic.
  EXPECT_EQ((*too_deep)->value, "the answer is too large or too deeply nested to send");
  EXPECT_EQ(wire.host->pending_calls(), 0u);
  EXPECT_TRUE(wire.host_diagnostics.empty());
}

TEST(LineReader, CutsLinesAcrossPiecesAndRefusesLongOnes) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::size_t errors;
  };
  // The limit is 5 bytes. "12345" fits exactly, and "123456" is refused as one error before
  // reading resumes at "ok". Spread over pieces, 3+3+2 = 8 bytes still counts as one error, not
  // one per piece. "abc" with no newline is held back and yields no line.
  const std::vector<Case> cases = {
      {"whole lines", {"ab\ncd\n"}, {"ab", "cd"}, 0},
      {"split line", {"a", "b", "c\n"}, {"abc"}, 0},
      {"exactly the limit", {"12345\n"}, {"12345"}, 0},
      {"one over", {"123456\nok\n"}, {"ok"}, 1},
      {"over across pieces", {"123", "456", "78\nok\n"}, {"ok"}, 1},
      {"no newline yet", {"abc"}, {}, 0},
      {"empty line", {"\n"}, {""}, 0},
  };
  for (const auto& c : cases) {
    // A fresh reader for each case, so bytes held from one case cannot reach the next.
    LineReader reader(5);
    std::vector<std::string> lines;
    std::size_t errors = 0;
    for (const auto& piece : c.pieces) {
      reader.feed(piece, [&](std::string_view line) { lines.emplace_back(line); },
                  [&](const std::string&) { ++errors; });
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
  }
}

}  // namespace
}  // namespace quorvil::page_lifetime
