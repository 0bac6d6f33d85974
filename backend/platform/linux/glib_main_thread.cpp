/*
 * Queues posted work under a mutex and keeps at most one idle source pending; drain swaps out the
 * whole queue, clears the source id, then runs the batch in order outside the lock.
 */
#include "platform/linux/glib_main_thread.hpp"

#include <glib.h>

#include <exception>
#include <iostream>

namespace quorvil::linux_shell {

GlibMainThread::~GlibMainThread() {
  std::lock_guard lock(mutex_);
  if (source_ != 0) g_source_remove(source_);
  queue_.clear();
}

void GlibMainThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  if (source_ == 0) {
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GlibMainThread::drain, this, nullptr);
  }
}

int GlibMainThread::drain(void* self) {
  auto* thread = static_cast<GlibMainThread*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(thread->mutex_);
    batch.swap(thread->queue_);
    // Cleared under the lock before the batch runs, so work posted meanwhile schedules a fresh
    // source and runs after this batch.
    thread->source_ = 0;
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& error) {
      std::cerr << "error in main-thread task: " << error.what() << std::endl;
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace quorvil::linux_shell
