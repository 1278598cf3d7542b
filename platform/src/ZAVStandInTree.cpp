// SPDX-License-Identifier: Apache-2.0
// The stand-in's navigation tree: nodes, graph nodes, child entries, node objects, the expand
// interface, and the odd elements that tests hand the module.
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "ZAVStandInWorldInternal.h"

// Builds navigation trees from scene nodes, answers queries on them and takes them apart without
// recursion. A NavNode owns its children and embeds its GraphNode, while its child entry and node
// object are linked to it by plain pointers that either side's destructor clears. Callers go from
// GetChild through GetNodeObject to GetImpl, which leads back to a NavNode, and expand it through
// ZAVINavigElement. Fault bits on a node make single steps of that path fail. Explicit parents,
// life flags and held child lists sit in maps keyed by address, so a node has to remove its
// entries when it ends.
ZAVGraphNode::~ZAVGraphNode() = default;

namespace ZAVStandIn {
namespace World {

// ---- GraphNode ----

const ZAVUnicodeString& GraphNode::line(int iIndex) const {
  // Indices start at 0: with three lines, 0 is _First, 2 is _More[1] and 3 throws. The sign is
  // tested before the cast to unsigned.
  if (iIndex < 0 || uint32_t(iIndex) >= _LineCount) throw std::out_of_range("no such line");
  return iIndex == 0 ? _First : _More[size_t(iIndex) - 1];
}

namespace {
std::unordered_map<const GraphNode*, ZAVGraphNode*>& ExplicitParents() {
  static std::unordered_map<const GraphNode*, ZAVGraphNode*> parents;
  return parents;
}
// The flags of NavNode::Alive, of watched nodes only.
std::unordered_map<const NavNode*, std::shared_ptr<bool>>& Watches() {
  static std::unordered_map<const NavNode*, std::shared_ptr<bool>> watches;
  return watches;
}
}  // namespace

GraphNode::~GraphNode() {
  ClearExplicitParent();
}

// Null is stored as well and then means "no parent", which hides the tree parent. The parent is
// not counted, so it must outlive its use here.
void GraphNode::SetExplicitParent(ZAVGraphNode* iParent) {
  ExplicitParents()[this] = iParent;
  _HasParent = true;
}

void GraphNode::ClearExplicitParent() {
  // The flag spares the destructors of nodes without an explicit parent a map lookup.
  if (!_HasParent) return;
  ExplicitParents().erase(this);
  _HasParent = false;
}

ZAVGraphNode* GraphNode::ExplicitParent() const {
  if (!_HasParent) return nullptr;
  auto found = ExplicitParents().find(this);
  return found == ExplicitParents().end() ? nullptr : found->second;
}

ZAVGraphNode* GraphNode::firstParent() const {
  if (_HasParent) return ExplicitParent();
  return _TreeParent ? &_TreeParent->_Graph : nullptr;
}

// Three lines put the first in _First and the other two in _More[0] and _More[1]. Text passes as C
// strings, so a line ends at an embedded NUL.
void GraphNode::SetLines(const std::vector<std::string>& iLines) {
  _LineCount = uint32_t(iLines.size());
  _First = iLines.empty() ? "" : iLines[0].c_str();
  _More.reset(iLines.size() > 1 ? new ZAVUnicodeString[iLines.size() - 1] : nullptr);
  for (size_t i = 1; i < iLines.size(); ++i) _More[i - 1] = iLines[i].c_str();
}

std::vector<std::string> GraphNode::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(size_t(nLine()));
  for (int i = 0; i < nLine(); ++i) lines.emplace_back(line(i).CastToCharPtr());
  return lines;
}

std::string GraphNode::Label() const {
  std::string label;
  for (int i = 0; i < nLine(); ++i) label += line(i).CastToCharPtr();
  return label;
}

// Compares line by line: for lines "ab" and "c", the label "abc" matches with at = 3, "ab" fails
// at the second line, and "abcd" fails the final length test.
bool GraphNode::LabelIs(std::string_view iLabel) const {
  size_t at = 0;
  for (uint32_t i = 0; i < _LineCount; ++i) {
    const ZAVUnicodeString& text = i == 0 ? _First : _More[i - 1];
    const size_t length = size_t(text.GetLengthInByte());
    // at never exceeds the label's size, so the subtraction cannot wrap.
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

// Rounds the size up to a multiple of the strictest ordinary alignment, 40 to 48 where that is 16,
// so that every block of a chunk starts aligned.
BlockPool::BlockPool(size_t iBlockSize)
    : _BlockSize((iBlockSize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                 alignof(std::max_align_t)) {}

BlockPool::~BlockPool() {
  ReleaseChunks();
}

// Freed blocks are reused first, the latest one first. Otherwise the newest chunk is handed out
// from its end down to offset 0.
void* BlockPool::Allocate() {
  if (_Free) {
    FreeBlock* block = _Free;
    _Free = block->Next;
    ++_Live;
    return block;
  }
  if (_NextInChunk == 0) {
    // Growing the vector first keeps push_back from throwing once the chunk is allocated, which
    // would leak it.
    _Chunks.reserve(_Chunks.size() + 1);
    _Chunks.push_back(static_cast<char*>(::operator new(_BlockSize* kBlocksPerChunk)));
    _NextInChunk = kBlocksPerChunk;
  }
  --_NextInChunk;
  ++_Live;
  return _Chunks.back() + _NextInChunk * _BlockSize;
}

// The link is written into the freed block itself, so the object in it must already be destroyed.
void BlockPool::Free(void* iBlock) noexcept {
  FreeBlock* block = static_cast<FreeBlock*>(iBlock);
  block->Next = _Free;
  _Free = block;
  // One chunk stays: objects made and dropped one at a time do not allocate a chunk each.
  if (--_Live == 0 && _Chunks.size() > 1) ReleaseChunks();
}

void BlockPool::ReleaseChunks() noexcept {
  for (char* chunk : _Chunks) ::operator delete(chunk);
  _Chunks.clear();
  // The free list runs through the released chunks, so it must go with them; the zero counter
  // makes the next Allocate fetch a new chunk.
  _Free = nullptr;
  _NextInChunk = 0;
}

// ---- NavNode ----

NavNode::NavNode() {
  SetGraphNode(&_Graph);
}

// A held child entry or node object can outlive the node; with _Node cleared it answers null
// instead of reaching a dead node. Children still in _Kids are released after this body,
// recursively, which Dismantle avoids for deep trees.
NavNode::~NavNode() {
  if (_Entry) _Entry->_Node = nullptr;
  if (_Object) _Object->_Node = nullptr;
  if (_ChildrenHeld) S().LazyHeld.erase(this);
  if (_Watched) {
    auto found = Watches().find(this);
    *found->second = false;
    Watches().erase(found);
  }
}

// The first call creates the map slot and fills it; later calls share that flag. Holders have
// their own reference, so they can still read false after the node has ended.
std::shared_ptr<const bool> NavNode::Alive() {
  std::shared_ptr<bool>& flag = Watches()[this];
  if (!flag) flag = std::make_shared<bool>(true);
  _Watched = 1;
  return flag;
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

void NavNode::Expand() {
  State& state = S();
  // Counted before the fault checks, so ignored requests count too.
  ++state.ExpandRequests;
  if (_Faults & kExpandIgnored) return;
  if (_Faults & kExpandIgnoredOnce) {
    _Faults = uint16_t(_Faults & ~unsigned(kExpandIgnoredOnce));
    return;
  }
  // Only the step from collapsed to expanded holds children back. With LazyEnds at 2 the node is
  // entered with 2 ends to wait for, and GetChildCount answers 0 meanwhile.
  if (!_Expanded && state.LazyEnds && *state.LazyEnds > 0 && _ChildCount > 0) {
    state.LazyHeld[this] = *state.LazyEnds;
    _ChildrenHeld = 1;
  }
  _Expanded = 1;
}

void NavNode::ShowChildren() {
  if (!_ChildrenHeld) return;
  _ChildrenHeld = 0;
  S().LazyHeld.erase(this);
}

// Indices start at 1, so child 3 is _Kids[2]. The entry comes with a reference that the caller
// must release.
ZAVGRChildEntry* NavNode::GetChild(int iIndex) {
  if (_ChildrenHeld || iIndex < 1 || uint32_t(iIndex) > _ChildCount) return nullptr;
  NavNode* child = _Kids[size_t(iIndex) - 1].Get();
  if (child->_Faults & kNullChildEntry) return nullptr;
  return child->Entry().Detach();
}

namespace {
// The tear-off ioLive points to while it lives, else a new one that it then points to.
template <class TearOff>
ZAVVar<TearOff> LiveOrNew(TearOff*& ioLive, NavNode* iNode) {
  // This constructor adds a reference, while Adopt below takes over the one from creation. ioLive
  // itself is not counted, so the tear-off ends with its last holder.
  if (ioLive) return ZAVVar<TearOff>(ioLive);
  ZAVVar<TearOff> made = ZAVVar<TearOff>::Adopt(new TearOff(iNode));
  ioLive = made.Get();
  return made;
}
}  // namespace

ZAVVar<ChildEntry> NavNode::Entry() {
  return LiveOrNew(_Entry, this);
}

ZAVVar<NodeElement> NavNode::Object() {
  return LiveOrNew(_Object, this);
}

// Replaces the whole set of faults: passing 0 clears them and brings the graph node back.
void NavNode::SetFaults(unsigned iFaults) {
  _Faults = uint16_t(iFaults);
  SetGraphNode(iFaults & kNoGraphNode ? nullptr : &_Graph);
}

// Needs a non-empty range in pre-order whose depth grows by at most one per node, since parents
// are found by depth.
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
      // Cutting the list to the node's depth leaves just its ancestors. Depths 0, 1, 2, 1 give
      // child counts 2, 1, 0, 0.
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
    if (childCounts[i - iBegin] != 0)
      node->_Kids.reset(new ZAVVar<NavNode>[childCounts[i - iBegin]]);
    NavNode* raw = node.Get();
    if (depth == 0) {
      // Only the root keeps its scene flags; deeper nodes stay at 0.
      node->_SceneFlags = uint8_t(scene.Flags);
      root = std::move(node);
    } else {
      NavNode* parent = path[depth - 1];
      raw->_Graph._TreeParent = parent;
      // _ChildCount is the fill index here and ends at the size reserved above.
      parent->_Kids[parent->_ChildCount++] = std::move(node);
    }
    path.resize(depth);
    path.push_back(raw);
  }
  return root;
}

// Moves all descendants into one flat list, so no node still has children when it is destroyed. A
// node held elsewhere lives on, without children or tree parent.
void NavNode::Dismantle(ZAVVar<NavNode> iRoot) {
  std::vector<ZAVVar<NavNode>> all;
  if (iRoot.Get()) all.push_back(std::move(iRoot));
  // The list grows inside the loop and may reallocate, so nodes are reached by index, not by
  // iterator.
  for (size_t i = 0; i < all.size(); ++i) {
    all[i]->ShowChildren();
    std::unique_ptr<ZAVVar<NavNode>[]> children = std::move(all[i]->_Kids);
    const uint32_t count = all[i]->_ChildCount;
    all[i]->_ChildCount = 0;
    for (uint32_t c = 0; c < count; ++c) {
      children[c]->_Graph._TreeParent = nullptr;
      all.push_back(std::move(children[c]));
    }
  }
}

// ---- ChildEntry, NodeObject, NavigElement, ImplElement ----

ChildEntry::~ChildEntry() {
  if (_Node) _Node->_Entry = nullptr;
}

ZAVBaseUnknown* ChildEntry::GetNodeObject() {
  if (!_Node || (_Node->_Faults & kNullNodeObject)) return nullptr;
  return _Node->Object().Detach();
}

NodeElement::~NodeElement() {
  if (_Node) _Node->_Object = nullptr;
}

HRESULT NodeElement::QueryInterface(const IID& iIID, void** oPPV) {
  if (iIID == IID_ZAVIGraphNode) {
    if (!oPPV) return E_INVALIDARG;
    *oPPV = nullptr;
    // An ended node is answered like the fault, with E_NOINTERFACE.
    if (!_Node || (_Node->_Faults & kNoIGraphNode)) return E_NOINTERFACE;
    AddRef();
    *oPPV = static_cast<ZAVIGraphNode*>(this);
    return S_OK;
  }
  return ZAVBaseUnknown::QueryInterface(iIID, oPPV);
}

// Unlike GetNodeObject, this answers an uncounted pointer. kImplNull wins over kImplNotGRNode,
// which gives the desktop's plain object, or null without a desktop.
ZAVBaseUnknown* NodeElement::GetImpl(int) const {
  if (!_Node || (_Node->_Faults & kImplNull)) return nullptr;
  if (_Node->_Faults & kImplNotGRNode) {
    State& state = S();
    return state.Desk ? state.Desk->NotAGRNode.Get() : nullptr;
  }
  return _Node;
}

// Answers S_OK even when a fault makes the node ignore the request.
HRESULT NavigElement::Expand() {
  _Node->Expand();
  return S_OK;
}

HRESULT RootWrapper::QueryInterface(const IID& iIID, void** oPPV) {
  if (iIID == IID_ZAVIGraphNode) {
    if (!oPPV) return E_INVALIDARG;
    *oPPV = nullptr;
    if (_Node->_Faults & kNoIGraphNode) return E_NOINTERFACE;
    AddRef();
    *oPPV = static_cast<ZAVIGraphNode*>(this);
    return S_OK;
  }
  return ZAVBaseUnknown::QueryInterface(iIID, oPPV);
}

ZAVBaseUnknown* RootWrapper::GetImpl(int) const {
  // _Node is a counted reference here, so the node cannot end before the wrapper and needs no null
  // test as in NodeElement.
  if (_Node->_Faults & kImplNull) return nullptr;
  if (_Node->_Faults & kImplNotGRNode) {
    State& state = S();
    return state.Desk ? state.Desk->NotAGRNode.Get() : nullptr;
  }
  return _Node.Get();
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

NavNode* AsNavNode(ZAVGRNode* iNode) {
  return dynamic_cast<NavNode*>(iNode);
}

// Null throws too, since dynamic_cast of null gives null.
NavNode* CheckedNode(ZAVGRNode* iNode) {
  NavNode* node = AsNavNode(iNode);
  if (!node) throw std::invalid_argument("not a node of the stand-in's navigation tree");
  return node;
}

}  // namespace World

using namespace World;

ZAVBaseUnknown_var MakePlainObject() {
  return ZAVBaseUnknown_var::Adopt(new PlainObject());
}

ZAVBaseUnknown_var MakeElementWithImpl(ZAVBaseUnknown* iImpl) {
  return ZAVBaseUnknown_var::Adopt(new ImplElement(iImpl));
}

// The product has no node and index 0, and its flag makes QueryInterface refuse every interface.
ZAVBaseUnknown_var MakeRootWithoutInterface() {
  ZAVVar<Product> product = ZAVVar<Product>::Adopt(new Product(ZAVVar<NavNode>(), 0));
  product->_NoRootInterface = true;
  return ZAVBaseUnknown_var(product);
}

}  // namespace ZAVStandIn
