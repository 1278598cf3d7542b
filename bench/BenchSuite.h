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

// Benchmark names: GROUP/VARIANT/SHAPE.
std::string BenchName(const std::string& iGroup, const std::string& iVariant,
                      const std::string& iShape);

}  // namespace JORBench

#endif
