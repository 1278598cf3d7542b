// Entry of the benchmark suite: registers every group, runs them, and prints the ratio table
// (`ratio NAME: VALUE`, lower is better) from the results of this run, then the points of each
// fitted exponent (`fit NAME: ...`) and the page faults beside a ratio (`faults NAME: ...`).
#include <malloc.h>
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

  // The sum of the times of iParts over the time of B.
  bool SumRatio(const std::string& iName, const std::vector<std::string>& iParts,
                const std::string& iB) {
    const Result* b = _Results.Find(iB);
    if (!b || b->Seconds <= 0) return false;
    double sum = 0;
    for (const std::string& part : iParts) {
      const Result* a = _Results.Find(part);
      if (!a) return false;
      sum += a->Seconds;
    }
    Add(iName, sum / b->Seconds);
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

  // Least-squares slope of log(time) over log(counter) across the runs named; the points go
  // into the table's fit lines.
  void Exponent(const std::string& iName, const std::vector<std::string>& iRuns,
                const std::string& iCounter) {
    std::vector<std::pair<double, double>> points;
    std::vector<std::string> notes;
    for (const std::string& run : iRuns) {
      const Result* result = _Results.Find(run);
      if (!result) return;
      const double count = result->Counters.at(iCounter);
      points.emplace_back(std::log(count), std::log(result->Seconds));
      notes.push_back(Format("fit %s: %s %.0f, %.4g ms (%s)", iName.c_str(), iCounter.c_str(),
                             count, 1e3 * result->Seconds, run.c_str()));
    }
    _Notes.insert(_Notes.end(), notes.begin(), notes.end());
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

  // Minor page faults per run of A and of B beside their ratio, when both report them.
  void Faults(const std::string& iName, const std::string& iA, const std::string& iB) {
    const Result* a = _Results.Find(iA);
    const Result* b = _Results.Find(iB);
    if (!a || !b || !a->Counters.count("page_faults") || !b->Counters.count("page_faults")) return;
    _Notes.push_back(Format("faults %s: %.1f per run (%s), %.1f per run (%s)", iName.c_str(),
                            a->Counters.at("page_faults"), iA.c_str(),
                            b->Counters.at("page_faults"), iB.c_str()));
  }

  void Print() const {
    for (const auto& [name, value] : _Order) std::printf("ratio %s: %.3f\n", name.c_str(), value);
    for (const std::string& note : _Notes) std::printf("%s\n", note.c_str());
  }

 private:
  template <class... Args>
  static std::string Format(const char* iFormat, Args... iArgs) {
    char line[512];
    std::snprintf(line, sizeof line, iFormat, iArgs...);
    return line;
  }

  void Add(const std::string& iName, double iValue) {
    _Values[iName] = iValue;
    _Order.emplace_back(iName, iValue);
  }

  const CollectingReporter& _Results;
  std::map<std::string, double> _Values;
  std::vector<std::pair<std::string, double>> _Order;
  std::vector<std::string> _Notes;  // fit points and page faults, printed after the ratios
};

// Capture against its direct walk at 10^5 and 10^6 nodes, with the page faults of each side,
// and the slope of the module's time over seven sizes from 10^4 to 10^6 nodes.
void AddCaptureRatios(RatioTable& ioTable) {
  for (const char* n : {"n1e5", "n1e6"}) {
    const std::string name = std::string("capture_vs_direct_") + n;
    ioTable.Ratio(name, BenchName("capture", "module", n), BenchName("capture", "direct", n));
    ioTable.Faults(name, BenchName("capture", "module", n), BenchName("capture", "direct", n));
  }
  ioTable.Worst("capture_vs_direct", "capture_vs_direct_n1e5", "capture_vs_direct_n1e6");
  std::vector<std::string> sizes;
  for (const char* n : {"n1e4", "n2e4", "n5e4", "n1e5", "n2e5", "n5e5", "n1e6"})
    sizes.push_back(BenchName("capture", "module", n));
  ioTable.Exponent("capture_exponent", sizes, "nodes");
}

void PrintRatios(const CollectingReporter& iResults) {
  RatioTable table(iResults);
  AddCaptureRatios(table);
  for (const char* n : {"n1e5", "n1e6"})
    table.Ratio(std::string("restore_vs_replay_") + n, BenchName("restore", "module", n),
                BenchName("restore", "replay", n));
  table.Worst("restore_vs_replay", "restore_vs_replay_n1e5", "restore_vs_replay_n1e6");
  // What restore_vs_replay would be if the module's own work took no time: the replay, and the
  // host calls that any reading and any expansion of the session make.
  table.SumRatio("host_part_vs_replay_n1e6",
                 {BenchName("restore", "replay", "n1e6"), BenchName("reading", "host", "n1e6"),
                  BenchName("expansion", "host", "n1e6")},
                 BenchName("restore", "replay", "n1e6"));
  for (const char* n : {"n1e5", "n1e6"}) {
    table.Ratio(std::string("reading_vs_host_") + n, BenchName("reading", "module", n),
                BenchName("reading", "host", n));
    table.Ratio(std::string("expansion_vs_host_") + n, BenchName("expansion", "module", n),
                BenchName("expansion", "host", n));
  }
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
  std::vector<std::string> hostileLarge;
  for (const JORSupport::Hostile& family : JORSupport::HostileFamilies()) {
    const std::string name = std::string("hostile_vs_wellformed_") + family.Name + "_1m";
    if (table.PerByteRatio(name, BenchName("hostile", "restore", std::string(family.Name) + "_1m"),
                           BenchName("hostile", "restore", "wellformed_1m")))
      hostileLarge.push_back(name);
  }
  table.Largest("hostile_vs_wellformed_1m", hostileLarge);
  // Legitimate large trees, per byte, over a captured regular tree of at least their size.
  std::vector<std::string> large;
  for (const char* name : {"children8000", "roots2000"})
    if (table.PerByteRatio(std::string("large_vs_wellformed_") + name,
                           BenchName("large", "restore", name),
                           BenchName("large", "restore", std::string("wellformed_") + name)))
      large.push_back(std::string("large_vs_wellformed_") + name);
  table.Largest("large_vs_wellformed", large);
  // The roots lists: per byte over a captured regular tree, at each number of one-node roots.
  for (int roots : {100, 300, 1000, 3000, 10000}) {
    const std::string name = "flat" + std::to_string(roots);
    table.PerByteRatio("roots_vs_wellformed_" + name, BenchName("large", "restore", name),
                       BenchName("large", "restore", "wellformed_" + name));
  }
  table.Print();
}

// One allocator regime for every benchmark and its baseline: nothing is mapped apart from the heap
// and the heap is never trimmed. glibc would otherwise move its mapping threshold as large blocks
// come and go, and hand a big buffer back between the iterations of one side and not the other's.
void FixAllocatorThresholds() {
  const bool fixed = mallopt(M_MMAP_MAX, 0) == 1 && mallopt(M_TRIM_THRESHOLD, -1) == 1;
  std::printf("allocator: %s\n", fixed ? "no mappings, heap never trimmed (mallopt)"
                                       : "mallopt refused, the default thresholds apply");
}

}  // namespace
}  // namespace JORBench

int main(int argc, char** argv) {
  JORBench::FixAllocatorThresholds();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  JORBench::RegisterCaptureBenchmarks();
  JORBench::RegisterRestoreBenchmarks();
  JORBench::RegisterStreamerBenchmarks();
  JORBench::RegisterPriceBenchmarks();
  JORBench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  JORBench::PrintRatios(reporter);
  return 0;
}
