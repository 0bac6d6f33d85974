#pragma once

// Watches the desktop for the moments a reminder should wait: the person is
// away (idle for a while, or the screen is locked), the desktop is in Do Not
// Disturb, or the focused window is full screen. Each of these comes from one
// or more DeskSource objects (the platform layer makes them); DeskWatch ORs
// the sources of each condition together and tells its listener whenever the
// combined DeskConditions change.
//
// Everything here runs on one thread, the main thread in the app: sources
// report on it and the listener is called on it. A stopped watch holds no
// subscription and no timer, so it costs nothing; while stopped its
// conditions are all false. A source that turns out to be missing never
// reports, so its condition never holds because of it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/desk_conditions.hpp"

namespace quorvil {

enum class DeskCondition { away, dnd, fullscreen };

// One way of learning one condition (say, the screen saver's lock state).
class DeskSource {
 public:
  virtual ~DeskSource() = default;

  virtual DeskCondition condition() const = 0;

  // Finds out whether this desktop offers the source and calls `done` once
  // with the answer, later on the watch's thread (never from inside this
  // call). Subscribes to nothing.
  virtual void probe(std::function<void(bool available)> done) = 0;

  // Starts watching; `changed` is called with the current value once it is
  // known and again whenever it changes. A missing source never calls it.
  virtual void start(std::function<void(bool holds)> changed) = 0;

  // Stops watching: no subscription, timer or call is left, and `changed`
  // is not called again.
  virtual void stop() = 0;
};

// Which conditions this desktop can tell at all.
struct DeskSources {
  bool away = false;
  bool dnd = false;
  bool fullscreen = false;
  bool operator==(const DeskSources&) const = default;
};

class DeskWatch {
 public:
  using Listener = std::function<void(DeskConditions)>;

  DeskWatch(std::vector<std::unique_ptr<DeskSource>> sources, Listener on_change);
  ~DeskWatch();

  DeskWatch(const DeskWatch&) = delete;
  DeskWatch& operator=(const DeskWatch&) = delete;

  // Starts or stops every source. Stopping while a condition held tells the
  // listener that none holds any more. Repeating the current state does nothing.
  void set_running(bool running);
  bool running() const { return running_; }

  // The combined value (all false while stopped).
  DeskConditions conditions() const { return combined_; }

  // Asks every source whether it exists and calls `done` with the answer once
  // all have said. Works whether or not the watch runs.
  void find_sources(std::function<void(DeskSources)> done);

 private:
  struct Entry {
    std::unique_ptr<DeskSource> source;
    bool holds = false;
  };
  struct Probe;

  void report(std::size_t index, bool holds);
  DeskConditions combine() const;

  std::vector<Entry> entries_;
  Listener on_change_;
  bool running_ = false;
  DeskConditions combined_;
  // Lets a source's late answer find out that the watch is gone.
  std::shared_ptr<DeskWatch*> self_;
};

}  // namespace quorvil
