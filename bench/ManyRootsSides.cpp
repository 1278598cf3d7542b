// SPDX-License-Identifier: Apache-2.0
// Whole joins of sessions that a share writes of many roots, each root bringing a log, against the
// host's part of the join of a captured regular tree of at least their size; and the same captured
// tree joined by its exact paths against its label paths.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "BenchSides.h"
#include "JORModuleSupport.h"

namespace JORBench {
namespace {

using ZAVStandIn::Scene;
using ZAVStandIn::SceneNode;

struct Captured {
  std::vector<uint8_t> Bytes;
  long Recorded = 0;  // the nodes a join expands
};

Captured Capture(const Scene& iScene, bool iExactPaths) {
  const JORSupport::ScopedExactPaths trailer(iExactPaths);
  return {CapturedSession(iScene), RecordedNodes(iScene)};
}

// iLabel followed by dots up to iBytes; iLabel alone when it is as long already.
std::string Padded(std::string iLabel, size_t iBytes) {
  if (iLabel.size() < iBytes) iLabel.append(iBytes - iLabel.size(), '.');
  return iLabel;
}

// Expanded roots of one to three collapsed children each: every root is one record and one log.
Scene RootsOfAFewChildren(int iRoots, size_t iLabelBytes) {
  Scene scene;
  for (int r = 1; r <= iRoots; ++r) {
    const std::string root = "Product." + std::to_string(r);
    scene.Nodes.push_back(SceneNode{0, true, 0, {Padded(root, iLabelBytes)}});
    for (int c = 1; c <= 1 + r % 3; ++c)
      scene.Nodes.push_back(
          SceneNode{1, false, 0, {Padded("Part." + std::to_string(c), iLabelBytes)}});
  }
  return scene;
}

// Expanded roots of iChildren expanded children each.
Scene RootsOfExpandedChildren(int iRoots, int iChildren) {
  Scene scene;
  for (int r = 1; r <= iRoots; ++r) {
    scene.Nodes.push_back(SceneNode{0, true, 0, {"Product." + std::to_string(r)}});
    for (int c = 1; c <= iChildren; ++c)
      scene.Nodes.push_back(SceneNode{1, true, 0, {"Part." + std::to_string(c)}});
  }
  return scene;
}

struct ManyRootsCase {
  std::string Name;
  std::function<Scene()> Make;
  bool ExactPaths = false;
};

const std::vector<ManyRootsCase>& Cases() {
  static const std::vector<ManyRootsCase> cases = {
      {"r3000", [] { return RootsOfAFewChildren(3000, 0); }},
      {"r10000", [] { return RootsOfAFewChildren(10000, 0); }},
      {"r3000_kb", [] { return RootsOfAFewChildren(3000, 1024); }},
      {"r10000_kb", [] { return RootsOfAFewChildren(10000, 1024); }},
      // About 62 MB.
      {"r10000x110_exact", [] { return RootsOfExpandedChildren(10000, 110); }, true},
  };
  return cases;
}

// A session and its well-formed counterpart, made when a set first needs them and kept.
struct Pair {
  Captured Session;
  std::vector<uint8_t> WellFormed;
};

const Pair& PairOf(const std::string& iName) {
  static std::map<std::string, std::unique_ptr<Pair>> made;
  std::unique_ptr<Pair>& slot = made[iName];
  if (slot) return *slot;
  for (const ManyRootsCase& row : Cases()) {
    if (row.Name != iName) continue;
    slot = std::make_unique<Pair>();
    slot->Session = Capture(row.Make(), row.ExactPaths);
    slot->WellFormed = WellFormedSession(slot->Session.Bytes.size());
    return *slot;
  }
  throw std::invalid_argument("no many-roots session " + iName);
}

}  // namespace

const std::vector<std::string>& ManyRootsNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (const ManyRootsCase& row : Cases()) made.push_back(row.Name);
    return made;
  }();
  return names;
}

SideSet ManyRootsSides(const std::string& iName) {
  const Pair& pair = PairOf(iName);
  bool exact = false;
  for (const ManyRootsCase& row : Cases()) exact = exact || (row.Name == iName && row.ExactPaths);
  SideSet sides;
  sides.push_back({BenchName("many_roots", "restore", iName),
                   JoinSideOf(pair.Session.Bytes, pair.Session.Recorded, exact)});
  sides.push_back(
      {BenchName("many_roots", "restore", "wellformed_" + iName), JoinSideOf(pair.WellFormed, -1)});
  sides.push_back({BenchName("many_roots", "host_part", "wellformed_" + iName),
                   HostPartSideOf(pair.WellFormed)});
  return sides;
}

SideSet ExactPathsSides(const TreeShape& iShape) {
  static std::map<std::string, std::unique_ptr<std::pair<Captured, Captured>>> made;
  std::unique_ptr<std::pair<Captured, Captured>>& slot = made[iShape.Name];
  if (!slot)
    slot = std::make_unique<std::pair<Captured, Captured>>(Capture(SceneOf(iShape), false),
                                                           Capture(SceneOf(iShape), true));
  SideSet sides;
  sides.push_back({BenchName("exact_paths", "label", iShape.Name),
                   JoinSideOf(slot->first.Bytes, slot->first.Recorded)});
  sides.push_back({BenchName("exact_paths", "exact", iShape.Name),
                   JoinSideOf(slot->second.Bytes, slot->second.Recorded, true)});
  return sides;
}

}  // namespace JORBench
