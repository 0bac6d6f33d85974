// get_desk_sources answers what the desk watch finds, when it has found it.

#include "commands/desk_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorvil {
namespace {

using bridge::Invocation;
using bridge::Outcome;

// Answers nullopt when the command has not replied by the time router.invoke returns, so a caller
// can tell a pending answer from a given one.
std::optional<Outcome> ask(const bridge::Router& router, Json args) {
  std::optional<Outcome> outcome;
  Invocation call;
  call.window_label = "settings";
  call.command = "get_desk_sources";
  call.args = std::move(args);
  call.reply = bridge::Reply([&outcome](Outcome o) { outcome = std::move(o); });
  router.invoke(std::move(call));
  return outcome;
}

TEST(DeskCommands, AnswersTheSourcesOnceTheyAreFound) {
  std::vector<std::function<void(DeskSources)>> waiting;
  bridge::Router router;
  // The watch stores each completion callback and does not call it, so the test decides when the
  // desktop answer arrives.
  register_desk_commands(router, [&](std::function<void(DeskSources)> done) { waiting.push_back(std::move(done)); });

  std::optional<Outcome> outcome;
  Invocation call;
  // No window_label is set here, and the command still answers.
  call.command = "get_desk_sources";
  call.args = Json::object();
  call.reply = bridge::Reply([&outcome](Outcome o) { outcome = std::move(o); });
  router.invoke(std::move(call));
  EXPECT_FALSE(outcome.has_value()) << "nothing is answered before the desktop was asked";
  ASSERT_EQ(waiting.size(), 1u);
  // Calling the stored callback is what sends the reply; the three flags map in order to away, dnd
  // and fullscreen.
  waiting[0](DeskSources{true, false, true});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->ok);
  EXPECT_EQ(outcome->value.dump(), R"({"away":true,"dnd":false,"fullscreen":true})");
}

TEST(DeskCommands, ArgumentsAreIgnoredAndNoWatchMeansNothingCanBeTold) {
  bridge::Router router;
  // With a null watch the command answers at once, with every flag false.
  register_desk_commands(router, nullptr);
  // An empty object, an object with a wrongly typed away, and JSON null all give the same answer,
  // because the command reads no arguments.
  for (Json args : {Json::object(), Json::parse(R"({"away":5})"), Json(nullptr)}) {
    auto outcome = ask(router, args);
    ASSERT_TRUE(outcome.has_value()) << args.dump();
    EXPECT_TRUE(outcome->ok);
    EXPECT_EQ(outcome->value.dump(), R"({"away":false,"dnd":false,"fullscreen":false})");
  }
}

}  // namespace
}  // namespace quorvil
