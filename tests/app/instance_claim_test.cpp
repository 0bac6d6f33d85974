// What a launch does about a copy of the app already running in the session.

#include "app/instance_claim.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quorvil::app {
namespace {

using Claim = InstanceBus::Claim;
using Role = InstanceDecision::Role;

// A bus that answers from scripts and writes down what it was asked.
class ScriptedBus final : public InstanceBus {
 public:
  // Each deque is consumed front to back, one entry per call, so each case scripts exactly as many
  // answers as the calls it expects.
  ScriptedBus(std::deque<Claim> claims, std::deque<std::optional<std::string>> asks)
      : claims_(std::move(claims)), asks_(std::move(asks)) {}

  Claim claim() override {
    calls.push_back("claim");
    Claim next = claims_.front();
    claims_.pop_front();
    return next;
  }
  // An empty optional means the running copy answered; a string is the error that the call
  // returned.
  std::optional<std::string> ask_holder_to_show_settings() override {
    calls.push_back("ask");
    auto next = asks_.front();
    asks_.pop_front();
    return next;
  }
  // A fixed reason, so the failure cases can look for it inside the decision's detail.
  std::string unavailable_reason() const override { return "no session bus: not set"; }

  // Records every call in order; each case compares the whole list against its expected calls.
  std::vector<std::string> calls;

 private:
  std::deque<Claim> claims_;
  std::deque<std::optional<std::string>> asks_;
};

struct Case {
  const char* story;
  std::deque<Claim> claims;
  std::deque<std::optional<std::string>> asks;
  Role role;
  std::vector<std::string> calls;
  // The expected role, the expected call sequence and a detail fragment together describe one
  // launch.
  const char* detail;  // a part of the line, or "" for none
};

TEST(ClaimInstance, EachLaunchStartsOnlyWhenNoOtherCopyAnswers) {
  // Left empty: the ask succeeded.
  const std::optional<std::string> answered;
  const std::optional<std::string> gone = "The name com.quorvil.app was not provided by any .service files";
  const std::optional<std::string> silent = "Timeout was reached";
  // A claim that returns owned runs at once, and one that returns taken followed by a successful
  // ask hands over. A failed ask retries the claim once: the launch runs if the name is now owned
  // and fails if it is still taken or the bus is unavailable. With no bus at all, the launch runs
  // unchecked.
  const Case cases[] = {
      {"the first launch", {Claim::owned}, {}, Role::run, {"claim"}, ""},
      {"a second launch while the first answers", {Claim::taken}, {answered}, Role::handed_over, {"claim", "ask"},
       ""},
      {"the first ended between the claim and the call", {Claim::taken, Claim::owned}, {gone}, Role::run,
       {"claim", "ask", "claim"}, ""},
      {"the first holds the name and does not answer", {Claim::taken, Claim::taken}, {silent}, Role::failed,
       {"claim", "ask", "claim"}, "Quorvil is already running but did not answer: Timeout was reached"},
      {"the bus went away after the call failed", {Claim::taken, Claim::unavailable}, {gone}, Role::failed,
       {"claim", "ask", "claim"}, "the session bus is gone: no session bus: not set"},
      {"no session bus at all", {Claim::unavailable}, {}, Role::run_unchecked, {"claim"},
       "cannot check for another running Quorvil: no session bus: not set"},
  };
  for (const auto& c : cases) {
    ScriptedBus bus(c.claims, c.asks);
    InstanceDecision decision = claim_instance(bus);
    EXPECT_EQ(decision.role, c.role) << c.story;
    EXPECT_EQ(bus.calls, c.calls) << c.story << ": the claim is retried once at most, the call made once";
    // The detail is matched as a substring so the wording around it can change; "" demands an
    // empty detail.
    if (*c.detail) {
      EXPECT_NE(decision.detail.find(c.detail), std::string::npos) << c.story << ": " << decision.detail;
    } else {
      EXPECT_EQ(decision.detail, "") << c.story;
    }
  }
}

}  // namespace
}  // namespace quorvil::app
