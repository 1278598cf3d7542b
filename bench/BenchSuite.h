// Registration of the benchmark groups, and the ratio table computed from their results.
#ifndef JORBenchSuite_h
#define JORBenchSuite_h

#include <benchmark/benchmark.h>

#include <string>

namespace JORBench {

void RegisterCaptureBenchmarks();
void RegisterRestoreBenchmarks();
void RegisterStreamerBenchmarks();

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

}  // namespace JORBench

#endif
