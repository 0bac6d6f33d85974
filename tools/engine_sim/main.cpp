// quorvil-engine-sim: reads one JSON request per line on standard input and
// answers one JSON object per line on standard output (see engine_simulator.hpp).
//
// Options: --model=schedule (the default: the engine's own schedule) or
// --model=ticks (the reference tick model); --schedule-events to report the
// "reminder:schedule" events too; --skipped-events to report the
// "reminder:skipped" events too.

#include <iostream>
#include <string>
#include <string_view>

#include "engine_simulator.hpp"

int main(int argc, char** argv) {
  using quorvil::engine_sim::SimulatorOptions;
  SimulatorOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--model=ticks") {
      options.model = SimulatorOptions::Model::ticks;
    } else if (arg == "--model=schedule") {
      options.model = SimulatorOptions::Model::schedule;
    } else if (arg == "--schedule-events") {
      options.schedule_events = true;
    } else if (arg == "--skipped-events") {
      options.skipped_events = true;
    } else {
      std::cerr << "quorvil-engine-sim: unknown option " << arg
                << " (expected --model=schedule, --model=ticks, --schedule-events or "
                   "--skipped-events)\n";
      return 2;
    }
  }
  std::ios::sync_with_stdio(false);
  quorvil::engine_sim::EngineSimulator simulator(options);
  std::string line;
  while (std::getline(std::cin, line)) {
    for (const auto& answer : simulator.handle(line)) std::cout << answer << '\n';
    std::cout.flush();
  }
  return 0;
}
