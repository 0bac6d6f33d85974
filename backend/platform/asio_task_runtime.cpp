#include "platform/asio_task_runtime.hpp"

#include <asio.hpp>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quorvil {

namespace {

template <typename Fn>
auto guarded(const char* what, Fn& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvil: %s failed: %s\n", what, error.what());
  } catch (...) {
    std::fprintf(stderr, "quorvil: %s failed\n", what);
  }
  return decltype(fn())();
}

struct PeriodicTimer : std::enable_shared_from_this<PeriodicTimer> {
  PeriodicTimer(asio::io_context& io, std::chrono::nanoseconds period, std::function<bool()> tick)
      : timer(io), period(period), tick(std::move(tick)) {}

  void fire() {
    if (!guarded("periodic task", tick)) return;
    expiry += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    timer.expires_at(expiry);
    timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
      if (!error) self->fire();
    });
  }

  asio::steady_timer timer;
  std::chrono::nanoseconds period;
  std::function<bool()> tick;
  std::chrono::steady_clock::time_point expiry;
};

}  // namespace

struct AsioTaskRuntime::Impl {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(io)};
  std::mutex threads_mutex;
  std::vector<std::thread> threads;
};

AsioTaskRuntime::AsioTaskRuntime(unsigned threads) : impl_(std::make_shared<Impl>()) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) {
    impl_->threads.emplace_back([impl = impl_] { impl->io.run(); });
  }
}

AsioTaskRuntime::~AsioTaskRuntime() {
  shutdown();
}

void AsioTaskRuntime::spawn(std::function<void()> task) {
  asio::post(impl_->io, [task = std::move(task)]() mutable { guarded("task", task); });
}

void AsioTaskRuntime::spawn_periodic(std::chrono::nanoseconds period, std::function<bool()> tick) {
  auto timer = std::make_shared<PeriodicTimer>(impl_->io, period, std::move(tick));
  timer->expiry = std::chrono::steady_clock::now();
  asio::post(impl_->io, [timer] { timer->fire(); });
}

void AsioTaskRuntime::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->threads_mutex);
    threads.swap(impl_->threads);
  }
  impl_->work.reset();
  impl_->io.stop();
  for (auto& thread : threads) {
    // Each worker holds the Impl alive, so a worker that shuts the pool down
    // can leave its own thread to end after it returns.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

}  // namespace quorvil
