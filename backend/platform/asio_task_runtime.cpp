#include "platform/asio_task_runtime.hpp"

#include <asio.hpp>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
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

using Clock = std::chrono::steady_clock;

Clock::time_point steady_instant(std::chrono::nanoseconds since_epoch) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since_epoch));
}

// The pool's deadlines, waited for by one thread that sleeps until the
// earliest of them and hands what falls due to `post`. Asio's own timers are
// not used: its reactor never sleeps longer than five minutes, so an idle app
// holding a timer for a reminder half an hour away would wake every five
// minutes for nothing. A condition variable's wait_until on the steady clock
// sleeps until the deadline or a change, nothing else. The thread starts with
// the first deadline.
class Deadlines {
 public:
  using Id = std::uint64_t;

  explicit Deadlines(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}
  ~Deadlines() { stop(); }

  Id add(Clock::time_point at, std::function<void()> due) {
    std::lock_guard lock(mutex_);
    Id id = ++last_id_;
    if (stopped_) return id;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    bool earliest = queue_.empty() || at < queue_.begin()->first.first;
    queue_.emplace(Key{at, id}, std::move(due));
    instants_.emplace(id, at);
    if (earliest) changed_.notify_one();
    return id;
  }

  void remove(Id id) {
    std::function<void()> dropped;  // destroyed after the lock is let go
    std::lock_guard lock(mutex_);
    auto found = instants_.find(id);
    if (found == instants_.end()) return;
    auto entry = queue_.find(Key{found->second, id});
    dropped = std::move(entry->second);
    queue_.erase(entry);
    instants_.erase(found);
  }

  // Ends the thread; what is still pending is dropped, later adds are ignored.
  // Never called from the thread itself: it only posts.
  void stop() {
    std::map<Key, std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      dropped.swap(queue_);
      instants_.clear();
      changed_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  using Key = std::pair<Clock::time_point, Id>;

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      if (queue_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto first = queue_.begin();
      // A copy: the entry may go while the lock is let go during the wait.
      const Clock::time_point earliest = first->first.first;
      if (earliest > Clock::now()) {
        changed_.wait_until(lock, earliest);
        continue;
      }
      std::function<void()> due = std::move(first->second);
      instants_.erase(first->first.second);
      queue_.erase(first);
      lock.unlock();
      post_(std::move(due));
      lock.lock();
    }
  }

  std::function<void(std::function<void()>)> post_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Key, std::function<void()>> queue_;
  std::unordered_map<Id, Clock::time_point> instants_;
  Id last_id_ = 0;
  bool stopped_ = false;
  std::thread thread_;
};

struct PeriodicTimer : std::enable_shared_from_this<PeriodicTimer> {
  PeriodicTimer(std::shared_ptr<Deadlines> deadlines, std::chrono::nanoseconds period,
                std::function<bool()> tick)
      : deadlines(std::move(deadlines)), period(period), tick(std::move(tick)) {}

  void fire() {
    if (!guarded("periodic task", tick)) return;
    expiry += std::chrono::duration_cast<Clock::duration>(period);
    deadlines->add(expiry, [self = shared_from_this()] { self->fire(); });
  }

  std::shared_ptr<Deadlines> deadlines;
  std::chrono::nanoseconds period;
  std::function<bool()> tick;
  Clock::time_point expiry;
};

// A one-shot timer. Arming and cancelling happen under `mutex`, so they may
// come from any thread; `arming` tells a firing that belongs to an arming
// already replaced or cancelled to do nothing.
class OneShotTimer final : public TaskTimer, public std::enable_shared_from_this<OneShotTimer> {
 public:
  // Without deadlines (the pool has stopped) the timer never fires.
  OneShotTimer(std::shared_ptr<Deadlines> deadlines, std::function<void(TimerFiring)> fire)
      : deadlines_(std::move(deadlines)), fire_(std::move(fire)) {}

  void arm(std::chrono::nanoseconds deadline) override {
    std::lock_guard lock(mutex_);
    if (!deadlines_) return;
    std::uint64_t arming = ++arming_;
    if (pending_) deadlines_->remove(*pending_);
    pending_ = deadlines_->add(steady_instant(deadline), [weak = weak_from_this(), arming, deadline] {
      if (auto self = weak.lock()) self->fired(arming, deadline);
    });
  }

  void cancel() override {
    std::lock_guard lock(mutex_);
    ++arming_;
    if (pending_ && deadlines_) deadlines_->remove(*pending_);
    pending_.reset();
  }

  // Lets go of the pool's deadlines before they end; later calls do nothing.
  void release() {
    std::lock_guard lock(mutex_);
    ++arming_;
    if (pending_ && deadlines_) deadlines_->remove(*pending_);
    pending_.reset();
    deadlines_.reset();
  }

 private:
  void fired(std::uint64_t arming, std::chrono::nanoseconds deadline) {
    std::lock_guard firing(firing_mutex_);
    {
      std::lock_guard lock(mutex_);
      if (arming != arming_) return;
      pending_.reset();
    }
    auto call = [this, deadline] { fire_(TimerFiring{deadline, deadline}); };
    guarded("timer", call);
  }

  std::mutex mutex_;
  std::mutex firing_mutex_;  // one firing at a time
  std::shared_ptr<Deadlines> deadlines_;
  std::optional<Deadlines::Id> pending_;
  std::uint64_t arming_ = 0;
  std::function<void(TimerFiring)> fire_;
};

}  // namespace

struct AsioTaskRuntime::Impl : std::enable_shared_from_this<AsioTaskRuntime::Impl> {
  ~Impl() { release_timers(); }

  // Releases every one-shot timer's hold on the deadlines; called before they end.
  void release_timers() {
    for (auto& weak : one_shot_timers) {
      if (auto timer = weak.lock()) timer->release();
    }
    one_shot_timers.clear();
  }

  // Hands a due deadline's work to the pool, unless the pool has stopped.
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex);
    if (stopped) return;
    asio::post(*io, [work = std::move(work)]() mutable { guarded("timer", work); });
  }

  // Engaged until shutdown destroys it, and with it every task still pending,
  // so nothing they hold outlives the pool.
  std::optional<asio::io_context> io{std::in_place};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(*io)};
  std::mutex mutex;  // guards `stopped`, `threads` and posting against the io_context's end
  bool stopped = false;
  std::vector<std::thread> threads;
  std::shared_ptr<Deadlines> deadlines;
  std::vector<std::weak_ptr<OneShotTimer>> one_shot_timers;
};

AsioTaskRuntime::AsioTaskRuntime(unsigned threads) : impl_(std::make_shared<Impl>()) {
  if (threads == 0) threads = 1;
  impl_->deadlines = std::make_shared<Deadlines>(
      [weak = std::weak_ptr<Impl>(impl_)](std::function<void()> work) {
        if (auto impl = weak.lock()) impl->post(std::move(work));
      });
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
  auto timer = std::make_shared<PeriodicTimer>(impl_->deadlines, period, std::move(tick));
  timer->expiry = Clock::now();
  asio::post(*impl_->io, [timer] { timer->fire(); });
}

std::shared_ptr<TaskTimer> AsioTaskRuntime::make_timer(std::function<void(TimerFiring)> fire) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopped) return std::make_shared<OneShotTimer>(nullptr, std::move(fire));
  auto timer = std::make_shared<OneShotTimer>(impl_->deadlines, std::move(fire));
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
  // Pending deadlines go with their work; nothing is posted any more.
  impl_->deadlines->stop();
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
