// Registration of the benchmark groups, and the ratio table computed from their results.
#ifndef JORBenchSuite_h
#define JORBenchSuite_h

#include <benchmark/benchmark.h>

#include <string>

namespace JORBench {

void RegisterCaptureBenchmarks();
void RegisterRestoreBenchmarks();
void RegisterStreamerBenchmarks();
void RegisterPriceBenchmarks();

// Timed seconds that every benchmark runs for at least; an iteration that takes longer (the
// million-node trees) runs once.
constexpr double kMinSeconds = 0.25;
// Repetitions of a benchmark; the ratios take the fastest. A capture runs five times: its big
// trees run one or two iterations a repetition, which other work on the machine easily slows.
// Restores and expansion walks run three times at every size: with fewer, a burst of other work
// on the machine during the one or two repetitions of a side moved its ratio by a third.
constexpr int kRepetitions = 3;
constexpr int kCaptureRepetitions = 5;

// Benchmark names: GROUP/VARIANT/SHAPE.
std::string BenchName(const std::string& iGroup, const std::string& iVariant,
                      const std::string& iShape);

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
