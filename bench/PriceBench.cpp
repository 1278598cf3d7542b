// SPDX-License-Identifier: Apache-2.0
// The prices of the restore's work limit: each kind of tree call that a pass makes, timed on its
// own over many nodes, in nanoseconds a call (the counter ns_per_call). restore/README.md keeps
// the table of prices beside the figures of a run.
#include <string>
#include <vector>

#include "BenchSuite.h"
#include "BenchSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORNavigationTree.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORRestoreBudget.h"

namespace JORBench {
namespace {

using ZAVStandIn::Desktop;

// Label and Bytes16 run the same code in Price and differ only in the scene opened for them.
enum class Priced { RootLookup, NodeCheck, ChildFetch, Label, Bytes16, ExpandRequest, Find };

struct PriceCase {
  std::string Name;
  Priced What;
};

// 10,000 roots of 10 children each, labels of about 8 bytes, or of 1,600 for Bytes16.
ZAVStandIn::Scene PriceScene(bool iLongLabels) {
  ZAVStandIn::Scene scene;
  const std::string tail = iLongLabels ? std::string(1600, 'x') : std::string();
  // Each root is followed directly by its 10 children, one level down, which gives 10,000 * 11 =
  // 110,000 nodes.
  for (int r = 0; r < 10000; ++r) {
    scene.Nodes.push_back(ZAVStandIn::SceneNode{0, true, 0, {"Root." + std::to_string(r) + tail}});
    for (int c = 0; c < 10; ++c)
      scene.Nodes.push_back(
          ZAVStandIn::SceneNode{1, true, 0, {"Part." + std::to_string(c) + tail}});
  }
  return scene;
}

// The desktop, scene, root pointers, budget and index are built before the state loop, so their
// cost stays out of the price.
void Price(benchmark::State& ioState, const PriceCase* iCase) {
  Desktop desktop;
  ZAVStandIn::OpenScene(PriceScene(iCase->What == Priced::Bytes16));
  JORNavigationTree tree;
  JORFindCurrentNavigationTree(tree);
  std::vector<ZAVGRNode*> roots;
  for (int r = 1; r <= tree.Roots->Size(); ++r)
    roots.push_back(JORGetGRNode(JORGetGraphNodeHandle(tree.Controller, (*tree.Roots)[r])));
  JORRestoreBudget budget;
  budget.AddSessionBytes(uint64_t(1) << 50);
  JORBudgetedTree calls(budget);
  ZAVListValZAVUnicodeString list;
  JOREntryIndex index;
  // The index holds the same ten labels as each root's children, so the lookup in the Find case
  // has a match. Clear comes before the appends, and Build comes after them and before the first
  // Find.
  index.Clear(list);
  for (int c = 0; c < 10; ++c)
    index.Append(list, ZAVUnicodeString(("Part." + std::to_string(c)).c_str()));
  index.Build();
  JOREntryIndex::LookUp lookUp;
  std::string label;
  uint64_t probes = 0;
  long calls_made = 0;
  for (auto _ : ioState) {
    // Restarted on each iteration, so that after the loop it holds the calls of one iteration, not
    // the sum of all.
    calls_made = 0;
    for (ZAVGRNode* root : roots) {
      switch (iCase->What) {
        // Root lookups need the controller and the roots list rather than a node, so they are
        // timed in their own loop below.
        case Priced::RootLookup:
          break;
        case Priced::NodeCheck:
          benchmark::DoNotOptimize(calls.IsExpanded(root));
          ++calls_made;
          break;
        case Priced::ChildFetch:
          for (int b = 1; b <= 10; ++b, ++calls_made)
            benchmark::DoNotOptimize(calls.Child(root, b));
          break;
        case Priced::Label:
        case Priced::Bytes16:
          calls.Label(root, label);
          benchmark::DoNotOptimize(label.data());
          ++calls_made;
          break;
        case Priced::ExpandRequest:
          calls.RequestExpansion(root);
          ++calls_made;
          break;
        // One counted call here is a child fetch, a label read and a lookup together. Child
        // positions start at 1, so child 3 is "Part.2".
        case Priced::Find:
          calls.Label(calls.Child(root, 3), label);
          benchmark::DoNotOptimize(index.Find(label, probes, lookUp));
          ++calls_made;
          break;
      }
    }
    if (iCase->What == Priced::RootLookup) {
      for (int r = 1; r <= tree.Roots->Size(); ++r, ++calls_made)
        benchmark::DoNotOptimize(calls.RootNode(tree.Controller, (*tree.Roots)[r]));
    }
  }
  // Rate and invert together give elapsed seconds divided by total calls: 100,000 calls over 50
  // iterations in 0.1 s come to 2e-8, or 20 ns.
  ioState.counters["ns_per_call"] =
      benchmark::Counter(double(calls_made) * double(ioState.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterPriceBenchmarks() {
  // Static because registration passes on the address of each case, which must still be valid when
  // the benchmarks run later.
  static const std::vector<PriceCase> kCases = {
      {"root_lookup", Priced::RootLookup},   {"node_check", Priced::NodeCheck},
      {"child_fetch", Priced::ChildFetch},   {"label_8_bytes", Priced::Label},
      {"label_1600_bytes", Priced::Bytes16}, {"expand_request", Priced::ExpandRequest},
      {"child_label_find", Priced::Find}};
  for (const PriceCase& priced : kCases)
    RegisterTimed(BenchName("restore", "price", priced.Name), Price, &priced, 1);
}

}  // namespace JORBench
