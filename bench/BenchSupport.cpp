// SPDX-License-Identifier: Apache-2.0
// Tree shapes, module instances and the direct walks of the benchmarks.
#include "BenchSupport.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "JORHostileSessions.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVStandInNodes.h"

using ZAVStandIn::NodeView;
using ZAVStandIn::Scene;
using ZAVStandIn::Streamer;
using ZAVStandIn::Streamer_var;

namespace JORBench {

std::string BenchName(const std::string& iGroup, const std::string& iVariant,
                      const std::string& iCase) {
  return iGroup + "/" + iVariant + "/" + iCase;
}

long TreeShape::Nodes() const {
  long perRoot = 0;
  long level = 1;
  for (int i = 0; i < Levels; ++i) {
    perRoot += level;
    level *= Branching;
  }
  return perRoot * Roots;
}

const std::vector<TreeShape>& Shapes() {
  // The n series keeps the depth at five levels, so that records keep their length and N alone
  // grows: from n1e4 to n1e6 in seven steps for the capture exponent; n1e4, n1e5 and n1e6 are
  // also the fixed-depth series of the expansion exponent.
  static const std::vector<TreeShape> shapes = {
      {"n1e3", 1, 5, 5, 1.0, 1},
      {"n1e4", 1, 10, 5, 1.0, 1},
      {"n2e4", 1, 12, 5, 1.0, 1},
      {"n5e4", 1, 15, 5, 1.0, 1},
      {"n1e5", 1, 18, 5, 1.0, 1},
      {"n2e5", 1, 21, 5, 1.0, 1},
      {"n5e5", 1, 27, 5, 1.0, 1},
      {"n1e6", 1, 32, 5, 1.0, 1},
      {"wide", 1, 50, 4, 1.0, 1},
      {"deep", 1, 3, 12, 1.0, 1},
      {"roots10", 10, 10, 3, 1.0, 1},
      {"roots100", 100, 10, 2, 1.0, 1},
      {"half", 1, 18, 5, 0.5, 7},
      // Its session is about 100 MiB, for the streamer.
      {"s100m", 1, 10, 7, 1.0, 1},
  };
  return shapes;
}

const TreeShape& Shape(const std::string& iName) {
  for (const TreeShape& shape : Shapes())
    if (shape.Name == iName) return shape;
  throw std::invalid_argument("no tree shape named " + iName);
}

Scene MakeScene(const TreeShape& iShape) {
  Scene scene = ZAVStandIn::GenerateScene(iShape.Roots, iShape.Branching, iShape.Levels - 1, 0);
  std::mt19937_64 random(iShape.Seed);
  // Compared with the generator's raw output, so the draw is the same on every library.
  const double scaled = iShape.Expanded * 18446744073709551616.0;
  const uint64_t threshold = scaled >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(scaled);
  for (ZAVStandIn::SceneNode& node : scene.Nodes) {
    const uint64_t draw = random();
    node.Expanded = node.Depth == 0 || threshold == UINT64_MAX || draw < threshold;
  }
  return scene;
}

const Scene& SceneOf(const TreeShape& iShape) {
  static std::map<std::string, std::unique_ptr<Scene>> scenes;
  std::unique_ptr<Scene>& slot = scenes[iShape.Name];
  if (!slot) slot = std::make_unique<Scene>(MakeScene(iShape));
  return *slot;
}

Scene CollapsedScene(const Scene& iScene) {
  Scene scene = iScene;
  for (ZAVStandIn::SceneNode& node : scene.Nodes) node.Expanded = false;
  return scene;
}

long RecordedNodes(const Scene& iScene) {
  long recorded = 0;
  // Depth of the shallowest collapsed node on the current path; INT_MAX when none.
  int collapsedAt = INT32_MAX;
  for (const ZAVStandIn::SceneNode& node : iScene.Nodes) {
    if (node.Depth <= collapsedAt) collapsedAt = INT32_MAX;
    if (collapsedAt != INT32_MAX) continue;
    if (node.Expanded)
      ++recorded;
    else
      collapsedAt = node.Depth;
  }
  return recorded;
}

HRESULT CaptureWithModule(ZAVEUNIDataStructureToStream& iToStream, Streamer& iStreamer) {
  ZAVIBBStreamer_var handle(&iStreamer);
  return iToStream.StreamDataStructure(handle);
}

namespace {

// Writes a graph node's label; a one-line label goes out without a copy.
void WriteLabel(const ZAVGraphNode& iGraph, std::string& ioScratch, Streamer& iStreamer) {
  if (iGraph.nLine() == 1) {
    iStreamer.WriteString(iGraph.line(0).CastToCharPtr());
    return;
  }
  ioScratch.clear();
  for (int i = 0; i < iGraph.nLine(); ++i) ioScratch += iGraph.line(i).CastToCharPtr();
  iStreamer.WriteString(ioScratch.c_str());
}

void WriteRecords(NodeView iRoot, std::string& ioScratch, Streamer& iStreamer) {
  // The graph nodes from the root down to the node visited: the benchmark trees' graph parents
  // are their tree parents, so a record is this path read upwards, with no walk up the parents.
  std::vector<const ZAVGraphNode*> path;
  ZAVStandIn::VisitSubtree(iRoot, [&](NodeView iNode, int iDepth) {
    if (!iNode.IsExpanded()) return false;
    path.resize(size_t(iDepth) + 1);
    path[size_t(iDepth)] = &iNode.Graph();
    iStreamer.WriteInt(iDepth + 1);
    for (size_t k = path.size(); k-- > 0;) WriteLabel(*path[k], ioScratch, iStreamer);
    return true;
  });
}

// iNode carries label iEntry (from 1): expands it, then goes down to a child that carries label
// iEntry - 1, trying each such child in turn until one leads down to label 1.
// The plug-in's expansion pass on the stand-in's nodes, with the same steps: the first root of
// each label, children grouped by label when a descent first reaches a node, the entries of a
// root in list order, settled subtrees (expanded throughout) skipped, and at each depth the group
// found there last taken again without a search when the entry bears its label.
class DirectPass {
 public:
  explicit DirectPass(const std::vector<std::string>& iLabels) : _Labels(iLabels) {}

  void Run(ZAVFrmWindow* iWindow) {
    std::unordered_map<std::string_view, NodeView> firstRoot;
    for (NodeView root : ZAVStandIn::TreeRoots(iWindow)) {
      if (root.LineCount() != 1) continue;  // the benchmark trees have one line a node
      firstRoot.emplace(root.Line(0), root);
    }
    for (size_t i = 1; i <= _Labels.size(); ++i) {
      auto root = firstRoot.find(_Labels[i - 1]);
      if (root == firstRoot.end()) continue;
      auto known = _Index.find(&root->second.Graph());
      if (known == _Index.end())
        known = _Index.emplace(&root->second.Graph(), Add(root->second, kNone)).first;
      Descend(known->second, i, 0);
    }
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Node {
    NodeView View;
    uint32_t Parent = kNone;
    bool Grouped = false;
    bool Settled = false;
    uint32_t Unsettled = 0;
    std::vector<std::pair<std::string_view, uint32_t>> Children;  // by label, then child order
  };

  uint32_t Add(NodeView iView, uint32_t iParent) {
    Node node;
    node.View = iView;
    node.Parent = iParent;
    _Nodes.push_back(std::move(node));
    return uint32_t(_Nodes.size() - 1);
  }

  void Group(uint32_t iNode) {
    const NodeView view = _Nodes[iNode].View;
    std::vector<std::pair<std::string_view, uint32_t>> children;
    for (int c = 0; c < view.ChildCount(); ++c) {
      const NodeView child = view.Child(c);
      children.emplace_back(child.LineCount() == 1 ? child.Line(0) : std::string_view(),
                            Add(child, iNode));
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& iA, const auto& iB) { return iA.first < iB.first; });
    _Nodes[iNode].Unsettled = uint32_t(children.size());
    _Nodes[iNode].Children = std::move(children);
    _Nodes[iNode].Grouped = true;
    for (const auto& child : _Nodes[iNode].Children) Settle(child.second);
  }

  void Settle(uint32_t iNode) {
    while (iNode != kNone && !_Nodes[iNode].Settled) {
      Node& node = _Nodes[iNode];
      if (node.Grouped ? node.Unsettled != 0 : node.View.ChildCount() != 0) return;
      if (!node.View.IsExpanded()) return;
      node.Settled = true;
      if (node.Parent != kNone) --_Nodes[node.Parent].Unsettled;
      iNode = node.Parent;
    }
  }

  bool Descend(uint32_t iNode, size_t iEntry, size_t iDepth) {
    if (_Nodes[iNode].Settled) return false;
    const NodeView view = _Nodes[iNode].View;
    if (!view.IsExpanded()) view.Expand();
    bool found = iEntry == 1;
    if (!found) {
      if (!_Nodes[iNode].Grouped) Group(iNode);
      const std::string_view next = _Labels[iEntry - 2];
      auto& children = _Nodes[iNode].Children;
      auto it = children.end();
      if (iDepth < _Trail.size() && _Trail[iDepth].first == iNode &&
          children[_Trail[iDepth].second].first == next) {
        it = children.begin() + long(_Trail[iDepth].second);
      } else {
        it = std::lower_bound(
            children.begin(), children.end(), next,
            [](const auto& iChild, std::string_view iL) { return iChild.first < iL; });
        if (it != children.end() && it->first == next) {
          if (_Trail.size() <= iDepth) _Trail.resize(iDepth + 1);
          _Trail[iDepth] = {iNode, size_t(it - children.begin())};
        }
      }
      for (; !found && it != children.end() && it->first == next; ++it)
        found =
            iEntry == 2 ? (Expand(it->second), true) : Descend(it->second, iEntry - 1, iDepth + 1);
    }
    Settle(iNode);
    return found;
  }

  void Expand(uint32_t iNode) {
    if (!_Nodes[iNode].View.IsExpanded()) _Nodes[iNode].View.Expand();
    Settle(iNode);
  }

  const std::vector<std::string>& _Labels;
  std::vector<Node> _Nodes;
  std::unordered_map<const ZAVGraphNode*, uint32_t> _Index;
  std::vector<std::pair<uint32_t, size_t>> _Trail;  // by depth: a node, its group's first child
};

}  // namespace

void CaptureDirect(ZAVFrmWindow* iWindow, Streamer& iStreamer) {
  const std::vector<NodeView> roots = ZAVStandIn::TreeRoots(iWindow);
  iStreamer.WriteInt(int32_t(roots.size()));
  std::string scratch;
  for (NodeView root : roots) {
    scratch.clear();
    ZAVStandIn::AppendSceneLog(root, scratch);
    iStreamer.WriteString(scratch.c_str());
  }
  for (NodeView root : roots) WriteRecords(root, scratch, iStreamer);
  iStreamer.WriteInt(-1);
}

const std::vector<uint8_t>& SessionOf(const TreeShape& iShape) {
  static std::map<std::string, std::vector<uint8_t>> sessions;
  auto found = sessions.find(iShape.Name);
  if (found != sessions.end()) return found->second;
  ZAVStandIn::Desktop desktop;
  ZAVStandIn::OpenScene(SceneOf(iShape));
  Streamer_var streamer = Streamer::Create();
  if (CaptureWithModule(*JORSupport::NewCapturer(), *streamer) != S_OK)
    throw std::runtime_error("capture of " + iShape.Name + " failed");
  return sessions[iShape.Name] = streamer->Save();
}

std::vector<std::string> ExpansionLabels(const std::vector<uint8_t>& iSession) {
  std::vector<Streamer::Item> items;
  if (FAILED(Streamer::Inspect(iSession.data(), iSession.size(), &items)) || items.empty())
    throw std::invalid_argument("not a session");
  size_t at = 1 + size_t(items[0].Int);
  std::vector<std::string> labels;
  while (at < items.size() && items[at].Int != -1) {
    const size_t count = size_t(items[at].Int);
    for (size_t j = 1; j <= count; ++j) labels.push_back(items[at + j].Text);
    at += 1 + count;
  }
  return labels;
}

void SkipLogSection(Streamer& iStreamer) {
  int32_t count = 0;
  iStreamer.ReadInt(&count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    iStreamer.GetNextStringLength(&length);
    std::unique_ptr<char[]> text(new char[size_t(length)]);
    iStreamer.ReadString(text.get());
  }
}

void RestoreDirect(ZAVFrmWindow* iWindow, const std::vector<std::string>& iLabels) {
  DirectPass(iLabels).Run(iWindow);
}

namespace {

template <class Visit>
void ForEachNode(ZAVFrmWindow* iWindow, Visit iVisit) {
  for (NodeView root : ZAVStandIn::TreeRoots(iWindow))
    ZAVStandIn::VisitSubtree(root, [&](NodeView iNode, int) {
      iVisit(iNode);
      return true;
    });
}

}  // namespace

void CollapseAll(ZAVFrmWindow* iWindow) {
  ForEachNode(iWindow, [](NodeView iNode) { iNode.SetExpanded(false); });
}

long ExpandedCount(ZAVFrmWindow* iWindow) {
  long count = 0;
  ForEachNode(iWindow, [&](NodeView iNode) { count += iNode.IsExpanded() ? 1 : 0; });
  return count;
}

long NodeCount(ZAVFrmWindow* iWindow) {
  long count = 0;
  ForEachNode(iWindow, [&](NodeView) { ++count; });
  return count;
}

ZAVFrmWindow* RestoreWindow() {
  return ZAVStandIn::CurrentWindow();
}

Streamer_var LoadedStreamer(const std::vector<uint8_t>& iBytes) {
  Streamer_var streamer = Streamer::Create();
  ZAVStandIn::StreamError error;
  if (FAILED(streamer->Load(iBytes.data(), iBytes.size(), &error)))
    throw std::invalid_argument("session rejected: " + error.Message());
  return streamer;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

std::vector<uint8_t> BytesOf(const JORSupport::Items& iItems) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  if (FAILED(JORSupport::WriteItems(*streamer, iItems)))
    throw std::runtime_error("a stream of items could not be written");
  return streamer->Save();
}

std::vector<uint8_t> CapturedSession(const ZAVStandIn::Scene& iScene) {
  ZAVStandIn::Desktop desktop;
  ZAVStandIn::OpenScene(iScene);
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  CaptureWithModule(*JORSupport::NewCapturer(), *streamer);
  return streamer->Save();
}

std::vector<uint8_t> WellFormedSession(size_t iBytes) {
  for (int fanout = 4;; ++fanout) {
    std::vector<uint8_t> session = CapturedSession(ZAVStandIn::GenerateScene(1, fanout, 3, 1));
    if (session.size() >= iBytes) return session;
  }
}

std::vector<uint8_t> HostileBytes(const std::string& iFamily, size_t iBytes) {
  for (const JORSupport::Hostile& family : JORSupport::HostileFamilies())
    if (iFamily == family.Name) return BytesOf(JORSupport::HostileSession(family.Kind, iBytes));
  if (iFamily == "wellformed") return WellFormedSession(iBytes);
  throw std::invalid_argument("no hostile family " + iFamily);
}

void FixAllocatorThresholds() {
  const bool fixed = mallopt(M_MMAP_MAX, 0) == 1 && mallopt(M_TRIM_THRESHOLD, -1) == 1;
  std::printf("allocator: %s\n", fixed ? "no mappings, heap never trimmed (mallopt)"
                                       : "mallopt refused, the default thresholds apply");
}

}  // namespace JORBench
