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
// Repetitions of a benchmark; the ratios take the fastest. The million-node tree runs twice for
// capture and once for restore and expansion, whose single iteration takes many seconds there.
constexpr int kRepetitions = 3;
inline int RepetitionsFor(const std::string& iShape, int iOfMillion) {
  return iShape == "n1e6" ? iOfMillion : kRepetitions;
}

// Benchmark names: GROUP/VARIANT/SHAPE.
std::string BenchName(const std::string& iGroup, const std::string& iVariant,
                      const std::string& iShape);

}  // namespace JORBench

#endif
