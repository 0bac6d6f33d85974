/*
 * Keeps each non-null DeskSource with the last value it reported, ORs the held values per
 * condition and calls the listener only when that combined result differs from the last one it was
 * told. Sources reach the watch through a shared pointer to it, which the destructor nulls, so a
 * callback arriving after destruction does nothing. find_sources gives all sources one shared
 * Probe and calls `done` once the last of them has answered.
 */
#include "platform/desk_watch.hpp"

#include <utility>

namespace quorvil {

// One find_sources question: the answers so far and who waits for them.
struct DeskWatch::Probe {
  std::vector<bool> answered;
  std::size_t waiting = 0;
  DeskSources found;
  std::function<void(DeskSources)> done;
};

DeskWatch::DeskWatch(std::vector<std::unique_ptr<DeskSource>> sources, Listener on_change)
    : on_change_(std::move(on_change)), self_(std::make_shared<DeskWatch*>(this)) {
  entries_.reserve(sources.size());
  for (auto& source : sources) {
    // Null sources are skipped, so an index given to a source's callback counts positions in
    // entries_, not in the vector passed in.
    if (source) entries_.push_back({std::move(source), false});
  }
}

DeskWatch::~DeskWatch() {
  *self_ = nullptr;
  for (auto& entry : entries_) entry.source->stop();
}

void DeskWatch::set_running(bool running) {
  if (running == running_) return;
  running_ = running;
  if (running) {
    std::weak_ptr<DeskWatch*> weak = self_;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      entries_[index].source->start([weak, index](bool holds) {
        auto self = weak.lock();
        if (self && *self) (*self)->report(index, holds);
      });
    }
    return;
  }
  for (auto& entry : entries_) {
    entry.source->stop();
    entry.holds = false;
  }
  // Every source is stopped and no entry holds, so the combined value is all false; the listener
  // is told only if something held before.
  if (combined_ != DeskConditions{}) {
    combined_ = DeskConditions{};
    if (on_change_) on_change_(combined_);
  }
}

void DeskWatch::report(std::size_t index, bool holds) {
  // A report arriving after stop, or carrying an index out of range, changes nothing.
  if (!running_ || index >= entries_.size()) return;
  entries_[index].holds = holds;
  DeskConditions now = combine();
  if (now == combined_) return;
  combined_ = now;
  if (on_change_) on_change_(combined_);
}

DeskConditions DeskWatch::combine() const {
  DeskConditions now;
  for (const auto& entry : entries_) {
    if (!entry.holds) continue;
    switch (entry.source->condition()) {
      case DeskCondition::away: now.away = true; break;
      case DeskCondition::dnd: now.dnd = true; break;
      case DeskCondition::fullscreen: now.fullscreen = true; break;
    }
  }
  return now;
}

void DeskWatch::find_sources(std::function<void(DeskSources)> done) {
  if (entries_.empty()) {
    // With no sources, `done` is called at once, inside this call, with every field false.
    if (done) done(DeskSources{});
    return;
  }
  auto probe = std::make_shared<Probe>();
  probe->answered.assign(entries_.size(), false);
  probe->waiting = entries_.size();
  probe->done = std::move(done);
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    DeskCondition condition = entries_[index].source->condition();
    entries_[index].source->probe([probe, condition, index](bool available) {
      if (probe->answered[index]) return;  // a source answering twice counts once
      probe->answered[index] = true;
      if (available) {
        switch (condition) {
          case DeskCondition::away: probe->found.away = true; break;
          case DeskCondition::dnd: probe->found.dnd = true; break;
          case DeskCondition::fullscreen: probe->found.fullscreen = true; break;
        }
      }
      // With three sources, `done` runs on the third distinct answer; a repeated answer from one
      // source never lowers the count.
      if (--probe->waiting == 0 && probe->done) probe->done(probe->found);
    });
  }
}

}  // namespace quorvil
