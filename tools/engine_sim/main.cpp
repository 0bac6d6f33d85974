// quorvil-engine-sim: reads one JSON request per line on standard input and
// answers one JSON object per line on standard output (see engine_simulator.hpp).

#include <iostream>
#include <string>

#include "engine_simulator.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  quorvil::engine_sim::EngineSimulator simulator;
  std::string line;
  while (std::getline(std::cin, line)) {
    for (const auto& answer : simulator.handle(line)) std::cout << answer << '\n';
    std::cout.flush();
  }
  return 0;
}
