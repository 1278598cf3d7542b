// Entry of the benchmark suite: registers every group, runs them, and prints the ratio table
// (`ratio NAME: VALUE`, lower is better) from the results of this run.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "BenchSuite.h"
#include "JORHostileSessions.h"

namespace JORBench {

std::string BenchName(const std::string& iGroup, const std::string& iVariant,
                      const std::string& iShape) {
  return iGroup + "/" + iVariant + "/" + iShape;
}

namespace {

struct Result {
  double Seconds = 0;  // real time of one iteration
  std::map<std::string, double> Counters;
};

// The console's report, with every run kept for the ratios.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& iRuns) override {
    for (const Run& run : iRuns) {
      if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
      // The fastest repetition: the one least disturbed by the rest of the machine.
      const double seconds = run.real_accumulated_time / double(run.iterations);
      auto [slot, added] = _Results.try_emplace(run.run_name.function_name);
      Result& result = slot->second;
      if (!added && result.Seconds <= seconds) continue;
      result.Seconds = seconds;
      for (const auto& [name, counter] : run.counters) result.Counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(iRuns);
  }

  const Result* Find(const std::string& iName) const {
    auto found = _Results.find(iName);
    return found == _Results.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Result> _Results;
};

class RatioTable {
 public:
  explicit RatioTable(const CollectingReporter& iResults) : _Results(iResults) {}

  // Time of A over time of B; nothing when either did not run.
  bool Ratio(const std::string& iName, const std::string& iA, const std::string& iB) {
    const Result* a = _Results.Find(iA);
    const Result* b = _Results.Find(iB);
    if (!a || !b || b->Seconds <= 0) return false;
    Add(iName, a->Seconds / b->Seconds);
    return true;
  }

  // Time per byte of A over time per byte of B.
  bool PerByteRatio(const std::string& iName, const std::string& iA, const std::string& iB) {
    const Result* a = _Results.Find(iA);
    const Result* b = _Results.Find(iB);
    if (!a || !b) return false;
    const double perByteA = a->Seconds / a->Counters.at("stream_bytes");
    const double perByteB = b->Seconds / b->Counters.at("stream_bytes");
    Add(iName, perByteA / perByteB);
    return true;
  }

  // The largest of ratios already added, under a name of its own.
  void Largest(const std::string& iName, const std::vector<std::string>& iNames) {
    double largest = 0;
    for (const std::string& name : iNames) largest = std::max(largest, _Values.at(name));
    if (!iNames.empty()) Add(iName, largest);
  }

  // The larger of two ratios already added, under a name of its own.
  void Worst(const std::string& iName, const std::string& iA, const std::string& iB) {
    auto a = _Values.find(iA);
    auto b = _Values.find(iB);
    if (a == _Values.end() || b == _Values.end()) return;
    Add(iName, std::max(a->second, b->second));
  }

  // Least-squares slope of log(time) over log(counter) across the runs named.
  void Exponent(const std::string& iName, const std::vector<std::string>& iRuns,
                const std::string& iCounter) {
    std::vector<std::pair<double, double>> points;
    for (const std::string& run : iRuns) {
      const Result* result = _Results.Find(run);
      if (!result) return;
      points.emplace_back(std::log(result->Counters.at(iCounter)), std::log(result->Seconds));
    }
    double meanX = 0, meanY = 0;
    for (const auto& [x, y] : points) {
      meanX += x / double(points.size());
      meanY += y / double(points.size());
    }
    double sxy = 0, sxx = 0;
    for (const auto& [x, y] : points) {
      sxy += (x - meanX) * (y - meanY);
      sxx += (x - meanX) * (x - meanX);
    }
    if (sxx > 0) Add(iName, sxy / sxx);
  }

  void Print() const {
    for (const auto& [name, value] : _Order) std::printf("ratio %s: %.3f\n", name.c_str(), value);
  }

 private:
  void Add(const std::string& iName, double iValue) {
    _Values[iName] = iValue;
    _Order.emplace_back(iName, iValue);
  }

  const CollectingReporter& _Results;
  std::map<std::string, double> _Values;
  std::vector<std::pair<std::string, double>> _Order;
};

void PrintRatios(const CollectingReporter& iResults) {
  RatioTable table(iResults);
  for (const char* n : {"n1e5", "n1e6"})
    table.Ratio(std::string("capture_vs_direct_") + n, BenchName("capture", "module", n),
                BenchName("capture", "direct", n));
  table.Worst("capture_vs_direct", "capture_vs_direct_n1e5", "capture_vs_direct_n1e6");
  table.Exponent("capture_exponent",
                 {BenchName("capture", "module", "n1e4"), BenchName("capture", "module", "n1e5"),
                  BenchName("capture", "module", "n1e6")},
                 "nodes");
  for (const char* n : {"n1e5", "n1e6"})
    table.Ratio(std::string("restore_vs_replay_") + n, BenchName("restore", "module", n),
                BenchName("restore", "replay", n));
  table.Worst("restore_vs_replay", "restore_vs_replay_n1e5", "restore_vs_replay_n1e6");
  for (const char* n : {"n1e5", "n1e6"})
    table.Ratio(std::string("expansion_vs_direct_") + n, BenchName("expansion", "module", n),
                BenchName("expansion", "direct", n));
  table.Worst("expansion_vs_direct", "expansion_vs_direct_n1e5", "expansion_vs_direct_n1e6");
  table.Exponent(
      "expansion_exponent",
      {BenchName("expansion", "module", "n1e4"), BenchName("expansion", "module", "n1e5"),
       BenchName("expansion", "module", "n1e6")},
      "recorded");
  table.Ratio("load_vs_memcpy", BenchName("streamer", "load", "session100m"),
              BenchName("streamer", "load_memcpy", "session100m"));
  table.Ratio("save_vs_memcpy", BenchName("streamer", "save", "session100m"),
              BenchName("streamer", "save_memcpy", "session100m"));
  // The worst hostile family, per byte, over a captured session of about the same size.
  std::vector<std::string> hostile;
  for (const JORSupport::Hostile& family : JORSupport::HostileFamilies())
    if (table.PerByteRatio(std::string("hostile_vs_wellformed_") + family.Name,
                           BenchName("hostile", "restore", family.Name),
                           BenchName("hostile", "restore", "wellformed")))
      hostile.push_back(std::string("hostile_vs_wellformed_") + family.Name);
  table.Largest("hostile_vs_wellformed", hostile);
  table.Print();
}

}  // namespace
}  // namespace JORBench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  JORBench::RegisterCaptureBenchmarks();
  JORBench::RegisterRestoreBenchmarks();
  JORBench::RegisterStreamerBenchmarks();
  JORBench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  JORBench::PrintRatios(reporter);
  return 0;
}
