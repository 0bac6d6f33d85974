#pragma once

// The app's well-known name on the desktop session's bus, as start-up uses
// it to keep one running copy per session (app/instance_claim.hpp decides;
// platform/linux/session_instance.hpp is the D-Bus side).

#include <optional>
#include <string>

namespace quorvil {

class InstanceBus {
 public:
  enum class Claim {
    owned,        // this process now holds the name
    taken,        // another process holds it
    unavailable,  // no session bus to ask
  };

  virtual ~InstanceBus() = default;

  // Asks for the app's name without waiting in line for it.
  virtual Claim claim() = 0;
  // Asks the holder of the name to show its settings window; answers why
  // that failed, or nothing once the holder has answered.
  virtual std::optional<std::string> ask_holder_to_show_settings() = 0;
  // Why the bus is unavailable (for the diagnostic line).
  virtual std::string unavailable_reason() const = 0;
};

}  // namespace quorvil
