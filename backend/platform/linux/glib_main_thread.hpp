#pragma once

// MainThread over the default GLib main context. Posted work runs strictly in
// the order it was posted, from any thread: it is queued here and one idle
// source drains the queue, so the loop wakes only when there is work.

#include <deque>
#include <functional>
#include <mutex>

#include "platform/main_thread.hpp"

namespace quorvil::linux_shell {

class GlibMainThread final : public MainThread {
 public:
  GlibMainThread() = default;
  ~GlibMainThread() override;
  GlibMainThread(const GlibMainThread&) = delete;
  GlibMainThread& operator=(const GlibMainThread&) = delete;

  void post(std::function<void()> work) override;

 private:
  static int drain(void* self);

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  unsigned source_ = 0;
};

}  // namespace quorvil::linux_shell
