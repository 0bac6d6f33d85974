#pragma once

// What the back end's background tasks know of the application: somewhere to
// broadcast an event to every page that listens for it.

#include <string>

#include "platform/json.hpp"

namespace quorvil {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Delivers `payload` to every listener of `event` in every page. Never
  // blocks and never throws; an event nobody can receive is dropped.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace quorvil
