#include "platform/asio_task_runtime.hpp"

#include <asio.hpp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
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

// A one-shot timer. Every use of the asio timer object happens under `mutex`,
// so arm and cancel may come from any thread; `arming` tells a completion that
// belongs to an arming already replaced or cancelled to do nothing.
class OneShotTimer final : public TaskTimer, public std::enable_shared_from_this<OneShotTimer> {
 public:
  // Without an io_context (the pool has stopped) the timer never fires.
  OneShotTimer(asio::io_context* io, std::function<void(TimerFiring)> fire) : fire_(std::move(fire)) {
    if (io) timer_.emplace(*io);
  }

  void arm(std::chrono::nanoseconds deadline) override {
    std::lock_guard lock(mutex_);
    if (!timer_) return;
    std::uint64_t arming = ++arming_;
    timer_->expires_at(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
    timer_->async_wait([weak = weak_from_this(), arming, deadline](const asio::error_code& error) {
      if (error) return;
      if (auto self = weak.lock()) self->fired(arming, deadline);
    });
  }

  void cancel() override {
    std::lock_guard lock(mutex_);
    ++arming_;
    if (timer_) timer_->cancel();
  }

  // Drops the asio timer while its io_context still exists; later calls do nothing.
  void release() {
    std::lock_guard lock(mutex_);
    ++arming_;
    timer_.reset();
  }

 private:
  void fired(std::uint64_t arming, std::chrono::nanoseconds deadline) {
    std::lock_guard firing(firing_mutex_);
    {
      std::lock_guard lock(mutex_);
      if (arming != arming_) return;
    }
    auto call = [this, deadline] { fire_(TimerFiring{deadline, deadline}); };
    guarded("timer", call);
  }

  std::mutex mutex_;
  std::mutex firing_mutex_;  // one firing at a time
  std::optional<asio::steady_timer> timer_;
  std::uint64_t arming_ = 0;
  std::function<void(TimerFiring)> fire_;
};

}  // namespace

struct AsioTaskRuntime::Impl {
  ~Impl() { release_timers(); }

  // Releases every one-shot timer's asio object; called before the io_context goes.
  void release_timers() {
    for (auto& weak : one_shot_timers) {
      if (auto timer = weak.lock()) timer->release();
    }
    one_shot_timers.clear();
  }

  // Engaged until shutdown destroys it, and with it every task and timer still
  // pending, so nothing they hold outlives the pool.
  std::optional<asio::io_context> io{std::in_place};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(*io)};
  std::mutex mutex;  // guards `stopped`, `threads` and posting against the io_context's end
  bool stopped = false;
  std::vector<std::thread> threads;
  std::vector<std::weak_ptr<OneShotTimer>> one_shot_timers;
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

std::shared_ptr<TaskTimer> AsioTaskRuntime::make_timer(std::function<void(TimerFiring)> fire) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopped) return std::make_shared<OneShotTimer>(nullptr, std::move(fire));
  auto timer = std::make_shared<OneShotTimer>(&*impl_->io, std::move(fire));
  std::erase_if(impl_->one_shot_timers, [](const auto& weak) { return weak.expired(); });
  impl_->one_shot_timers.push_back(timer);
  return timer;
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
  if (!from_worker) {
    impl_->release_timers();
    impl_->io.reset();
  }
}

}  // namespace quorvil
