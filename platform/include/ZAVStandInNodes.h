// SPDX-License-Identifier: Apache-2.0
// Direct views of the nodes of a window's navigation tree, past the host's interfaces: for the
// baselines that measure the module against a plain walk of the same nodes.
#ifndef ZAVStandInNodes_h
#define ZAVStandInNodes_h

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ZAVBaseTypes.h"

class ZAVFrmWindow;
class ZAVGRNode;
class ZAVGraphNode;

namespace ZAVStandIn {
namespace World {
class NavNode;
struct NodeViewAccess;
}  // namespace World

// A borrowed view of one node of the stand-in's tree: free to copy, valid while the node lives
// (until its root is removed or replaced, or its editor or the Desktop ends). It shows every
// child, those that ScopedLazyChildren holds back from the host's interfaces included. An empty
// view may only be tested and compared.
class ExportedByZAVPlatform NodeView {
 public:
  NodeView() = default;
  // Empty for null and for a node of another kind.
  static NodeView Of(ZAVGRNode* iNode);

  explicit operator bool() const { return _Node != nullptr; }
  bool operator==(const NodeView& iOther) const { return _Node == iOther._Node; }
  bool operator!=(const NodeView& iOther) const { return _Node != iOther._Node; }

  // The node's graph node, even under a kNoGraphNode fault: its text lines, and through
  // firstParent the graph nodes above it, those of ScopedGraphParents included.
  const ZAVGraphNode& Graph() const;
  int LineCount() const;
  // Line iIndex (from 0), without its NUL.
  std::string_view Line(int iIndex) const;
  // Whether the lines, joined, are exactly iLabel; builds no string.
  bool LabelIs(std::string_view iLabel) const;

  bool IsExpanded() const;
  // Sets the expansion directly; no expansion request is counted.
  void SetExpanded(bool iExpanded) const;
  // What the node's expand interface does: counts a request, expanded already or not, and
  // expands the node.
  void Expand() const;

  int ChildCount() const;
  // Child iIndex, from 0; empty out of range.
  NodeView Child(int iIndex) const;
  // The index of the first child from iFrom on whose label is iLabel; -1 when there is none.
  int FindChild(std::string_view iLabel, int iFrom = 0) const;
  // The parent in the tree; empty for a root.
  NodeView Parent() const;

 private:
  friend struct World::NodeViewAccess;
  explicit NodeView(World::NavNode* iNode) : _Node(iNode) {}
  World::NavNode* _Node = nullptr;
};

// The roots of the window's tree in the order of its editor's roots; none for a window that
// shows no tree. Window faults and replaced root lists do not change them.
ExportedByZAVPlatform std::vector<NodeView> TreeRoots(ZAVFrmWindow* iWindow);

// Visits iRoot's subtree in pre-order, children in order: iVisit(NodeView, int depth) answers
// whether to go below the node (depth 0 is iRoot's). Nothing is allocated per node.
ExportedByZAVPlatform void VisitSubtree(NodeView iRoot, bool (*iVisit)(void*, NodeView, int),
                                        void* iContext);
template <class Visit>
void VisitSubtree(NodeView iRoot, Visit&& iVisit) {
  using Callable = std::remove_reference_t<Visit>;
  VisitSubtree(
      iRoot,
      [](void* iContext, NodeView iNode, int iDepth) -> bool {
        return (*static_cast<Callable*>(iContext))(iNode, iDepth);
      },
      const_cast<void*>(static_cast<const void*>(&iVisit)));
}

// Appends the scene-query log of iRoot's subtree (docs/log-format.md), as StreamLog answers it
// for an editor root.
ExportedByZAVPlatform void AppendSceneLog(NodeView iRoot, std::string& ioLog);

}  // namespace ZAVStandIn

#endif
