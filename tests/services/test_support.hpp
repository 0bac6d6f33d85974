#pragma once

// Small doubles shared by the service tests: a task runtime stepped by hand,
// a main thread that runs posted work on demand, a temporary folder, and a
// way to call a service through a real router and read its answer.

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invocation.hpp"
#include "bridge/router.hpp"
#include "platform/main_thread.hpp"
#include "platform/task_runtime.hpp"

namespace quorvil::testing {

// Queues spawned tasks until run_all; periodic timers advance only by step().
class ManualRuntime final : public TaskRuntime {
 public:
  void spawn(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void spawn_periodic(std::chrono::nanoseconds period, std::function<bool()> tick) override {
    std::lock_guard lock(mutex_);
    timers_.push_back(Timer{period, now_, std::move(tick)});
  }
  // Runs queued tasks, including any they queue, until none are left.
  void run_all() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  // Moves the timers' clock forward by `amount`, running every tick that falls due.
  void advance(std::chrono::nanoseconds amount) {
    auto until = now_ + amount;
    for (;;) {
      Timer* next = nullptr;
      for (auto& timer : timers_) {
        if (timer.tick && timer.due <= until && (!next || timer.due < next->due)) next = &timer;
      }
      if (!next) break;
      now_ = std::max(now_, next->due);
      next->due += next->period;
      if (!next->tick()) next->tick = nullptr;
    }
    now_ = until;
    run_all();
  }
  std::size_t pending_tasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  struct Timer {
    std::chrono::nanoseconds period;
    std::chrono::nanoseconds due;
    std::function<bool()> tick;
  };
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<Timer> timers_;
  std::chrono::nanoseconds now_{0};
};

class ManualMainThread final : public MainThread {
 public:
  void post(std::function<void()> work) override { queue_.push_back(std::move(work)); }
  void run_all() {
    while (!queue_.empty()) {
      auto work = std::move(queue_.front());
      queue_.pop_front();
      work();
    }
  }

 private:
  std::deque<std::function<void()>> queue_;
};

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvil-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The answer a call got, filled in when it is answered.
struct Answer {
  std::shared_ptr<std::optional<bridge::Outcome>> slot = std::make_shared<std::optional<bridge::Outcome>>();
  bool answered() const { return slot->has_value(); }
  bool ok() const { return answered() && (*slot)->ok; }
  const Json& value() const { return (*slot)->value; }
  std::string error() const { return answered() && !(*slot)->ok ? (*slot)->value.get<std::string>() : ""; }
};

inline Answer call(const bridge::Router& router, const std::string& command, Json args = Json::object(),
                   std::function<bridge::Channel(std::uint64_t)> open_channel = nullptr) {
  Answer answer;
  bridge::Invocation invocation;
  invocation.window_label = "settings";
  invocation.command = command;
  invocation.args = std::move(args);
  invocation.reply = bridge::Reply([slot = answer.slot](bridge::Outcome outcome) { *slot = std::move(outcome); });
  invocation.open_channel = std::move(open_channel);
  router.invoke(std::move(invocation));
  return answer;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    std::fclose(file);
  }
  return text;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace quorvil::testing
