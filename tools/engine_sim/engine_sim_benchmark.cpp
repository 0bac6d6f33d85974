// How long the simulator takes for 30 days of virtual time with both reminder
// loops and the sleep detector running.

#include <benchmark/benchmark.h>

#include "engine_simulator.hpp"

namespace {

void BM_ThirtyDays(benchmark::State& state) {
  std::size_t lines = 0;
  for (auto _ : state) {
    quorvil::engine_sim::EngineSimulator simulator;
    simulator.handle_request(quorvil::Json{{"start", true}});
    lines = simulator.handle_request(quorvil::Json{{"advance", 2592000}}).size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["output_lines"] = static_cast<double>(lines);
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(2592000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ThirtyDays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
