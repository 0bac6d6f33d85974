#pragma once

// The engine simulator: the real reminder engine and the real command router
// on virtual clocks, driven one JSON request at a time. It is the project's
// black-box seam for the engine; `scripts/engine-sim` puts it on standard
// input and output, one JSON object per line.
//
// Requests and answers (T is the virtual instant in seconds since the
// simulator began; the clocks start at 0 and the wall clock at 12:00):
//   {"call":"<command>","args":{...}}  -> {"ok":<result>} | {"error":"<text>"}
//   {"start":true}                     -> {"ok":null}
//   {"advance":S}  -> {"event":"reminder:<kind>","payload":"<kind>","at":T}... and
//                     {"stdout":"<line>","at":T}... in the order they happened, then {"ok":null}
//   {"local_time":"HH:MM"}             -> {"ok":null}
//   {"weekday":"mon"}  (mon .. sun)    -> {"ok":null}  the wall clock moves on to that day
//   {"away":B} / {"dnd":B} / {"fullscreen":B}, B true or false, one or more
//                                      -> {"ok":null}  the desk conditions the engine is told
//   {"suspend":S}                      -> {"ok":null}
//   {"stall":S}    -> as advance, the missed ticks all at the end of the stall
//   anything else                      -> {"error":"<what is wrong>"}
//
// Two ways to run the engine's background work share everything else: the
// engine's own schedule (the default, what the app runs) and the tick model
// kept as its reference (one tick a second per reminder kind, a look every 5
// seconds). Their outputs are the same line for line; the equivalence test
// checks that. The events "reminder:schedule" and "reminder:skipped" are left
// out of the output unless asked for, so the answers above stay as they are.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/router.hpp"
#include "reminder_engine/reminder_engine.hpp"
#include "reminder_engine/testing/virtual_time.hpp"

namespace quorvil::engine_sim {

struct SimulatorOptions {
  enum class Model { schedule, ticks };
  Model model = Model::schedule;
  // Also report "reminder:schedule" events as output lines.
  bool schedule_events = false;
  // Also report "reminder:skipped" events as output lines.
  bool skipped_events = false;
};

class EngineSimulator {
 public:
  // The largest request line, and how deeply it may nest.
  static constexpr JsonLimits kLineLimits{64 * 1024, 16};

  explicit EngineSimulator(SimulatorOptions options = {});

  // Handles one request line and answers its output lines (without line breaks).
  std::vector<std::string> handle(std::string_view line);
  // The same for a request already parsed.
  std::vector<Json> handle_request(const Json& request);

  ReminderEngine& engine() { return *engine_; }

 private:
  class Recorder;

  Json call(const Json& request);
  Json move_time(const std::string& how, const Json& request);
  Json set_local_time(const Json& request);
  Json set_weekday(const Json& request);
  Json set_desk(const Json& request);

  SimulatorOptions options_;
  testing::VirtualTime time_;
  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<ReminderEngine> engine_;
  bridge::Router router_;
};

}  // namespace quorvil::engine_sim
