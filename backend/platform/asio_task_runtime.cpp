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
  // Engaged until shutdown destroys it, and with it every task and timer still
  // pending, so nothing they hold outlives the pool.
  std::optional<asio::io_context> io{std::in_place};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(*io)};
  std::mutex mutex;  // guards `stopped`, `threads` and posting against the io_context's end
  bool stopped = false;
  std::vector<std::thread> threads;
};

AsioTaskRuntime::AsioTaskRuntime(unsigned threads) : impl_(std::make_shared<Impl>()) {
  if (threads == 0) threads = 1;
  std::lock_guard lock(impl_->mutex);
  for (unsigned i = 0; i < threads; ++i) {
    impl_->threads.emplace_back([impl = impl_] { impl->io->run(); });
  }
}

AsioTaskRuntime::~AsioTaskRuntime() {
  shutdown();
}

void AsioTaskRuntime::spawn(std::function<void()> task) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopped) return;
  asio::post(*impl_->io, [task = std::move(task)]() mutable { guarded("task", task); });
}

void AsioTaskRuntime::spawn_periodic(std::chrono::nanoseconds period, std::function<bool()> tick) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopped) return;
  auto timer = std::make_shared<PeriodicTimer>(*impl_->io, period, std::move(tick));
  timer->expiry = std::chrono::steady_clock::now();
  asio::post(*impl_->io, [timer] { timer->fire(); });
}

void AsioTaskRuntime::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
    threads.swap(impl_->threads);
    impl_->work.reset();
    impl_->io->stop();
  }
  bool from_worker = false;
  for (auto& thread : threads) {
    // A worker that shuts the pool down leaves its own thread to end once its
    // task returns; that thread holds the Impl alive until then.
    if (thread.get_id() == std::this_thread::get_id()) {
      from_worker = true;
      thread.detach();
    } else {
      thread.join();
    }
  }
  // No thread runs the io_context any more and `stopped` keeps every later
  // spawn away from it, so it can go without the lock (a pending task's
  // destructor may then even call spawn).
  if (!from_worker) impl_->io.reset();
}

}  // namespace quorvil
