#include "platform/asio_task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace quorvil {
namespace {

using namespace std::chrono_literals;

// These tests wait on futures for work to happen; none of them checks timing.

TEST(AsioTaskRuntime, SpawnRunsTheTaskOnAWorkerThread) {
  AsioTaskRuntime runtime(2);
  std::promise<std::thread::id> ran;
  runtime.spawn([&] { ran.set_value(std::this_thread::get_id()); });
  auto future = ran.get_future();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(AsioTaskRuntime, PeriodicTickRunsUntilItAnswersFalse) {
  AsioTaskRuntime runtime(2);
  std::atomic<int> ticks{0};
  std::promise<void> done;
  runtime.spawn_periodic(1ms, [&] {
    if (++ticks < 5) return true;
    done.set_value();
    return false;
  });
  ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
  runtime.shutdown();
  EXPECT_EQ(ticks.load(), 5);
}

TEST(AsioTaskRuntime, AThrowingTaskDoesNotStopThePool) {
  AsioTaskRuntime runtime(1);
  runtime.spawn([] { throw std::runtime_error("boom"); });
  std::atomic<int> ticks{0};
  runtime.spawn_periodic(1ms, [&]() -> bool {
    ++ticks;
    throw std::runtime_error("tick");
  });
  std::promise<void> ran;
  runtime.spawn([&] { ran.set_value(); });
  ASSERT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
  runtime.shutdown();
  EXPECT_EQ(ticks.load(), 1);  // a throwing tick ends its timer
}

TEST(AsioTaskRuntime, ShutdownDropsPendingTimersAndCanBeRepeated) {
  auto owner = std::make_shared<int>(0);
  {
    AsioTaskRuntime runtime(2);
    runtime.spawn_periodic(1h, [owner] { return true; });
    runtime.shutdown();
    runtime.shutdown();
  }
  EXPECT_EQ(owner.use_count(), 1);
}

TEST(AsioTaskRuntime, ATaskMayShutThePoolDown) {
  auto runtime = std::make_shared<AsioTaskRuntime>(2);
  std::promise<void> done;
  runtime->spawn([&] {
    runtime->shutdown();
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
  runtime->shutdown();
}

}  // namespace
}  // namespace quorvil
