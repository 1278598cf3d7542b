// SPDX-License-Identifier: Apache-2.0
// Entry of the Google Benchmark suite (jor_bench): each side of BenchSides.h timed alone, its
// Prepare and Finish outside the timing, and the price table of the restore's work limit. The
// ratios of `make bench` come from the paired driver (PairedMain.cpp), not from here.

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "BenchSides.h"
#include "BenchSuite.h"
#include "JORHostileSessions.h"

namespace JORBench {
namespace {

struct SideCase {
  std::function<SideSet()> Make;
  size_t Index;  // of the side in the set
};

void RunSide(benchmark::State& ioState, const SideCase* iCase) {
  SideSet sides = iCase->Make();
  Side& side = *sides.at(iCase->Index).Timed;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    side.Prepare();
    ioState.ResumeTiming();
    side.Run();
    ioState.PauseTiming();
    const std::string fault = side.Finish();
    ioState.ResumeTiming();
    if (!fault.empty()) {
      ioState.SkipWithError(fault.c_str());
      break;
    }
  }
  ioState.counters["stream_bytes"] = side.Bytes();
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(side.Bytes()));
}

// Registers the sides of a set, named GROUP/VARIANT/iCase for each "GROUP/VARIANT" of iPrefixes
// in the set's order; the set is made when a benchmark of it runs.
void RegisterSet(const std::vector<std::string>& iPrefixes, const std::string& iCase,
                 const std::function<SideSet()>& iMake) {
  static std::vector<std::unique_ptr<SideCase>> cases;
  for (size_t i = 0; i < iPrefixes.size(); ++i) {
    cases.push_back(std::make_unique<SideCase>(SideCase{iMake, i}));
    RegisterTimed(iPrefixes[i] + "/" + iCase, RunSide, cases.back().get());
  }
}

}  // namespace

void RegisterSideBenchmarks() {
  for (const char* name : {"n1e3", "n1e4", "n2e4", "n5e4", "n1e5", "n2e5", "n5e5", "n1e6", "wide",
                           "deep", "roots10", "roots100", "half"})
    RegisterSet({"capture/module", "capture/direct"}, name,
                [name] { return CaptureSides(Shape(name)); });
  for (const char* name :
       {"n1e3", "n1e4", "n1e5", "n1e6", "wide", "deep", "roots10", "roots100", "half"}) {
    RegisterSet({"restore/module", "restore/replay", "restore/host_part", "restore/floor"}, name,
                [name] { return RestoreSides(Shape(name)); });
    RegisterSet({"expansion/module", "expansion/direct", "expansion/host", "expansion/visit"}, name,
                [name] { return ExpansionSides(Shape(name)); });
  }
  for (const char* name : {"n1e5", "n1e6"})
    RegisterSet({"reading/module", "reading/host"}, name,
                [name] { return ReadingSides(Shape(name)); });
  RegisterSet({"streamer/save", "streamer/save_memcpy", "streamer/load", "streamer/load_memcpy"},
              "session100m", [] { return StreamerSides(); });
  // The sessions are made when a benchmark of them runs: only their names are known here.
  const auto joins = [](const char* iGroup, const std::string& iName) {
    RegisterSet({std::string(iGroup) + "/restore"}, iName, [iGroup, iName] {
      const std::vector<NamedSession>& all =
          std::string(iGroup) == "hostile" ? HostileSessions() : LargeSessions();
      for (const NamedSession& session : all)
        if (session.Name == iName) return JoinSides(iGroup, {session});
      throw std::invalid_argument("no session " + iName);
    });
  };
  for (const char* size : {"", "_1m"}) {
    joins("hostile", std::string("wellformed") + size);
    const std::string wellFormed = std::string("wellformed") + size;
    RegisterSet({"hostile/host_part"}, wellFormed, [wellFormed] {
      for (const NamedSession& session : HostileSessions())
        if (session.Name == wellFormed) return HostPartSides("hostile", {session});
      throw std::invalid_argument("no session " + wellFormed);
    });
    for (const JORSupport::Hostile& family : JORSupport::HostileFamilies())
      joins("hostile", family.Name + std::string(size));
  }
  std::vector<std::string> large = {"children8000", "roots2000"};
  for (int roots : FlatRoots()) large.push_back("flat" + std::to_string(roots));
  for (const std::string& name : large) {
    joins("large", name);
    joins("large", "wellformed_" + name);
  }
  // The set of iName with its side iSide first.
  const auto manyRoots = [](const std::string& iName, const std::string& iSide) {
    SideSet sides = ManyRootsSides(iName);
    for (NamedSide& side : sides)
      if (side.Name == iSide) std::swap(side, sides.front());
    return sides;
  };
  for (const std::string& name : ManyRootsNames())
    for (const char* variant : {"restore", "host_part"})
      for (const std::string& onCase : {name, "wellformed_" + name}) {
        if (std::string(variant) == "host_part" && onCase == name) continue;
        RegisterSet({std::string("many_roots/") + variant}, onCase,
                    [manyRoots, name, variant, onCase] {
                      return manyRoots(name, BenchName("many_roots", variant, onCase));
                    });
      }
  for (const char* name : {"n1e5", "n1e6"})
    RegisterSet({"exact_paths/label", "exact_paths/exact"}, name,
                [name] { return ExactPathsSides(Shape(name)); });
}

}  // namespace JORBench

int main(int argc, char** argv) {
  JORBench::FixAllocatorThresholds();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  JORBench::RegisterSideBenchmarks();
  JORBench::RegisterPriceBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
