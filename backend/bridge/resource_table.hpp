#pragma once

// Handles that outlive one call, such as a found update. A page refers to an
// entry by its id ("rid"); the back end keeps the object until it is closed.
// Thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quorvil::bridge {

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  Rid add(std::shared_ptr<void> resource) {
    std::lock_guard lock(mutex_);
    Rid rid = next_++;
    entries_.emplace(rid, std::move(resource));
    return rid;
  }

  // The entry `rid` as a T, or null when there is none.
  template <typename T>
  std::shared_ptr<T> get(Rid rid) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    return it == entries_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  bool close(Rid rid) {
    std::lock_guard lock(mutex_);
    return entries_.erase(rid) > 0;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<Rid, std::shared_ptr<void>> entries_;
  Rid next_ = 1;
};

}  // namespace quorvil::bridge
