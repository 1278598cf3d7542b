// Views of a window's tree nodes.
#include "ZAVStandInNodes.h"

#include <algorithm>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {

using World::NavNode;
using World::NodeViewAccess;

NodeView NodeView::Of(ZAVGRNode* iNode) {
  return NodeView(World::AsNavNode(iNode));
}

const ZAVGraphNode& NodeView::Graph() const {
  return _Node->_Graph;
}

int NodeView::LineCount() const {
  return _Node->_Graph.nLine();
}

std::string_view NodeView::Line(int iIndex) const {
  const ZAVUnicodeString& line = _Node->_Graph.line(iIndex);
  return std::string_view(line.CastToCharPtr(), size_t(line.GetLengthInByte()));
}

bool NodeView::LabelIs(std::string_view iLabel) const {
  return _Node->_Graph.LabelIs(iLabel);
}

bool NodeView::IsExpanded() const {
  return _Node->_Expanded != 0;
}

void NodeView::SetExpanded(bool iExpanded) const {
  _Node->_Expanded = iExpanded;
}

void NodeView::Expand() const {
  _Node->Expand();
}

int NodeView::ChildCount() const {
  return int(_Node->_Children.size());
}

NodeView NodeView::Child(int iIndex) const {
  if (iIndex < 0 || size_t(iIndex) >= _Node->_Children.size()) return NodeView();
  return NodeView(_Node->_Children[size_t(iIndex)].Get());
}

int NodeView::FindChild(std::string_view iLabel, int iFrom) const {
  const std::vector<ZAVVar<NavNode>>& children = _Node->_Children;
  for (size_t i = size_t(std::max(iFrom, 0)); i < children.size(); ++i)
    if (children[i]->_Graph.LabelIs(iLabel)) return int(i);
  return -1;
}

NodeView NodeView::Parent() const {
  return NodeView(_Node->_Graph._TreeParent);
}

std::vector<NodeView> TreeRoots(ZAVFrmWindow* iWindow) {
  std::vector<NodeView> roots;
  for (NavNode* root : World::RootNodes(iWindow)) roots.push_back(NodeViewAccess::View(root));
  return roots;
}

}  // namespace ZAVStandIn
