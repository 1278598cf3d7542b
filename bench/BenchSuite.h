// SPDX-License-Identifier: Apache-2.0
// Registration of the Google Benchmark suite: every side of BenchSides.h timed alone, and the
// price table of the restore's work limit.
#ifndef JORBenchSuite_h
#define JORBenchSuite_h

#include <benchmark/benchmark.h>

#include <string>

namespace JORBench {

void RegisterSideBenchmarks();
void RegisterPriceBenchmarks();

// Timed seconds that every benchmark runs for at least; an iteration that takes longer (the
// million-node trees) runs once.
constexpr double kMinSeconds = 0.25;
// Repetitions of a benchmark; the figures of one run are for reading, the ratios come from the
// paired driver.
constexpr int kRepetitions = 3;

// Registers iRun(state, iArgument) under iName as every benchmark here runs: for kMinSeconds at
// least, iRepetitions times, in milliseconds of real time.
template <class Argument>
void RegisterTimed(const std::string& iName, void (*iRun)(benchmark::State&, const Argument*),
                   const Argument* iArgument, int iRepetitions = kRepetitions) {
  benchmark::RegisterBenchmark(iName.c_str(), iRun, iArgument)
      ->MinTime(kMinSeconds)
      ->Repetitions(iRepetitions)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace JORBench

#endif
