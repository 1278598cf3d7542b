// The stand-in's navigation tree: nodes, graph nodes, child entries, node objects, the expand
// interface, and the test helpers that find, fault and print nodes.
#include <cstring>
#include <stdexcept>

#include "ZAVStandInWorldInternal.h"

ZAVGraphNode::~ZAVGraphNode() = default;

namespace ZAVStandIn {
namespace World {

// ---- GraphNode ----

const ZAVUnicodeString& GraphNode::line(int iIndex) const {
  if (iIndex < 0 || uint32_t(iIndex) >= _LineCount) throw std::out_of_range("no such line");
  return iIndex == 0 ? _First : _More[size_t(iIndex) - 1];
}

ZAVGraphNode* GraphNode::firstParent() const {
  if (_HasParent) return _Parent;
  return _TreeParent ? &_TreeParent->_Graph : nullptr;
}

void GraphNode::SetLines(const std::vector<std::string>& iLines) {
  _LineCount = uint32_t(iLines.size());
  _First = iLines.empty() ? "" : iLines[0].c_str();
  _More.reset(iLines.size() > 1 ? new ZAVUnicodeString[iLines.size() - 1] : nullptr);
  for (size_t i = 1; i < iLines.size(); ++i) _More[i - 1] = iLines[i].c_str();
}

std::vector<std::string> GraphNode::Lines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < nLine(); ++i) lines.emplace_back(line(i).CastToCharPtr());
  return lines;
}

std::string GraphNode::Label() const {
  std::string label;
  for (int i = 0; i < nLine(); ++i) label += line(i).CastToCharPtr();
  return label;
}

bool GraphNode::LabelIs(std::string_view iLabel) const {
  size_t at = 0;
  for (uint32_t i = 0; i < _LineCount; ++i) {
    const ZAVUnicodeString& text = i == 0 ? _First : _More[i - 1];
    const size_t length = size_t(text.GetLengthInByte());
    if (iLabel.size() - at < length ||
        std::memcmp(iLabel.data() + at, text.CastToCharPtr(), length) != 0)
      return false;
    at += length;
  }
  return at == iLabel.size();
}

// ---- BlockPool ----

namespace {
constexpr size_t kBlocksPerChunk = 4096;
}

BlockPool::BlockPool(size_t iBlockSize)
    : _BlockSize((iBlockSize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                 alignof(std::max_align_t)) {}

BlockPool::~BlockPool() {
  ReleaseChunks();
}

void* BlockPool::Allocate() {
  if (_Free) {
    FreeBlock* block = _Free;
    _Free = block->Next;
    ++_Live;
    return block;
  }
  if (_NextInChunk == 0) {
    _Chunks.reserve(_Chunks.size() + 1);
    _Chunks.push_back(static_cast<char*>(::operator new(_BlockSize* kBlocksPerChunk)));
    _NextInChunk = kBlocksPerChunk;
  }
  --_NextInChunk;
  ++_Live;
  return _Chunks.back() + _NextInChunk * _BlockSize;
}

void BlockPool::Free(void* iBlock) noexcept {
  FreeBlock* block = static_cast<FreeBlock*>(iBlock);
  block->Next = _Free;
  _Free = block;
  if (--_Live == 0) ReleaseChunks();
}

void BlockPool::ReleaseChunks() noexcept {
  for (char* chunk : _Chunks) ::operator delete(chunk);
  _Chunks.clear();
  _Free = nullptr;
  _NextInChunk = 0;
}

// ---- NavNode ----

NavNode::NavNode() {
  SetGraphNode(&_Graph);
}

NavNode::~NavNode() {
  if (_Entry.Get()) _Entry->_Node = nullptr;
  if (_Object.Get()) _Object->_Node = nullptr;
}

HRESULT NavNode::QueryInterface(const IID& iIID, void** oPPV) {
  if (iIID == IID_ZAVINavigElement) {
    if (!oPPV) return E_INVALIDARG;
    *oPPV = nullptr;
    if (_Faults & kNoNavigElement) return E_NOINTERFACE;
    *oPPV = static_cast<ZAVINavigElement*>(new NavigElement(this));
    return S_OK;
  }
  return ZAVBaseUnknown::QueryInterface(iIID, oPPV);
}

ZAVMetaClass* NavNode::GetMetaObject() const {
  return ZAVGRNode::MetaObject();
}

void NavNode::Expand() {
  ++S().ExpandRequests;
  _Expanded = 1;
}

ZAVGRChildEntry* NavNode::GetChild(int iIndex) {
  if (iIndex < 1 || size_t(iIndex) > _Children.size()) return nullptr;
  NavNode* child = _Children[size_t(iIndex) - 1].Get();
  if (child->_Faults & kNullChildEntry) return nullptr;
  ChildEntry* entry = child->Entry();
  entry->AddRef();
  return entry;
}

ChildEntry* NavNode::Entry() {
  if (!_Entry) _Entry = ZAVVar<ChildEntry>::Adopt(new ChildEntry(this));
  return _Entry.Get();
}

NodeElement* NavNode::Object() {
  if (!_Object) _Object = ZAVVar<NodeElement>::Adopt(new NodeElement(this));
  return _Object.Get();
}

void NavNode::SetFaults(unsigned iFaults) {
  _Faults = uint8_t(iFaults);
  SetGraphNode(iFaults & kNoGraphNode ? nullptr : &_Graph);
}

ZAVVar<NavNode> NavNode::Build(const Scene& iScene, size_t iBegin, size_t iEnd, bool iCollapse) {
  ZAVVar<NavNode> root;
  std::vector<NavNode*> path;  // the last node built at each depth
  int base = iScene.Nodes[iBegin].Depth;
  // Child counts first, so that every node's children are reserved once.
  std::vector<uint32_t> childCounts(iEnd - iBegin, 0);
  {
    std::vector<size_t> open;  // index of the last node at each depth
    for (size_t i = iBegin; i < iEnd; ++i) {
      size_t depth = size_t(iScene.Nodes[i].Depth - base);
      open.resize(depth);
      if (depth > 0) ++childCounts[open[depth - 1] - iBegin];
      open.push_back(i);
    }
  }
  for (size_t i = iBegin; i < iEnd; ++i) {
    const SceneNode& scene = iScene.Nodes[i];
    size_t depth = size_t(scene.Depth - base);
    ZAVVar<NavNode> node = ZAVVar<NavNode>::Adopt(new NavNode());
    node->_Graph.SetLines(scene.Lines);
    node->_Expanded = !iCollapse && scene.Expanded;
    node->_Children.reserve(childCounts[i - iBegin]);
    NavNode* raw = node.Get();
    if (depth == 0) {
      node->_SceneFlags = uint8_t(scene.Flags);
      root = std::move(node);
    } else {
      NavNode* parent = path[depth - 1];
      raw->_Graph._TreeParent = parent;
      parent->_Children.push_back(std::move(node));
    }
    path.resize(depth);
    path.push_back(raw);
  }
  return root;
}

void NavNode::Dismantle(ZAVVar<NavNode> iRoot) {
  std::vector<ZAVVar<NavNode>> all;
  if (iRoot.Get()) all.push_back(std::move(iRoot));
  for (size_t i = 0; i < all.size(); ++i) {
    std::vector<ZAVVar<NavNode>> children = std::move(all[i]->_Children);
    all[i]->_Children.clear();
    for (ZAVVar<NavNode>& child : children) {
      child->_Graph._TreeParent = nullptr;
      all.push_back(std::move(child));
    }
  }
}

// ---- ChildEntry, NodeObject, NavigElement, ImplElement ----

ZAVMetaClass* ChildEntry::GetMetaObject() const {
  return ZAVGRChildEntry::MetaObject();
}

ZAVBaseUnknown* ChildEntry::GetNodeObject() {
  if (!_Node || (_Node->_Faults & kNullNodeObject)) return nullptr;
  NodeElement* object = _Node->Object();
  object->AddRef();
  return object;
}

HRESULT NodeElement::QueryInterface(const IID& iIID, void** oPPV) {
  if (iIID == IID_ZAVIGraphNode) {
    if (!oPPV) return E_INVALIDARG;
    *oPPV = nullptr;
    if (!_Node || (_Node->_Faults & kNoIGraphNode)) return E_NOINTERFACE;
    AddRef();
    *oPPV = static_cast<ZAVIGraphNode*>(this);
    return S_OK;
  }
  return ZAVBaseUnknown::QueryInterface(iIID, oPPV);
}

ZAVMetaClass* NodeElement::GetMetaObject() const {
  return ZAVIGraphNode::MetaObject();
}

ZAVBaseUnknown* NodeElement::GetImpl(int) const {
  if (!_Node || (_Node->_Faults & kImplNull)) return nullptr;
  if (_Node->_Faults & kImplNotGRNode) {
    State& state = S();
    return state.Desk ? state.Desk->NotAGRNode.Get() : nullptr;
  }
  return _Node;
}

ZAVMetaClass* NavigElement::GetMetaObject() const {
  return ZAVINavigElement::MetaObject();
}

HRESULT NavigElement::Expand() {
  _Node->Expand();
  return S_OK;
}

HRESULT ImplElement::QueryInterface(const IID& iIID, void** oPPV) {
  if (iIID == IID_ZAVIGraphNode) {
    if (!oPPV) return E_INVALIDARG;
    AddRef();
    *oPPV = static_cast<ZAVIGraphNode*>(this);
    return S_OK;
  }
  return ZAVBaseUnknown::QueryInterface(iIID, oPPV);
}

ZAVMetaClass* ImplElement::GetMetaObject() const {
  return ZAVIGraphNode::MetaObject();
}

NavNode* AsNavNode(ZAVGRNode* iNode) {
  return dynamic_cast<NavNode*>(iNode);
}

std::vector<NavNode*> RootNodes(ZAVFrmWindow* iWindow) {
  std::vector<NavNode*> roots;
  NavigWindow* window = AsNavigWindow(iWindow);
  UniEditor* editor = window ? window->TreeEditor() : nullptr;
  if (!editor) return roots;
  for (const ZAVVar<Product>& product : editor->_Roots)
    if (product->_Root.Get()) roots.push_back(product->_Root.Get());
  return roots;
}

namespace {

NavNode* CheckedNode(ZAVGRNode* iNode) {
  NavNode* node = AsNavNode(iNode);
  if (!node) throw std::invalid_argument("not a node of the stand-in's navigation tree");
  return node;
}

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
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, 0});
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    path.resize(size_t(item.Depth));
    path.push_back(item.Node->_Graph.Label());
    if (!iVisit(item.Node, item.Depth, path)) continue;
    auto& children = item.Node->_Children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({it->Get(), item.Depth + 1});
  }
}

std::string JoinPath(const std::vector<std::string>& iPath) {
  std::string out;
  for (size_t i = 0; i < iPath.size(); ++i) out += (i ? "/" : "") + iPath[i];
  return out;
}

}  // namespace
}  // namespace World

using namespace World;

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

ZAVGRNode* FindNode(ZAVFrmWindow* iWindow, const std::string& iPath) {
  std::vector<std::string> labels;
  size_t start = 0;
  for (;;) {
    size_t at = iPath.find('/', start);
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
    for (const ZAVVar<NavNode>& child : found->_Children)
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

ZAVBaseUnknown_var MakePlainObject() {
  return ZAVBaseUnknown_var::Adopt(new PlainObject());
}

ZAVBaseUnknown_var MakeElementWithImpl(ZAVBaseUnknown* iImpl) {
  return ZAVBaseUnknown_var::Adopt(new ImplElement(iImpl));
}

ZAVBaseUnknown_var MakeRootWithoutInterface() {
  ZAVVar<Product> product = ZAVVar<Product>::Adopt(new Product(ZAVVar<NavNode>(), 0));
  product->_NoRootInterface = true;
  return ZAVBaseUnknown_var(product);
}

namespace {

// Undo actions that touch nodes run only while the desktop they were made under lives.
std::function<void()> WhileSameDesktop(std::function<void()> iUndo) {
  uint64_t serial = S().DeskSerial;
  return [serial, undo = std::move(iUndo)] {
    if (S().Desk && S().DeskSerial == serial) undo();
  };
}

}  // namespace

ScopedNodeFault::ScopedNodeFault(ZAVGRNode* iNode, unsigned iFaults)
    : ScopedRestore([node = CheckedNode(iNode), iFaults] {
        unsigned old = node->Faults();
        node->SetFaults(old | iFaults);
        return WhileSameDesktop([node, old] { node->SetFaults(old); });
      }()) {}

ScopedGraphParents::ScopedGraphParents(ZAVGRNode* iNode,
                                       std::vector<std::vector<std::string>> iAncestors)
    : ScopedRestore([node = CheckedNode(iNode), &iAncestors] {
        auto chain = std::make_shared<std::vector<std::unique_ptr<GraphNode>>>();
        for (const auto& lines : iAncestors) chain->push_back(std::make_unique<GraphNode>(lines));
        for (size_t i = 0; i < chain->size(); ++i) {
          (*chain)[i]->_HasParent = true;
          (*chain)[i]->_Parent = i + 1 < chain->size() ? (*chain)[i + 1].get() : nullptr;
        }
        GraphNode& graph = node->_Graph;
        bool oldHas = graph._HasParent;
        ZAVGraphNode* oldParent = graph._Parent;
        graph._HasParent = true;
        graph._Parent = chain->empty() ? nullptr : chain->front().get();
        // The chain lives with the undo action, so it outlasts its use by the node.
        return WhileSameDesktop([node, oldHas, oldParent, chain] {
          node->_Graph._HasParent = oldHas;
          node->_Graph._Parent = oldParent;
        });
      }()) {}

ScopedLines::ScopedLines(ZAVGRNode* iNode, std::vector<std::string> iLines)
    : ScopedRestore([node = CheckedNode(iNode), &iLines] {
        std::vector<std::string> old = node->_Graph.Lines();
        node->_Graph.SetLines(iLines);
        return WhileSameDesktop([node, old] { node->_Graph.SetLines(old); });
      }()) {}

}  // namespace ZAVStandIn
