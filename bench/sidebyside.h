#pragma once
// The counters of a side-by-side benchmark: each side's total per iteration and the ratio of the
// first side to the second (0 when the second spent nothing).
#include <benchmark/benchmark.h>

#include <string>

namespace vlbench {

inline void pairCounters(benchmark::State& state, const std::string& first, double firstTotal, const std::string& second,
                         double secondTotal, const std::string& ratio) {
  const auto runs = static_cast<double>(state.iterations());
  state.counters[first] = firstTotal / runs;
  state.counters[second] = secondTotal / runs;
  state.counters[ratio] = secondTotal > 0 ? firstTotal / secondTotal : 0;
}

}  // namespace vlbench
