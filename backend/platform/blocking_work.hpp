#pragma once

// Threads of their own for work that may block for long: network transfers,
// the administrator prompt, unpacking an archive. Such work never runs on the
// task runtime, whose few threads carry the reminder loops and the snooze and
// reset commands, so a slow server cannot delay a reminder.
//
// Every job gets a stop token. stop_all() (at quit and restart) asks every job
// to end and waits a short, bounded while for them; a job must watch its token
// and return promptly (a transfer wakes its poll, a child process is killed).
// A job still running when the wait ends is left to the process's exit.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quorvil {

class BlockingWork {
 public:
  using Job = std::function<void(std::stop_token)>;

  BlockingWork() : state_(std::make_shared<State>()) {}
  ~BlockingWork() { stop_all(); }

  BlockingWork(const BlockingWork&) = delete;
  BlockingWork& operator=(const BlockingWork&) = delete;

  // Starts `job` on a new thread. After stop_all() nothing starts and false
  // is answered; so is a thread that cannot be created.
  bool spawn(Job job) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return false;
    std::stop_token token = state_->stop.get_token();
    try {
      std::thread([state = state_, job = std::move(job), token]() mutable {
        try {
          job(token);
        } catch (const std::exception& error) {
          std::fprintf(stderr, "quorvil: background work failed: %s\n", error.what());
        } catch (...) {
          std::fprintf(stderr, "quorvil: background work failed\n");
        }
        job = nullptr;  // what the job holds goes before the count says it is done
        std::lock_guard done(state->mutex);
        --state->running;
        state->idle.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++state_->running;
    return true;
  }

  // Asks every job to stop, refuses new ones and waits up to `grace` for the
  // running ones to return. True when none is left running.
  bool stop_all(std::chrono::milliseconds grace = std::chrono::milliseconds(500)) {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    lock.unlock();
    state_->stop.request_stop();  // runs the jobs' stop callbacks on this thread
    lock.lock();
    return state_->idle.wait_for(lock, grace, [this] { return state_->running == 0; });
  }

  // The number of jobs still running.
  int running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::stop_source stop;
    bool stopping = false;
    int running = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quorvil
