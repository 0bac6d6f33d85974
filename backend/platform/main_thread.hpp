#pragma once

// Hands work to the thread that runs the toolkit's event loop. Worker threads
// never touch windows, webviews or the tray directly: they post here.

#include <functional>

namespace quorvil {

class MainThread {
 public:
  virtual ~MainThread() = default;

  // Queues `work` to run on the main thread; returns at once.
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace quorvil
