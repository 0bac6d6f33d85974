/*
 * Turns the bus's claim into a role for this launch. Owning the name runs the app, and an
 * unreachable bus runs it unguarded. A taken name is handed to its holder, with one more claim if
 * that handover fails.
 */
#include "app/instance_claim.hpp"

namespace quorvil::app {

InstanceDecision claim_instance(InstanceBus& bus) {
  using Role = InstanceDecision::Role;
  switch (bus.claim()) {
    case InstanceBus::Claim::owned:
      return {Role::run, ""};
    case InstanceBus::Claim::unavailable:
      return {Role::run_unchecked, "cannot check for another running Quorvil: " + bus.unavailable_reason()};
    case InstanceBus::Claim::taken:
      break;
  }
  auto failure = bus.ask_holder_to_show_settings();
  if (!failure) return {Role::handed_over, ""};
  // The holder may have ended between the claim and the call.
  switch (bus.claim()) {
    case InstanceBus::Claim::owned:
      return {Role::run, ""};
    case InstanceBus::Claim::unavailable:
      return {Role::failed, "Quorvil is already running but did not answer (" + *failure +
                                "), and the session bus is gone: " + bus.unavailable_reason()};
    case InstanceBus::Claim::taken:
      break;
  }
  return {Role::failed, "Quorvil is already running but did not answer: " + *failure};
}

}  // namespace quorvil::app
