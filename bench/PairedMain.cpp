// SPDX-License-Identifier: Apache-2.0
// The paired driver (jor_bench_pairs): every ratio of `make bench`. The sides of a set run one
// after the other in each iteration, in one order and then in the reverse order, so that both
// sides of a ratio meet the same spell of the machine; a ratio is the median of its
// per-iteration ratios, with their quartiles. The whole table runs three times; a ratio meets its
// target when the upper quartile is at or below it in every repetition, misses it when the lower
// quartile is above it in every repetition, and is undecided otherwise.
//
// A fitted exponent is paired the same way: one iteration runs the module at every size, and
// gives one least-squares slope of log(time) over log(nodes).
//
// Output, one line each: `ratio NAME: MEDIAN [Q1, Q3] | ... (target <= T: VERDICT)` with one
// figure a repetition, then `fit NAME: ...` (the points of a fitted exponent), `faults NAME: ...`
// and `time SIDE: ...` (medians of each side in ms). --json FILE also writes every timing.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSides.h"
#include "HostSides.h"
#include "JORHostileSessions.h"

namespace JORBench {
namespace {

constexpr int kRepetitions = 3;

struct RatioRow {
  std::string Name;
  std::string A, B;   // side names: time of A over time of B
  double Target = 0;  // 0 for a figure that is reported only
  bool PerByte = false;
  bool Faults = false;  // page faults of both sides printed beside it
};

// The slope of log(time) over log(nodes) across sides GROUP/VARIANT/SHAPE, one a size.
struct FitRow {
  std::string Name;
  std::vector<std::string> Sides;
  double Target = 0;
};

struct SetRow {
  SetRow(std::string iTitle, std::function<SideSet()> iMake)
      : Title(std::move(iTitle)), Make(std::move(iMake)) {}

  std::string Title;
  std::function<SideSet()> Make;
  std::vector<RatioRow> Ratios;
  std::vector<FitRow> Fits;
  // Wall time of one repetition of the set that the iteration count aims at, and the least
  // count of iterations.
  double Seconds = 2;
  int MinIterations = 5;
};

constexpr int kMaxIterations = 41;

struct Spread {
  double Median = 0, Low = 0, High = 0;
};

double Quantile(std::vector<double> iValues, double iAt) {
  std::sort(iValues.begin(), iValues.end());
  const double place = iAt * double(iValues.size() - 1);
  const size_t below = size_t(place);
  if (below + 1 >= iValues.size()) return iValues.back();
  return iValues[below] + (place - double(below)) * (iValues[below + 1] - iValues[below]);
}

Spread SpreadOf(const std::vector<double>& iValues) {
  if (iValues.empty()) return {};
  return {Quantile(iValues, 0.5), Quantile(iValues, 0.25), Quantile(iValues, 0.75)};
}

enum class Verdict { Met, Missed, Undecided };

Verdict VerdictOf(const std::vector<Spread>& iReps, double iTarget) {
  bool allMet = true, allMissed = true;
  for (const Spread& rep : iReps) {
    allMet = allMet && rep.High <= iTarget;
    allMissed = allMissed && rep.Low > iTarget;
  }
  return allMet ? Verdict::Met : allMissed ? Verdict::Missed : Verdict::Undecided;
}

const char* VerdictName(Verdict iVerdict) {
  return iVerdict == Verdict::Met ? "met" : iVerdict == Verdict::Missed ? "missed" : "undecided";
}

long MinorFaultsNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Driver {
 public:
  explicit Driver(std::vector<SetRow> iSets) : _Sets(std::move(iSets)) {}

  // False when a side failed its check.
  bool Run() {
    bool good = true;
    for (int rep = 0; rep < kRepetitions; ++rep)
      for (const SetRow& set : _Sets) good = RunSet(set, rep) && good;
    return good;
  }

  void Print(FILE* iOut) const {
    for (const SetRow& set : _Sets)
      for (const RatioRow& ratio : set.Ratios) PrintRatio(iOut, ratio);
    for (const SetRow& set : _Sets)
      for (const FitRow& fit : set.Fits) PrintFit(iOut, fit);
    for (const SetRow& set : _Sets)
      for (const RatioRow& ratio : set.Ratios)
        if (ratio.Faults) PrintFaults(iOut, ratio);
    for (const std::string& error : _Errors) std::fprintf(iOut, "error %s\n", error.c_str());
  }

  // A side that runs in two sets (the module's, in a set of sizes and in a set of ratios) has the
  // iterations of both in its times.

  void PrintTimes(FILE* iOut) const {
    for (const auto& [name, reps] : _Times) {
      std::fprintf(iOut, "time %s:", name.c_str());
      for (size_t rep = 0; rep < reps.size(); ++rep) {
        const Spread spread = SpreadOf(reps[rep]);
        std::fprintf(iOut, "%s %.4g [%.4g, %.4g]", rep ? " |" : "", 1e3 * spread.Median,
                     1e3 * spread.Low, 1e3 * spread.High);
      }
      std::fprintf(iOut, " ms\n");
    }
  }

  void WriteJson(const std::string& iPath) const {
    std::ofstream out(iPath);
    const auto list = [&](const std::map<std::string, std::vector<std::vector<double>>>& iMap) {
      bool first = true;
      for (const auto& [name, reps] : iMap) {
        out << (first ? "\n" : ",\n") << "  \"" << name << "\": [";
        first = false;
        for (size_t rep = 0; rep < reps.size(); ++rep) {
          out << (rep ? ", [" : "[");
          for (size_t i = 0; i < reps[rep].size(); ++i) out << (i ? ", " : "") << reps[rep][i];
          out << "]";
        }
        out << "]";
      }
    };
    out.precision(9);
    out << "{\"seconds\": {";
    list(_Times);
    out << "},\n\"ratios\": {";
    list(_Ratios);
    out << "}}\n";
  }

 private:
  struct Sample {
    double Seconds = 0;
    long Faults = 0;
  };

  static std::vector<double>& RepOf(std::vector<std::vector<double>>& ioReps, int iRep) {
    if (ioReps.size() <= size_t(iRep)) ioReps.resize(size_t(iRep) + 1);
    return ioReps[size_t(iRep)];
  }

  // One iteration: every side prepared, timed and finished in turn, in order or reversed.
  static std::vector<Sample> Iterate(SideSet& ioSides, bool iReversed) {
    std::vector<Sample> samples(ioSides.size());
    for (size_t k = 0; k < ioSides.size(); ++k) {
      const size_t at = iReversed ? ioSides.size() - 1 - k : k;
      Side& side = *ioSides[at].Timed;
      side.Prepare();
      const long faults = MinorFaultsNow();
      const auto start = std::chrono::steady_clock::now();
      side.Run();
      const auto end = std::chrono::steady_clock::now();
      samples[at].Faults = MinorFaultsNow() - faults;
      samples[at].Seconds = std::chrono::duration<double>(end - start).count();
      const std::string fault = side.Finish();
      if (!fault.empty()) throw std::runtime_error(ioSides[at].Name + ": " + fault);
    }
    return samples;
  }

  bool RunSet(const SetRow& iSet, int iRep) {
    const double started = Now();
    try {
      SideSet all = iSet.Make();
      // Only the sides that some figure of this table needs.
      std::set<std::string> wanted;
      for (const RatioRow& ratio : iSet.Ratios) wanted.insert({ratio.A, ratio.B});
      for (const FitRow& fit : iSet.Fits) wanted.insert(fit.Sides.begin(), fit.Sides.end());
      SideSet sides;
      for (NamedSide& side : all)
        if (wanted.count(side.Name)) sides.push_back(std::move(side));
      all.clear();
      // A first iteration that counts for nothing: it warms the caches and the heap, and its
      // length sets how many iterations fit the set's time.
      const double warm = Now();
      Iterate(sides, false);
      const double each = std::max(Now() - warm, 1e-6);
      int iterations = std::clamp(int(iSet.Seconds / each), iSet.MinIterations, kMaxIterations);
      iterations |= 1;  // an odd count has a middle
      for (int i = 0; i < iterations; ++i) {
        const std::vector<Sample> samples = Iterate(sides, i % 2 == 0);
        std::map<std::string, size_t> index;
        for (size_t k = 0; k < sides.size(); ++k) {
          index[sides[k].Name] = k;
          RepOf(_Times[sides[k].Name], iRep).push_back(samples[k].Seconds);
          RepOf(_Faults[sides[k].Name], iRep).push_back(double(samples[k].Faults));
        }
        for (const RatioRow& ratio : iSet.Ratios) {
          const size_t a = index.at(ratio.A), b = index.at(ratio.B);
          double value = samples[a].Seconds / samples[b].Seconds;
          if (ratio.PerByte) value *= sides[b].Timed->Bytes() / sides[a].Timed->Bytes();
          RepOf(_Ratios[ratio.Name], iRep).push_back(value);
        }
        for (const FitRow& fit : iSet.Fits) {
          std::vector<double> xs, ys;
          for (const std::string& side : fit.Sides) {
            xs.push_back(std::log(double(NodesOf(side))));
            ys.push_back(std::log(samples[index.at(side)].Seconds));
          }
          RepOf(_Ratios[fit.Name], iRep).push_back(Slope(xs, ys));
        }
      }
      std::fprintf(stderr, "repetition %d/%d, %s: %d iterations, %.1f s\n", iRep + 1, kRepetitions,
                   iSet.Title.c_str(), iterations, Now() - started);
      return true;
    } catch (const std::exception& iError) {
      std::fprintf(stderr, "repetition %d/%d, %s: %s\n", iRep + 1, kRepetitions, iSet.Title.c_str(),
                   iError.what());
      _Errors.push_back(iSet.Title + ": " + iError.what());
      return false;
    }
  }

  static void PrintReps(FILE* iOut, const std::vector<Spread>& iReps) {
    for (size_t rep = 0; rep < iReps.size(); ++rep)
      std::fprintf(iOut, "%s %.3f [%.3f, %.3f]", rep ? " |" : "", iReps[rep].Median, iReps[rep].Low,
                   iReps[rep].High);
  }

  static void PrintVerdict(FILE* iOut, const std::vector<Spread>& iReps, double iTarget) {
    if (iTarget > 0)
      std::fprintf(iOut, " (target <= %g: %s)\n", iTarget, VerdictName(VerdictOf(iReps, iTarget)));
    else
      std::fprintf(iOut, " (reported)\n");
  }

  void PrintRatio(FILE* iOut, const RatioRow& iRatio) const {
    auto found = _Ratios.find(iRatio.Name);
    if (found == _Ratios.end() || found->second.size() != size_t(kRepetitions)) {
      std::fprintf(iOut, "ratio %s: not measured\n", iRatio.Name.c_str());
      return;
    }
    std::vector<Spread> reps;
    for (const std::vector<double>& values : found->second) reps.push_back(SpreadOf(values));
    std::fprintf(iOut, "ratio %s:", iRatio.Name.c_str());
    PrintReps(iOut, reps);
    PrintVerdict(iOut, reps, iRatio.Target);
  }

  static long NodesOf(const std::string& iSide) {
    return Shape(iSide.substr(iSide.rfind('/') + 1)).Nodes();
  }

  void PrintFit(FILE* iOut, const FitRow& iFit) const {
    PrintRatio(iOut, RatioRow{iFit.Name, "", "", iFit.Target});
    for (const std::string& side : iFit.Sides) {
      auto found = _Times.find(side);
      if (found == _Times.end()) continue;
      std::fprintf(iOut, "fit %s: nodes %ld,", iFit.Name.c_str(), NodesOf(side));
      for (size_t rep = 0; rep < found->second.size(); ++rep)
        std::fprintf(iOut, "%s %.4g", rep ? " |" : "", 1e3 * SpreadOf(found->second[rep]).Median);
      std::fprintf(iOut, " ms (%s)\n", side.c_str());
    }
  }

  static double Slope(const std::vector<double>& iX, const std::vector<double>& iY) {
    double meanX = 0, meanY = 0;
    for (size_t i = 0; i < iX.size(); ++i) {
      meanX += iX[i] / double(iX.size());
      meanY += iY[i] / double(iY.size());
    }
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < iX.size(); ++i) {
      sxy += (iX[i] - meanX) * (iY[i] - meanY);
      sxx += (iX[i] - meanX) * (iX[i] - meanX);
    }
    return sxx > 0 ? sxy / sxx : 0;
  }

  void PrintFaults(FILE* iOut, const RatioRow& iRatio) const {
    auto a = _Faults.find(iRatio.A);
    auto b = _Faults.find(iRatio.B);
    if (a == _Faults.end() || b == _Faults.end()) return;
    const auto medians = [](const std::vector<std::vector<double>>& iReps) {
      std::string text;
      for (size_t rep = 0; rep < iReps.size(); ++rep) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.0f", rep ? " | " : "",
                      SpreadOf(iReps[rep]).Median);
        text += figure;
      }
      return text;
    };
    std::fprintf(iOut, "faults %s: %s per run (%s), %s per run (%s)\n", iRatio.Name.c_str(),
                 medians(a->second).c_str(), iRatio.A.c_str(), medians(b->second).c_str(),
                 iRatio.B.c_str());
  }

  std::vector<SetRow> _Sets;
  // By side or ratio name, by repetition, one value an iteration.
  std::map<std::string, std::vector<std::vector<double>>> _Times, _Faults, _Ratios;
  std::vector<std::string> _Errors;
};

// ---- The table ----

// The sizes of the fitted exponents: six steps over two decades, at five levels each.
const char* const kFitSizes[] = {"n1e4", "n2e4", "n5e4", "n1e5", "n2e5", "n5e5", "n1e6"};

// A hostile or many-roots join is judged per byte against the host's own part of a well-formed
// join: what any join costs the host, which the module cannot make cheaper.
constexpr double kOverHostPart = 16;

// Sessions of roots that each bring a log, per byte over the host part of a captured regular tree
// of at least their size (its join reported beside); exact paths against label paths on one
// captured tree.
void AddManyRootsSets(std::vector<SetRow>& ioSets) {
  for (const std::string& name : ManyRootsNames()) {
    SetRow set{"many_roots " + name, [name] { return ManyRootsSides(name); }};
    const std::string join = BenchName("many_roots", "restore", name);
    set.Ratios = {{"many_roots_vs_host_part_" + name, join,
                   BenchName("many_roots", "host_part", "wellformed_" + name), kOverHostPart, true},
                  {"many_roots_vs_wellformed_" + name, join,
                   BenchName("many_roots", "restore", "wellformed_" + name), 0, true}};
    const bool slow = name.rfind("r3000", 0) != 0;
    set.Seconds = slow ? 8 : 3;
    set.MinIterations = slow ? 3 : 5;
    ioSets.push_back(std::move(set));
  }
  for (const char* n : {"n1e5", "n1e6"}) {
    SetRow set{std::string("exact_paths ") + n, [n] { return ExactPathsSides(Shape(n)); }};
    set.Ratios = {{std::string("exact_vs_label_paths_") + n, BenchName("exact_paths", "exact", n),
                   BenchName("exact_paths", "label", n), 1.05}};
    set.Seconds = std::strcmp(n, "n1e6") == 0 ? 8 : 3;
    ioSets.push_back(std::move(set));
  }
}

std::vector<SetRow> Sets() {
  std::vector<SetRow> sets;
  const std::vector<std::string> fitSizes(std::begin(kFitSizes), std::end(kFitSizes));
  const auto fit = [&](const char* iName, const char* iGroup, double iTarget,
                       const std::vector<std::string>& iSizes) {
    FitRow row{iName, {}, iTarget};
    for (const std::string& n : iSizes) row.Sides.push_back(BenchName(iGroup, "module", n));
    return row;
  };
  {
    SetRow set{"capture sizes", [fitSizes] { return CaptureSizes(fitSizes); }};
    set.Fits = {fit("capture_exponent", "capture", 1.05, fitSizes)};
    set.Seconds = 4;
    sets.push_back(std::move(set));
  }
  for (const char* n : {"n1e5", "n1e6"}) {
    SetRow set{std::string("capture ") + n, [n] { return CaptureSides(Shape(n)); }};
    set.Ratios = {{std::string("capture_vs_direct_") + n, BenchName("capture", "module", n),
                   BenchName("capture", "direct", n), 1.25, false, true}};
    set.Seconds = std::strcmp(n, "n1e6") == 0 ? 6 : 1.5;
    sets.push_back(std::move(set));
  }
  {
    SetRow set{"restore sizes", [fitSizes] { return RestoreSizes(fitSizes); }};
    set.Fits = {fit("restore_exponent", "restore", 1.05, fitSizes)};
    set.Seconds = 10;
    sets.push_back(std::move(set));
  }
  for (const char* n : {"n1e5", "n1e6"}) {
    SetRow set{std::string("restore ") + n, [n] { return RestoreSides(Shape(n)); }};
    const std::string module = BenchName("restore", "module", n);
    const std::string replay = BenchName("restore", "replay", n);
    const std::string host = BenchName("restore", "host_part", n);
    set.Ratios = {
        {std::string("restore_vs_host_part_") + n, module, host, 1.25},
        {std::string("restore_vs_replay_") + n, module, replay},
        {std::string("restore_vs_floor_") + n, module, BenchName("restore", "floor", n)},
        {std::string("host_part_vs_replay_") + n, host, replay},
    };
    set.Seconds = std::strcmp(n, "n1e6") == 0 ? 10 : 4;
    sets.push_back(std::move(set));
  }
  {
    const std::vector<std::string> sizes = {"n1e4", "n1e5", "n1e6"};
    SetRow set{"expansion sizes", [sizes] { return ExpansionSizes(sizes); }};
    set.Fits = {fit("expansion_exponent", "expansion", 0, sizes)};
    set.Seconds = 3;
    sets.push_back(std::move(set));
  }
  for (const char* n : {"n1e5", "n1e6"}) {
    SetRow set{std::string("expansion ") + n, [n] { return ExpansionSides(Shape(n)); }};
    const std::string module = BenchName("expansion", "module", n);
    set.Ratios = {
        {std::string("expansion_vs_visit_") + n, module, BenchName("expansion", "visit", n)},
        {std::string("expansion_vs_host_") + n, module, BenchName("expansion", "host", n)},
        {std::string("expansion_vs_direct_") + n, module, BenchName("expansion", "direct", n), 1.5},
    };
    set.Seconds = std::strcmp(n, "n1e6") == 0 ? 5 : 2;
    sets.push_back(std::move(set));
  }
  for (const char* n : {"n1e5", "n1e6"}) {
    SetRow set{std::string("reading ") + n, [n] { return ReadingSides(Shape(n)); }};
    set.Ratios = {{std::string("reading_vs_host_") + n, BenchName("reading", "module", n),
                   BenchName("reading", "host", n)}};
    set.Seconds = std::strcmp(n, "n1e6") == 0 ? 3 : 1.5;
    sets.push_back(std::move(set));
  }
  {
    SetRow set{"streamer", [] { return StreamerSides(); }};
    set.Ratios = {{"load_vs_memcpy", BenchName("streamer", "load", "session100m"),
                   BenchName("streamer", "load_memcpy", "session100m"), 3},
                  {"save_vs_memcpy", BenchName("streamer", "save", "session100m"),
                   BenchName("streamer", "save_memcpy", "session100m")}};
    set.Seconds = 3;
    sets.push_back(std::move(set));
  }
  // The hostile families per byte over the host part of a captured session of about their size,
  // many_roots among them: no family has an exception from the target. The join of that session
  // is reported beside.
  for (const std::string size : {"", "_1m"}) {
    for (const bool slow : {false, true}) {
      // many_roots at 1 MiB takes seconds a join: a set of its own, fewer iterations.
      if (slow && size.empty()) continue;
      // Every session's side is made; the driver keeps those that the set's ratios name.
      SetRow set{"hostile" + size + (slow ? " many_roots" : ""), [] {
                   SideSet sides = JoinSides("hostile", HostileSessions());
                   std::vector<NamedSession> wellFormed;
                   for (const NamedSession& session : HostileSessions())
                     if (session.Name.rfind("wellformed", 0) == 0) wellFormed.push_back(session);
                   for (NamedSide& side : HostPartSides("hostile", wellFormed))
                     sides.push_back(std::move(side));
                   return sides;
                 }};
      const std::string well = BenchName("hostile", "restore", "wellformed" + size);
      const std::string host = BenchName("hostile", "host_part", "wellformed" + size);
      for (const JORSupport::Hostile& family : JORSupport::HostileFamilies()) {
        const bool roots = std::string(family.Name) == "many_roots";
        if (!size.empty() && roots != slow) continue;
        const std::string join = BenchName("hostile", "restore", family.Name + size);
        set.Ratios.push_back({"hostile_vs_host_part_" + std::string(family.Name) + size, join, host,
                              kOverHostPart, true});
        set.Ratios.push_back(
            {"hostile_vs_wellformed_" + std::string(family.Name) + size, join, well, 0, true});
      }
      set.Seconds = slow ? 8 : 4;
      set.MinIterations = slow ? 3 : 5;
      sets.push_back(std::move(set));
    }
  }
  // Legitimate large trees per byte over a captured regular tree of at least their size, flat
  // roots that each bring a log among them.
  std::vector<std::string> large = {"children8000", "roots2000"};
  for (int roots : FlatRoots()) large.push_back("flat" + std::to_string(roots));
  for (const std::string& name : large) {
    SetRow set{"large " + name, [] { return JoinSides("large", LargeSessions()); }};
    const bool flat = name.rfind("flat", 0) == 0;
    set.Ratios = {{(flat ? "roots_vs_wellformed_" : "large_vs_wellformed_") + name,
                   BenchName("large", "restore", name),
                   BenchName("large", "restore", "wellformed_" + name), 10.0, true}};
    set.Seconds = name == "flat10000" ? 8 : 2;
    set.MinIterations = name == "flat10000" ? 3 : 5;
    sets.push_back(std::move(set));
  }
  AddManyRootsSets(sets);
  // collab-host's join --report over its join, and its demo over a share and a join (HostSides.h).
  for (const std::string& shape : HostShapes()) {
    SetRow set{"host " + shape, [shape] { return HostSides(shape); }};
    set.Ratios = {{"report_vs_join_" + shape, BenchName("host", "report", shape),
                   BenchName("host", "join", shape), 3},
                  {"demo_vs_share_and_join_" + shape, BenchName("host", "demo", shape),
                   BenchName("host", "share_and_join", shape), 5}};
    set.Seconds = 6;
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace
}  // namespace JORBench

int main(int argc, char** argv) {
  std::string json, only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
      json = argv[++i];
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--json FILE] [--only PREFIX,...]\n", argv[0]);
      return 2;
    }
  }
  JORBench::FixAllocatorThresholds();
  std::vector<JORBench::SetRow> sets = JORBench::Sets();
  // --only takes prefixes of set titles, separated by commas.
  if (!only.empty())
    sets.erase(std::remove_if(sets.begin(), sets.end(),
                              [&](const JORBench::SetRow& iSet) {
                                for (size_t at = 0; at <= only.size();) {
                                  const size_t comma = std::min(only.find(',', at), only.size());
                                  if (iSet.Title.rfind(only.substr(at, comma - at), 0) == 0)
                                    return false;
                                  at = comma + 1;
                                }
                                return true;
                              }),
               sets.end());
  JORBench::Driver driver(std::move(sets));
  const bool good = driver.Run();
  driver.Print(stdout);
  driver.PrintTimes(stdout);
  if (!json.empty()) driver.WriteJson(json);
  return good ? 0 : 1;
}
