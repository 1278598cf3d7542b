// SPDX-License-Identifier: Apache-2.0
// The capture's path records against the literal writer: every label of a record built as a host
// string and gathered in a list before the record is written. Seeded random trees with multi-line
// and empty labels, nodes without graph node, and graph-node parents that leave the tree. The
// exact-paths trailer against the literal ordinals, each record's labels rebuilt and compared.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"

using namespace JORSupport;
using ZAVStandIn::Streamer;
using Op = Streamer::Op;

namespace {

// The literal record: labels joined line by line into host strings, gathered, then written.
HRESULT LiteralStreamNodePath(ZAVIBBStreamer_var& iStreamer, ZAVGraphNode* iGraphNode) {
  if (!iGraphNode) return E_FAIL;
  ZAVListValZAVUnicodeString labels;
  for (ZAVGraphNode* node = iGraphNode; node; node = node->firstParent()) {
    ZAVUnicodeString label;
    for (int i = 0; i < node->nLine(); ++i) label.Append(node->line(i));
    labels.Append(label);
  }
  if (FAILED(iStreamer->WriteInt(labels.Size()))) return E_FAIL;
  for (int k = 1; k <= labels.Size(); ++k)
    if (FAILED(iStreamer->WriteString(labels[k].CastToCharPtr()))) return E_FAIL;
  return S_OK;
}

ZAVGRNode* GRNodeOf(const ZAVBaseUnknown_var& iElement) {
  ZAVIGraphNode_var handle(iElement);
  if (!handle) return nullptr;
  ZAVBaseUnknown* impl = handle->GetImpl(1);
  return impl && impl->IsAKindOf("ZAVGRNode") ? static_cast<ZAVGRNode*>(impl) : nullptr;
}

// Every node under iNode in pre-order, collapsed ones included, through the host's interfaces.
void CollectNodes(ZAVGRNode* iNode, std::vector<ZAVGRNode*>& ioNodes) {
  ioNodes.push_back(iNode);
  for (int i = 1; i <= iNode->GetChildCount(); ++i) {
    ZAVVar<ZAVGRChildEntry> child = ZAVVar<ZAVGRChildEntry>::Adopt(iNode->GetChild(i));
    ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(child->GetNodeObject());
    CollectNodes(GRNodeOf(object), ioNodes);
  }
}

std::vector<ZAVGRNode*> TreeRoots(ZAVFrmNavigGraphicWindow* iWindow) {
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> roots(iWindow->GetNavigBox()->GetAllRoots());
  std::vector<ZAVGRNode*> nodes;
  for (int i = 1; i <= roots->Size(); ++i) nodes.push_back(GRNodeOf((*roots)[i]));
  return nodes;
}

// The expansion section as the literal walk writes it: pre-order, below expanded nodes only, a
// record for each expanded node that has a graph node, then the end marker.
void LiteralSubtree(ZAVIBBStreamer_var& iStreamer, ZAVGRNode* iNode) {
  if (!iNode->IsExpanded()) return;
  if (iNode->GetGraphNode()) LiteralStreamNodePath(iStreamer, iNode->GetGraphNode());
  for (int i = 1; i <= iNode->GetChildCount(); ++i) {
    ZAVVar<ZAVGRChildEntry> child = ZAVVar<ZAVGRChildEntry>::Adopt(iNode->GetChild(i));
    ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(child->GetNodeObject());
    LiteralSubtree(iStreamer, GRNodeOf(object));
  }
}

class RandomTree {
 public:
  explicit RandomTree(uint64_t iSeed) : _Random(iSeed) {}

  bool Chance(double iShare) {
    return std::uniform_real_distribution<double>(0, 1)(_Random) < iShare;
  }
  int Below(int iBound) { return std::uniform_int_distribution<int>(0, iBound - 1)(_Random); }

  // Mostly one line; some with none, some with two or three, lines empty now and then, and
  // some longer than a short string keeps in place.
  std::vector<std::string> Lines() {
    static const char* const kWords[] = {
        "", "A", "Bolt", "M8", "Rad \xC3\xBC", "|", "/", "a label well past sixteen bytes"};
    const int counts[] = {0, 1, 1, 1, 1, 1, 2, 3};
    std::vector<std::string> lines(static_cast<size_t>(counts[Below(8)]));
    for (std::string& line : lines) line = kWords[Below(8)];
    return lines;
  }

  ZAVStandIn::Scene Scene() {
    ZAVStandIn::Scene scene;
    const int count = 1 + Below(60);
    int depth = -1;
    for (int i = 0; i < count; ++i) {
      ZAVStandIn::SceneNode node;
      node.Depth = i == 0 ? 0 : Below(depth + 2);
      node.Expanded = Chance(0.75);
      node.Lines = Lines();
      depth = node.Depth;
      scene.Nodes.push_back(node);
    }
    return scene;
  }

  // Graph-node faults on some nodes: no graph node, or parents of its own (none included, which
  // ends the record at the node); with iSameBytes, some nodes also get parents of their own that
  // carry the labels of the parents they replace, each as one line.
  Faults Arrange(const std::vector<ZAVGRNode*>& iNodes, double iShare = 1, double iSameBytes = 0) {
    Faults faults;
    for (ZAVGRNode* node : iNodes) {
      if (Chance(0.1 * iShare))
        faults.emplace_back(ZAVStandIn::ScopedNodeFault(node, ZAVStandIn::kNoGraphNode));
      if (Chance(0.15 * iShare)) {
        std::vector<std::vector<std::string>> ancestors(static_cast<size_t>(Below(4)));
        for (auto& lines : ancestors) lines = Lines();
        faults.emplace_back(ZAVStandIn::ScopedGraphParents(node, ancestors));
      } else if (node->GetGraphNode() && Chance(iSameBytes)) {
        std::vector<std::vector<std::string>> ancestors;
        for (ZAVGraphNode* at = node->GetGraphNode()->firstParent(); at; at = at->firstParent())
          ancestors.push_back({LabelOf(*at)});
        faults.emplace_back(ZAVStandIn::ScopedGraphParents(node, ancestors));
      }
    }
    return faults;
  }

  static std::string LabelOf(const ZAVGraphNode& iNode) {
    std::string label;
    for (int i = 0; i < iNode.nLine(); ++i) label += iNode.line(i).CastToCharPtr();
    return label;
  }

 private:
  std::mt19937_64 _Random;
};

TEST(NodePathReferenceTest, CaptureWritesTheLiteralRecordsOnRandomTrees) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ZAVStandIn::Desktop desktop;
    RandomTree random(seed);
    ZAVFrmNavigGraphicWindow* window = ZAVStandIn::OpenScene(random.Scene());
    std::vector<ZAVGRNode*> nodes;
    for (ZAVGRNode* root : TreeRoots(window)) CollectNodes(root, nodes);
    Faults faults = random.Arrange(nodes);
    ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();

    // The whole section.
    ZAVStandIn::Streamer_var module = Streamer::Create();
    ZAVStandIn::Streamer_var literal = Streamer::Create();
    ZAVIBBStreamer_var moduleHandle = HandleOf(module);
    ZAVIBBStreamer_var literalHandle = HandleOf(literal);
    ASSERT_EQ(capturer->StreamExpandedNodes(moduleHandle), S_OK);
    for (ZAVGRNode* root : TreeRoots(window)) LiteralSubtree(literalHandle, root);
    literal->WriteInt(-1);
    EXPECT_EQ(module->Bytes(), literal->Bytes());

    // Each node's record alone, collapsed or not, with one write that fails or answers S_FALSE
    // somewhere in it or past its end.
    for (ZAVGRNode* node : nodes) {
      ZAVGraphNode* graph = node->GetGraphNode();
      int labels = 0;
      for (ZAVGraphNode* at = graph; at; at = at->firstParent()) ++labels;
      const int nth = 1 + random.Below(labels + 2);
      const bool fail = random.Chance(0.7);
      SCOPED_TRACE("write " + std::to_string(nth) + (fail ? " fails" : " answers S_FALSE"));
      ZAVStandIn::Streamer_var one[2] = {Streamer::Create(), Streamer::Create()};
      HRESULT answers[2];
      for (int side = 0; side < 2; ++side) {
        if (fail)
          one[side]->FailNthWrite(nth);
        else
          one[side]->SetNthAnswer(nth == 1 ? Op::WriteInt : Op::WriteString, nth == 1 ? 1 : nth - 1,
                                  S_FALSE);
        ZAVIBBStreamer_var handle = HandleOf(one[side]);
        answers[side] = side == 0 ? capturer->StreamNodePath(handle, graph)
                                  : LiteralStreamNodePath(handle, graph);
      }
      EXPECT_EQ(answers[0], answers[1]);
      EXPECT_EQ(one[0]->Bytes(), one[1]->Bytes());
      for (Op op : {Op::WriteInt, Op::WriteString})
        EXPECT_EQ(one[0]->CallCount(op), one[1]->CallCount(op));
    }
  }
}

// The literal ordinals: each node reached counted among its siblings by its label, and each
// record's labels rebuilt from its graph node up and compared with the path's, level by level.
class LiteralOrdinals {
 public:
  void Walk(ZAVGRNode* iNode, std::map<std::string, int32_t>& ioSiblings) {
    ZAVGraphNode* graph = iNode->GetGraphNode();
    const std::string label = graph ? RandomTree::LabelOf(*graph) : std::string();
    _Path.emplace_back(label, graph ? ++ioSiblings[label] : 0);
    if (iNode->IsExpanded()) {
      if (graph) Record(*graph);
      std::map<std::string, int32_t> children;
      for (int i = 1; i <= iNode->GetChildCount(); ++i) {
        ZAVVar<ZAVGRChildEntry> child = ZAVVar<ZAVGRChildEntry>::Adopt(iNode->GetChild(i));
        ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(child->GetNodeObject());
        Walk(GRNodeOf(object), children);
      }
    }
    _Path.pop_back();
  }
  // The trailer, or nothing where a record did not follow its path.
  Items Trailer() const { return Broken ? Items() : JORSupport::Trailer(_Records); }
  bool Broken = false;

 private:
  void Record(ZAVGraphNode& iGraph) {
    std::vector<int32_t> ordinals;
    size_t depth = _Path.size();
    for (ZAVGraphNode* node = &iGraph; node; node = node->firstParent()) {
      if (depth == 0 || _Path[--depth].second == 0 ||
          _Path[depth].first != RandomTree::LabelOf(*node)) {
        Broken = true;
        return;
      }
      ordinals.push_back(_Path[depth].second);
    }
    if (depth != 0) Broken = true;
    _Records.push_back(ordinals);
  }

  std::vector<std::pair<std::string, int32_t>> _Path;
  std::vector<std::vector<int32_t>> _Records;
};

TEST(NodePathReferenceTest, CaptureWritesTheLiteralTrailerOnRandomTrees) {
  ScopedExactPaths exact;
  int trailers = 0;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ZAVStandIn::Desktop desktop;
    RandomTree random(seed);
    ZAVFrmNavigGraphicWindow* window = ZAVStandIn::OpenScene(random.Scene());
    std::vector<ZAVGRNode*> nodes;
    for (ZAVGRNode* root : TreeRoots(window)) CollectNodes(root, nodes);
    // Few faults, so that most trees keep their trailer.
    Faults faults = random.Arrange(nodes, 0.1, 0.1);
    ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();

    ZAVStandIn::Streamer_var module = Streamer::Create();
    ZAVStandIn::Streamer_var literal = Streamer::Create();
    ZAVIBBStreamer_var moduleHandle = HandleOf(module);
    ZAVIBBStreamer_var literalHandle = HandleOf(literal);
    ASSERT_EQ(capturer->StreamExpandedNodes(moduleHandle), S_OK);
    LiteralOrdinals ordinals;
    std::map<std::string, int32_t> roots;
    for (ZAVGRNode* root : TreeRoots(window)) {
      LiteralSubtree(literalHandle, root);
      ordinals.Walk(root, roots);
    }
    literal->WriteInt(-1);
    EXPECT_EQ(module->Items(), Concat(literal->Items(), ordinals.Trailer()));
    trailers += ordinals.Broken ? 0 : 1;
  }
  // The seeds give trees of both kinds.
  EXPECT_GT(trailers, 100);
  EXPECT_LT(trailers, 280);
}

}  // namespace
