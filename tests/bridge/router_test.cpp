/*
 * Tests Router dispatch: exact command names, routing of plugin:name|operation, a permission hook
 * that runs before the handler, exceptions turned into rejections, and replies that settle only
 * once even when answered late from several threads. Answers collects tagged outcomes under a
 * mutex because replies can arrive on worker threads.
 */
#include "bridge/router.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace quorvil::bridge {
namespace {

struct Answers {
  std::mutex mutex;
  std::vector<std::pair<int, Outcome>> list;
  void add(int tag, Outcome o) {
    std::lock_guard lock(mutex);
    list.emplace_back(tag, std::move(o));
  }
};

// The window defaults to settings; the reply records its outcome under the given tag.
Invocation call(std::string command, Answers& answers, int tag, std::string window = "settings") {
  Invocation invocation;
  invocation.window_label = std::move(window);
  invocation.command = std::move(command);
  invocation.reply = Reply([&answers, tag](Outcome o) { answers.add(tag, std::move(o)); });
  return invocation;
}

TEST(Router, UnknownCommandsAndServicesAreRejected) {
  Router router;
  router.add_command("get_reminder_state", [](Invocation c) { c.reply.resolve(true); });
  Answers answers;
  // Names match exactly, so the capitalized variant is not found. An unknown plugin and a plugin
  // name without "|operation" are rejected as well.
  router.invoke(call("Get_reminder_state", answers, 1));
  router.invoke(call("plugin:nothing|at_all", answers, 2));
  router.invoke(call("plugin:store", answers, 3));
  router.invoke(call("get_reminder_state", answers, 4));
  ASSERT_EQ(answers.list.size(), 4u);
  EXPECT_FALSE(answers.list[0].second.ok);
  EXPECT_EQ(answers.list[0].second.value, "command Get_reminder_state not found");
  EXPECT_FALSE(answers.list[1].second.ok);
  EXPECT_FALSE(answers.list[2].second.ok);
  EXPECT_TRUE(answers.list[3].second.ok);
}

TEST(Router, PermissionCheckRunsBeforeTheService) {
  Router router;
  int service_runs = 0;
  router.add_plugin("store", [&](Invocation c) {
    ++service_runs;
    c.reply.resolve(nullptr);
  });
  // The hook returns a reason to deny. The router then rejects with that reason and never calls
  // the handler.
  router.set_permission_check([](const Invocation& c) -> std::optional<std::string> {
    if (c.window_label != "settings") return "not allowed";
    return std::nullopt;
  });
  Answers answers;
  router.invoke(call("plugin:store|get", answers, 1, "main"));
  router.invoke(call("plugin:store|get", answers, 2, "settings"));
  EXPECT_EQ(service_runs, 1);
  ASSERT_EQ(answers.list.size(), 2u);
  EXPECT_EQ(answers.list[0].second.value, "not allowed");
  EXPECT_TRUE(answers.list[1].second.ok);
}

TEST(Router, HandlerErrorsBecomeRejectionsAndLaterAnswersAreIgnored) {
  Router router;
  // An exception thrown before any answer becomes a rejection whose value is the exception's
  // message.
  router.add_command("throws", [](Invocation) { throw std::runtime_error("broken"); });
  // Only the first settle counts; the later resolve and reject are dropped.
  router.add_command("twice", [](Invocation c) {
    c.reply.resolve(1);
    c.reply.resolve(2);
    c.reply.reject("late");
  });
  // An exception after the handler has answered leaves that answer in place.
  router.add_command("answers_then_throws", [](Invocation c) {
    c.reply.resolve(1);
    throw std::runtime_error("after");
  });
  Answers answers;
  router.invoke(call("throws", answers, 1));
  router.invoke(call("twice", answers, 2));
  router.invoke(call("answers_then_throws", answers, 3));
  ASSERT_EQ(answers.list.size(), 3u);
  EXPECT_EQ(answers.list[0].second.value, "broken");
  EXPECT_EQ(answers.list[1].second.value, 1);
  EXPECT_EQ(answers.list[2].second.value, 1);
}

TEST(Router, TaskRepliesMayComeOutOfOrderButEachCallIsAnsweredOnce) {
  Router router;
  std::vector<std::thread> workers;
  std::vector<Reply> pending;
  // Keeping a copy of the reply lets the handler return without answering. The call stays open
  // until a copy settles it, and the copies share one settled state.
  router.add_command("task", [&](Invocation c) { pending.push_back(c.reply); });
  Answers answers;
  constexpr int kCalls = 64;
  for (int i = 0; i < kCalls; ++i) router.invoke(call("task", answers, i));
  ASSERT_EQ(pending.size(), static_cast<std::size_t>(kCalls));
  // Answer from several threads at once, in reverse, each reply twice.
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = kCalls - 1; i >= 0; --i) {
        // Thread t answers the calls whose index has remainder t mod 4, so each call is answered
        // by exactly one thread.
        if (i % 4 == t) {
          pending[i].resolve(i);
          // This second resolve must be ignored, which the per-tag count of one below confirms.
          pending[i].resolve(-1);
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  ASSERT_EQ(answers.list.size(), static_cast<std::size_t>(kCalls));
  std::vector<int> seen(kCalls, 0);
  for (auto& [tag, outcome] : answers.list) {
    // Each value equals its tag, which shows that no reply reached another call's answer.
    EXPECT_EQ(outcome.value, tag);
    ++seen[tag];
  }
  for (int count : seen) EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace quorvil::bridge
