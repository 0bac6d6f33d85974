/*
 * Exercises AsioTaskRuntime: a pool that runs spawned tasks, periodic ticks that repeat while they
 * return true, and one-shot timers that can be re-armed, cancelled and kept past the pool's end.
 * Tests wait on futures with a generous limit instead of measuring time. Use counts of a captured
 * shared_ptr show that shutdown and destruction release the callbacks they held. The last test
 * runs a ReminderEngine on this runtime and the system clocks, then checks that stop and shutdown
 * leave the engine owned by the test alone.
 */
#include "platform/asio_task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reminder_engine/reminder_engine.hpp"

namespace quorvil {
namespace {

using namespace std::chrono_literals;

// These tests wait on futures for work to happen; none of them checks timing.

TEST(AsioTaskRuntime, SpawnRunsTheTaskOnAWorkerThread) {
  // Comparing thread ids shows that spawn does not run the task inline on the caller.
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
  // Returning false on the fifth call ends the tick, so after shutdown the count is exactly 5.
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
  // A single worker must still run the task spawned after a throwing task and a throwing tick.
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

// The tick lambda holds a copy of owner; a use count of 1 after the runtime is gone shows the
// hour-long timer and its callback were dropped.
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

std::chrono::nanoseconds steady_now() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

TEST(AsioTaskRuntime, AOneShotTimerFiresOnceNotBeforeItsDeadline) {
  AsioTaskRuntime runtime(2);
  std::promise<std::pair<TimerFiring, std::chrono::nanoseconds>> fired;
  std::atomic<int> firings{0};
  // Only the first firing fulfils the promise, since a second set_value would throw; firings
  // counts any extra.
  auto timer = runtime.make_timer([&](TimerFiring firing) {
    if (++firings == 1) fired.set_value({firing, steady_now()});
  });
  const auto deadline = steady_now() + 20ms;
  timer->arm(deadline);
  auto future = fired.get_future();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  auto [firing, at] = future.get();
  // The firing reports the armed deadline both as deadline and as on_time_until, and arrives no
  // earlier than it.
  EXPECT_EQ(firing.deadline, deadline);
  EXPECT_EQ(firing.on_time_until, deadline);
  EXPECT_GE(at, deadline);
  runtime.shutdown();
  EXPECT_EQ(firings.load(), 1);
}

TEST(AsioTaskRuntime, ReArmingReplacesAndCancelForgets) {
  AsioTaskRuntime runtime(2);
  std::mutex mutex;
  std::vector<std::chrono::nanoseconds> deadlines;
  std::promise<void> second;
  auto timer = runtime.make_timer([&](TimerFiring firing) {
    std::lock_guard lock(mutex);
    deadlines.push_back(firing.deadline);
    second.set_value();
  });
  const auto far = steady_now() + 1h;
  timer->arm(far);
  const auto soon = steady_now();  // already due
  // Re-arming replaces the far deadline, so only this already-due one fires.
  timer->arm(soon);
  ASSERT_EQ(second.get_future().wait_for(30s), std::future_status::ready);
  timer->arm(steady_now() + 1h);
  timer->cancel();
  // A task queued after the cancel has run; the cancelled arming never fires.
  std::promise<void> flushed;
  runtime.spawn([&] { flushed.set_value(); });
  ASSERT_EQ(flushed.get_future().wait_for(30s), std::future_status::ready);
  runtime.shutdown();
  std::lock_guard lock(mutex);
  // Read under the mutex because the callback appends on a pool thread.
  EXPECT_EQ(deadlines, std::vector<std::chrono::nanoseconds>{soon});
}

// Asio's reactor re-arms its kernel timer at least every five minutes even
// when its earliest timer is hours away, which wakes an idle app for nothing.
// The pool's timers use no kernel timer at all: a thread sleeps until the
// earliest deadline.
int kernel_timers_open() {
  // Counts this process's descriptors whose link target names timerfd; entries whose link cannot
  // be read are skipped.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().find("timerfd") != std::string::npos) ++count;
  }
  return count;
}

// An hour-long one-shot timer and an hour-long tick are both set, and once queued work has run, no
// new timerfd is open.
TEST(AsioTaskRuntime, AFarTimerOpensNoKernelTimerThatWouldWakeThePool) {
  const int before = kernel_timers_open();
  AsioTaskRuntime runtime(2);
  auto timer = runtime.make_timer([](TimerFiring) {});
  timer->arm(steady_now() + 1h);
  runtime.spawn_periodic(1h, [] { return true; });
  std::promise<void> flushed;
  runtime.spawn([&] { flushed.set_value(); });
  ASSERT_EQ(flushed.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(kernel_timers_open(), before);
}

// The timer outlives the runtime: arming and cancelling afterwards does nothing, and once it is
// dropped, the callback's copy of owner goes too.
TEST(AsioTaskRuntime, ATimerMayOutliveThePool) {
  std::shared_ptr<TaskTimer> timer;
  auto owner = std::make_shared<int>(0);
  {
    AsioTaskRuntime runtime(1);
    timer = runtime.make_timer([owner](TimerFiring) {});
    timer->arm(steady_now() + 1h);
  }
  timer->arm(steady_now());  // the pool is gone: nothing happens
  timer->cancel();
  timer.reset();
  EXPECT_EQ(owner.use_count(), 1);
}

// A task shuts down its own pool and still fulfils its promise; the test's second shutdown must
// then return too.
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

namespace quorvil {
namespace {

// The engine on the app's real runtime and clocks: operations from many
// threads at once neither deadlock nor keep the engine alive after a stop.
TEST(EngineOnAsioRuntime, ConcurrentOperationsAndStopLeaveNothingRunning) {
  // Zero intervals and no quiet hours keep reminder work active while threads race on the engine;
  // start gets no event sink.
  auto runtime = std::make_shared<AsioTaskRuntime>(2);
  auto engine = ReminderEngine::create_default(make_system_environment(runtime));
  engine->set_water_interval(0);
  engine->set_stand_interval(0);
  engine->set_quiet_hours_enabled(false);
  engine->start(nullptr);

  std::vector<std::thread> threads;
  // Four threads each make 2000 calls, cycling through five operations offset by the thread index,
  // so different threads hit different operations at the same step.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&engine, t] {
      for (int i = 0; i < 2000; ++i) {
        switch ((i + t) % 5) {
          case 0:
            engine->snooze_next();
            break;
          case 1:
            engine->reset_water();
            break;
          case 2:
            engine->reset_stand();
            break;
          case 3:
            engine->flip_water_enabled();
            break;
          default:
            (void)engine->is_stand_snoozed();
            (void)engine->get_state();
            break;
        }
      }
    });
  }
  std::promise<void> spawned;
  runtime->spawn([&] {
    engine->snooze_water();
    spawned.set_value();
  });
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(spawned.get_future().wait_for(30s), std::future_status::ready);

  engine->stop();
  runtime->shutdown();
  // A use count of 1 means no pool task or timer still holds the engine after stop and shutdown.
  EXPECT_EQ(engine.use_count(), 1);
}

}  // namespace
}  // namespace quorvil
