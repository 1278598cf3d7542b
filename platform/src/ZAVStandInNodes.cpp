// SPDX-License-Identifier: Apache-2.0
// A window's tree seen from outside: node views, the scene and expansion read-outs, and nodes
// found by label path.
#include "ZAVStandInNodes.h"

#include <algorithm>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace World {

// Reads a window's navigation tree from outside and lets a caller expand nodes or set their
// expansion flag. A window that is no navigation window, or has no tree editor, gives no roots, so
// its read-outs come back empty and FindNode gives null. The scene and expansion read-outs share
// one pre-order walk and differ in what their visitor keeps and whether it descends. FindNode goes
// down one label at a time instead. A NodeView wraps a bare node pointer, and its methods use that
// pointer without a test.
std::vector<NavNode*> RootNodes(ZAVFrmWindow* iWindow) {
  std::vector<NavNode*> roots;
  NavigWindow* window = AsNavigWindow(iWindow);
  UniEditor* editor = window ? window->TreeEditor() : nullptr;
  if (!editor) return roots;
  // A product with no root node is passed over, so callers need no null test on the roots.
  for (const ZAVVar<Product>& product : editor->_Roots)
    if (product->_Root.Get()) roots.push_back(product->_Root.Get());
  return roots;
}

namespace {

// Pre-order walk of the tree; iVisit(node, depth, labelPath) answers whether to descend.
template <class Visit>
void Walk(ZAVFrmWindow* iWindow, Visit iVisit) {
  struct Item {
    NavNode* Node;
    int Depth;
  };
  std::vector<Item> stack;
  std::vector<std::string> path;
  std::vector<NavNode*> roots = RootNodes(iWindow);
  // Pushed last to first, because the stack hands back the newest entry: roots A and B go in as B,
  // A and come out as A, B.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, 0});
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    // Cuts the path left by the previous node down to this node's ancestors. After A/B/C at depth
    // 2, a node D at depth 1 keeps only A and becomes A/D.
    path.resize(size_t(item.Depth));
    path.push_back(item.Node->_Graph.Label());
    // A false answer drops only the nodes below this one; its siblings are already on the stack
    // and are still visited.
    if (!iVisit(item.Node, item.Depth, path)) continue;
    const auto children = item.Node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({it->Get(), item.Depth + 1});
  }
}

// Labels are joined without escapes, so a path is unambiguous only while no label contains a '/'.
std::string JoinPath(const std::vector<std::string>& iPath) {
  std::string out;
  for (size_t i = 0; i < iPath.size(); ++i) out += (i ? "/" : "") + iPath[i];
  return out;
}

}  // namespace
}  // namespace World

using namespace World;

NodeView NodeView::Of(ZAVGRNode* iNode) {
  return NodeView(World::AsNavNode(iNode));
}

const ZAVGraphNode& NodeView::Graph() const {
  return _Node->_Graph;
}

int NodeView::LineCount() const {
  return _Node->_Graph.nLine();
}

// The view holds no copy of the text, so it must not be used after the node or its line has
// changed or gone.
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

// Writes the flag and nothing else, whereas Expand runs the node's own expansion.
void NodeView::SetExpanded(bool iExpanded) const {
  _Node->_Expanded = iExpanded;
}

void NodeView::Expand() const {
  _Node->Expand();
}

int NodeView::ChildCount() const {
  return int(size_t(_Node->_ChildCount));
}

// With 3 children, indexes -1 and 3 both give a default-made view instead of reading past the
// children.
NodeView NodeView::Child(int iIndex) const {
  if (iIndex < 0 || size_t(iIndex) >= size_t(_Node->_ChildCount)) return NodeView();
  return NodeView(_Node->_Kids[size_t(iIndex)].Get());
}

// A negative iFrom starts at the first child, and one past the end gives -1. To step through
// children with equal labels, pass the last answer plus one.
int NodeView::FindChild(std::string_view iLabel, int iFrom) const {
  const NavNode::ChildList children = _Node->Children();
  for (size_t i = size_t(std::max(iFrom, 0)); i < children.size(); ++i)
    if (children[i]->_Graph.LabelIs(iLabel)) return int(i);
  return -1;
}

NodeView NodeView::Parent() const {
  return NodeView(_Node->_Graph._TreeParent);
}

// Depth counts from iRoot, which is 0 wherever it sits in the tree. iRoot must hold a node. A
// false answer from iVisit skips that node's descendants but does not end the walk.
void VisitSubtree(NodeView iRoot, bool (*iVisit)(void*, NodeView, int), void* iContext) {
  struct Item {
    NavNode* Node;
    int Depth;
  };
  std::vector<Item> stack{{NodeViewAccess::Node(iRoot), 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (!iVisit(iContext, NodeViewAccess::View(item.Node), item.Depth)) continue;
    // Asked for after the callback, so children that the callback adds to this node are walked
    // too.
    const auto children = item.Node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({it->Get(), item.Depth + 1});
  }
}

std::vector<NodeView> TreeRoots(ZAVFrmWindow* iWindow) {
  std::vector<NodeView> roots;
  for (NavNode* root : World::RootNodes(iWindow)) roots.push_back(NodeViewAccess::View(root));
  return roots;
}

// The visitor descends everywhere, so nodes below a collapsed one are listed as well; pre-order
// and depth together keep the tree's shape.
Scene SceneOfWindow(ZAVFrmWindow* iWindow) {
  Scene scene;
  Walk(iWindow, [&](NavNode* iNode, int iDepth, const std::vector<std::string>&) {
    SceneNode node;
    node.Depth = iDepth;
    node.Expanded = iNode->_Expanded != 0;
    node.Flags = iNode->_SceneFlags;
    node.Lines = iNode->_Graph.Lines();
    scene.Nodes.push_back(std::move(node));
    return true;
  });
  return scene;
}

std::string FormatWindow(ZAVFrmWindow* iWindow) {
  return FormatScene(SceneOfWindow(iWindow));
}

// Stops at a collapsed node. With A expanded, A/B collapsed and A/B/C expanded, this gives only A,
// while ExpandedNodes gives A and A/B/C.
std::vector<std::string> ExpandedPaths(ZAVFrmWindow* iWindow) {
  std::vector<std::string> paths;
  Walk(iWindow, [&](NavNode* iNode, int, const std::vector<std::string>& iPath) {
    if (!iNode->_Expanded) return false;
    paths.push_back(JoinPath(iPath));
    return true;
  });
  return paths;
}

std::vector<std::string> ExpandedNodes(ZAVFrmWindow* iWindow) {
  std::vector<std::string> paths;
  Walk(iWindow, [&](NavNode* iNode, int, const std::vector<std::string>& iPath) {
    if (iNode->_Expanded) paths.push_back(JoinPath(iPath));
    return true;
  });
  return paths;
}

// Takes the first match on each level and never goes back: of two siblings with the same label
// only the first is searched further, even if the rest of the path lies under the second.
ZAVGRNode* FindNode(ZAVFrmWindow* iWindow, const std::string& iPath) {
  std::vector<std::string> labels;
  size_t start = 0;
  for (;;) {
    size_t at = iPath.find('/', start);
    // At least one label is stored, even for an empty path, which makes labels[0] below valid.
    // "A/" gives "A" and an empty label.
    labels.push_back(iPath.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  NavNode* found = nullptr;
  for (NavNode* root : RootNodes(iWindow))
    if (root->_Graph.Label() == labels[0]) {
      found = root;
      break;
    }
  for (size_t i = 1; found && i < labels.size(); ++i) {
    NavNode* next = nullptr;
    for (const ZAVVar<NavNode>& child : found->Children())
      if (child->_Graph.Label() == labels[i]) {
        next = child.Get();
        break;
      }
    found = next;
  }
  return found;
}

ZAVBaseUnknown_var NodeObject(ZAVGRNode* iNode) {
  return ZAVBaseUnknown_var(CheckedNode(iNode)->Object());
}

void SetExpanded(ZAVGRNode* iNode, bool iExpanded) {
  CheckedNode(iNode)->_Expanded = iExpanded;
}

}  // namespace ZAVStandIn
