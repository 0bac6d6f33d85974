#pragma once

// One running copy of the app per desktop session. Two engines would mean
// every reminder twice, so a launch first claims the app's name on the
// session bus; when another copy holds it, the launch asks that copy to show
// its settings window and ends instead of starting a second engine.
//
// This is the decision alone, over the bus seam of platform/instance_bus.hpp;
// the session bus itself is platform/linux/session_instance.hpp.

#include <string>

#include "platform/instance_bus.hpp"

namespace quorvil::app {

struct InstanceDecision {
  enum class Role {
    run,            // this is the app's one instance: start it
    run_unchecked,  // no session bus: start, without a guard against a second copy
    handed_over,    // the running copy showed its window: end with status 0
    failed,         // a copy runs but could not be reached: end with an error
  };
  Role role = Role::run;
  // For run_unchecked and failed: one line saying why.
  std::string detail;
};

// Claims the name; when it is taken, asks its holder to show the settings
// window. When that call fails (the holder may have just ended) the claim is
// tried once more before giving up.
InstanceDecision claim_instance(InstanceBus& bus);

}  // namespace quorvil::app
