#include "tray/tray_presence.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvil::tray {
namespace {

// Records what the presence asks of the app, in one list so the order shows.
struct Recorder : EventSink {
  std::vector<std::string> seen;
  void emit(const std::string& event, const Json& payload) override {
    seen.push_back(event + " " + payload.dump());
  }
};

struct Presence {
  Recorder recorder;
  TrayPresence presence{
      {&recorder, [this] { recorder.seen.push_back("window"); },
       [this](std::string_view line) { recorder.seen.push_back("line " + std::string(line)); }}};
};

// Steps: "host", "none" (the watch's answers) and "wait" (the start-up wait ends).
struct Story {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> seen;
  bool host_at_end;
};

const std::string kFalse = "tray:status {\"host\":false}";
const std::string kTrue = "tray:status {\"host\":true}";
const std::string kWindow = "window";
const std::string kLine = "line " + std::string(kNoHostLine);

TEST(TrayPresence, StartUpStories) {
  const Story stories[] = {
      // A panel answers first: nothing to show, and nothing changes for pages.
      {"host at start", {"host", "wait"}, {}, true},
      {"host at start, repeated", {"host", "host", "wait"}, {}, true},
      // No host: pages hear it at once, the window waits for the wait's end.
      {"no host", {"none", "wait"}, {kFalse, kLine, kWindow}, false},
      {"no host, repeated answers",
       {"none", "none", "wait", "none"},
       {kFalse, kLine, kWindow},
       false},
      // No answer at all within the wait counts as no host.
      {"no answer", {"wait"}, {kFalse, kLine, kWindow}, false},
      // A panel that comes up during the wait (a login) spares the window.
      {"host during the wait", {"none", "host", "wait"}, {kFalse, kTrue}, true},
      // Once per run: a host that comes and goes later never brings the window back.
      {"host later, then gone",
       {"none", "wait", "host", "none", "wait", "host"},
       {kFalse, kLine, kWindow, kTrue, kFalse, kTrue},
       true},
      {"host at start, gone later", {"host", "wait", "none"}, {kFalse}, false},
  };
  for (const auto& story : stories) {
    SCOPED_TRACE(story.name);
    Presence p;
    for (const auto& step : story.steps) {
      if (step == "wait") {
        p.presence.start_up_wait_over();
      } else {
        p.presence.host_changed(step == "host");
      }
    }
    EXPECT_EQ(p.recorder.seen, story.seen);
    EXPECT_EQ(p.presence.host(), story.host_at_end);
    EXPECT_TRUE(p.presence.settled());
  }
}

TEST(TrayPresence, UnsettledUntilAHostOrTheWaitsEnd) {
  Presence p;
  EXPECT_FALSE(p.presence.settled());
  EXPECT_TRUE(p.presence.host());  // no notice while the question is open
  p.presence.host_changed(false);
  EXPECT_FALSE(p.presence.settled());
  p.presence.host_changed(true);
  EXPECT_TRUE(p.presence.settled());
}

TEST(TrayPresence, CommandAnswersTheCurrentStatus) {
  Presence p;
  bridge::Router router;
  p.presence.register_with(router);
  auto ask = [&router] {
    std::optional<bridge::Outcome> outcome;
    bridge::Invocation call;
    call.window_label = "settings";
    call.command = std::string(kTrayStatusCommand);
    call.reply = bridge::Reply([&outcome](bridge::Outcome o) { outcome = std::move(o); });
    router.invoke(std::move(call));
    EXPECT_TRUE(outcome && outcome->ok);
    return outcome ? outcome->value : Json();
  };
  EXPECT_EQ(ask(), (Json{{"host", true}}));
  p.presence.start_up_wait_over();
  EXPECT_EQ(ask(), (Json{{"host", false}}));
  p.presence.host_changed(true);
  EXPECT_EQ(ask(), (Json{{"host", true}}));
}

}  // namespace
}  // namespace quorvil::tray
