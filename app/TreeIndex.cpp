// SPDX-License-Identifier: Apache-2.0
// Node identities of a window's tree, made in one walk of it, and its lines read off it.
#include "TreeIndex.h"

#include <algorithm>
#include <utility>

#include "ZAVStandInScene.h"

namespace CollabHost {

using ZAVStandIn::NodeView;

// Indexes a window's tree in pre-order and answers lookups by parent, label and place. Labels
// become ids in a TreeIds; pairs of ids then key two PairTables, one for sibling groups and one
// for label paths. SameKeys pairs the nodes of two indexes made with one TreeIds, and
// KeepOrderedPairs thins such pairs to those in the same order. TreeLines works apart from the
// index: it reads lines off the live tree until Keep copies them.
size_t TreeIds::LargestLabelBucket() const {
  size_t largest = 0;
  for (size_t b = 0; b < _Labels.bucket_count(); ++b)
    largest = std::max(largest, _Labels.bucket_size(b));
  return largest;
}

int TreeIds::Label(std::string_view iLabel, bool iMake) {
  auto found = _Labels.find(std::string(iLabel));
  if (found != _Labels.end()) return found->second;
  if (!iMake) return -1;
  // The id is the position the text is about to get in _Texts, so ids run from 0 without gaps and
  // Text can index by them.
  const int id = int(_Texts.size());
  _Texts.push_back(&_Labels.emplace(std::string(iLabel), id).first->first);
  return id;
}

std::string_view NodeLabel(NodeView iNode, std::string& ioScratch) {
  const int lines = iNode.LineCount();
  // A single line is returned as the node holds it, leaving the scratch alone. No lines at all
  // give an empty label.
  if (lines == 1) return iNode.Line(0);
  ioScratch.clear();
  for (int i = 0; i < lines; ++i) ioScratch += iNode.Line(i);
  return ioScratch;
}

// Needs a table with at least one slot. The search ends because Emplace keeps half the slots
// empty, and it wraps: with 16 slots, a hash of 31 starts at slot 15 and goes on at 0.
size_t PairTable::SlotOf(uint64_t iPair) const {
  const size_t mask = _Slots.size() - 1;
  size_t at = _Hash(iPair) & mask;
  while (_Slots[at].Pair != iPair && _Slots[at].Pair != kEmpty) at = (at + 1) & mask;
  return at;
}

void PairTable::Grow() {
  // After the swap, old holds the entries and _Slots the larger, empty array. Each entry is placed
  // anew, since its slot depends on the mask.
  std::vector<Slot> old(std::max<size_t>(16, _Slots.size() * 2));
  old.swap(_Slots);
  for (const Slot& slot : old)
    if (slot.Pair != kEmpty) _Slots[SlotOf(slot.Pair)] = slot;
}

uint32_t& PairTable::Emplace(uint64_t iPair, uint32_t iMade, bool* oNew) {
  // Growing comes before the slot is looked up, as it moves the slots. With 16 slots, 8 entries
  // fit; the call for a ninth makes 32. The returned reference likewise lasts only until a later
  // call grows the table.
  if (2 * (_Size + 1) > _Slots.size()) Grow();
  Slot& slot = _Slots[SlotOf(iPair)];
  const bool made = slot.Pair == kEmpty;
  if (made) {
    slot.Pair = iPair;
    slot.Value = iMade;
    ++_Size;
  }
  if (oNew) *oNew = made;
  return slot.Value;
}

const uint32_t* PairTable::Find(uint64_t iPair) const {
  if (_Slots.empty()) return nullptr;
  const Slot& slot = _Slots[SlotOf(iPair)];
  return slot.Pair == kEmpty ? nullptr : &slot.Value;
}

TreeIndex::TreeIndex(ZAVFrmWindow* iWindow, TreeIds& ioIds) : _Ids(&ioIds) {
  if (!iWindow) return;
  const std::vector<NodeView> roots = ZAVStandIn::TreeRoots(iWindow);
  // A first walk just counts, so that _Nodes is allocated once.
  size_t count = 0;
  for (NodeView root : roots)
    ZAVStandIn::VisitSubtree(root, [&](NodeView, int) { return ++count; });
  _Nodes.reserve(count);
  std::vector<int32_t> ancestors;  // of the node in hand, root first
  std::string scratch;
  for (NodeView root : roots)
    ZAVStandIn::VisitSubtree(root, [&](NodeView iNode, int iDepth) {
      // Cuts the chain back to this node's ancestors, leaving its parent last. After a node at
      // depth 3, one at depth 1 shrinks four entries to the root alone.
      ancestors.resize(size_t(iDepth));
      IndexedNode node;
      node.Parent = ancestors.empty() ? -1 : ancestors.back();
      const IndexedNode* parent = node.Parent < 0 ? nullptr : &_Nodes[size_t(node.Parent)];
      node.Label = ioIds.Label(NodeLabel(iNode, scratch));
      // During the walk a group's value counts its members so far, so the third sibling with a
      // label gets place 3.
      node.Place = int32_t(++_Groups.Emplace(Pair(node.Parent, node.Label), 0));
      // A new pair takes the table's size before insertion as its id. The key holds the parent's
      // path, not the parent node, so like-labelled siblings share a path and so do their
      // like-labelled children.
      node.Path = int32_t(
          _Paths.Emplace(Pair(parent ? parent->Path : -1, node.Label), uint32_t(_Paths.Size())));
      node.Expanded = iNode.IsExpanded();
      node.Recorded = node.Expanded && (!parent || parent->Recorded);
      ancestors.push_back(int32_t(_Nodes.size()));
      _Nodes.push_back(node);
      return true;
    });
  // Each group's count becomes the start of its run of _Members, then every node goes to its
  // place in it.
  uint32_t first = 0;
  // Counts of 2, 1 and 3 become starts 0, 2 and 3. The visiting order does not matter, as long as
  // the runs do not overlap.
  _Groups.ForEach([&](uint32_t& ioValue) {
    const uint32_t count = ioValue;
    ioValue = first;
    first += count;
  });
  _Members.resize(_Nodes.size());
  for (size_t i = 0; i < _Nodes.size(); ++i) {
    const IndexedNode& node = _Nodes[i];
    _Members[*_Groups.Find(Pair(node.Parent, node.Label)) + uint32_t(node.Place) - 1] = int32_t(i);
  }
}

int TreeIndex::ChildOf(int iParent, int iLabel, int iPlace) const {
  // Place 0 would read the entry before the group's run.
  if (iLabel < 0 || iPlace < 1) return -1;
  const uint32_t* first = _Groups.Find(Pair(iParent, iLabel));
  // Added in 64 bits so that a huge place cannot wrap round to a valid index.
  if (!first || *first + uint64_t(iPlace) > _Members.size()) return -1;
  // Past the group's run lies a member of another group; within it, the one of that place.
  const int32_t node = _Members[*first + uint32_t(iPlace) - 1];
  const IndexedNode& found = _Nodes[size_t(node)];
  return found.Parent == iParent && found.Label == iLabel ? node : -1;
}

// Chains from the root: each id returned is the iParent of the next label. Stop at -1, which as a
// parent would mean the roots.
int TreeIndex::PathOf(int iParent, int iLabel) const {
  if (iLabel < 0) return -1;
  const uint32_t* path = _Paths.Find(Pair(iParent, iLabel));
  return path ? int(*path) : -1;
}

std::string TreeIndex::Key(size_t iNode) const {
  std::vector<size_t> chain;
  for (int at = int(iNode); at >= 0; at = _Nodes[size_t(at)].Parent) chain.push_back(size_t(at));
  std::string key;
  for (size_t i = chain.size(); i-- > 0;) {
    const IndexedNode& node = _Nodes[chain[i]];
    if (i + 1 < chain.size()) key += "/";
    key += ShownLabel(_Ids->Text(node.Label));
    if (node.Place > 1) key += "#" + std::to_string(node.Place);
  }
  return key;
}

std::vector<int32_t> SameKeys(const TreeIndex& iFrom, const TreeIndex& iTo) {
  std::vector<int32_t> same(iFrom.Size(), -1);
  for (size_t i = 0; i < iFrom.Size(); ++i) {
    const IndexedNode& node = iFrom[i];
    // Pre-order puts a parent before its children, so its entry is already settled. A child of an
    // unpaired parent is skipped, or the -1 would look it up among the roots.
    const int parent = node.Parent < 0 ? -1 : same[size_t(node.Parent)];
    if (node.Parent < 0 || parent >= 0) same[i] = iTo.ChildOf(parent, node.Label, node.Place);
  }
  return same;
}

void KeepOrderedPairs(std::vector<int32_t>& ioSame) {
  // A longest run of the paired left entries whose right places increase is a longest common
  // subsequence (patience sorting).
  std::vector<int32_t> tails;  // per run length, the left entry ending it with the lowest place
  std::vector<int32_t> previous(ioSame.size(), -1);
  for (size_t i = 0; i < ioSame.size(); ++i) {
    const int32_t place = ioSame[i];
    if (place < 0) continue;
    auto at = std::lower_bound(tails.begin(), tails.end(), place, [&](int32_t iTail, int32_t iAt) {
      return ioSame[size_t(iTail)] < iAt;
    });
    // The run ending here extends the best run one shorter. For {2, 0, 1}, entry 1 replaces entry
    // 0 as the tail of length 1, entry 2 links back to entry 1, and the result is {-1, 0, 1}.
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(int32_t(i));
    else
      *at = int32_t(i);
  }
  std::vector<bool> kept(ioSame.size(), false);
  for (int32_t k = tails.empty() ? -1 : tails.back(); k >= 0; k = previous[size_t(k)])
    kept[size_t(k)] = true;
  // Entries are cleared last because the search above compares places through ioSame.
  for (size_t i = 0; i < ioSame.size(); ++i)
    if (!kept[i]) ioSame[i] = -1;
}

TreeLines::TreeLines(ZAVFrmWindow* iWindow, std::vector<unsigned> iRootFlags)
    : _RootFlags(std::move(iRootFlags)) {
  if (iWindow) _Roots = ZAVStandIn::TreeRoots(iWindow);
}

void TreeLines::Rewind() {
  _NextRoot = 0;
  _Path.clear();
  _At = 0;
}

void TreeLines::Keep() {
  // Lines already read are kept too, since the reading starts over. Calling Keep again merely
  // rewinds, as no roots are left to read.
  Rewind();
  std::string line;
  while (NextOfWindow(line)) _Text.append(line).push_back('\n');
  _Text.shrink_to_fit();
  // The views point into the window's tree and must not be used once it goes.
  _Roots.clear();
  _Path.clear();
  _Kept = true;
}

bool TreeLines::Next(std::string& oLine) {
  if (!_Kept) return NextOfWindow(oLine);
  if (_At == _Text.size()) return false;
  const size_t end = _Text.find('\n', _At);
  oLine.assign(_Text, _At, end - _At);
  _At = end + 1;
  return true;
}

bool TreeLines::NextOfWindow(std::string& oLine) {
  NodeView node;
  unsigned flags = 0;
  // Takes the next child of the deepest open node, else closes that node and tries again, else
  // opens the next root. Flags stay 0 for anything but a root.
  while (!node) {
    if (_Path.empty()) {
      if (_NextRoot == _Roots.size()) return false;
      flags = _NextRoot < _RootFlags.size() ? _RootFlags[_NextRoot] : 0;
      node = _Roots[_NextRoot++];
    } else if (_Path.back().NextChild < _Path.back().Node.ChildCount()) {
      node = _Path.back().Node.Child(_Path.back().NextChild++);
    } else {
      _Path.pop_back();
    }
  }
  // One node's line as FormatScene writes it, without its newline.
  ZAVStandIn::Scene one;
  one.Nodes.resize(1);
  ZAVStandIn::SceneNode& line = one.Nodes[0];
  line.Depth = int(_Path.size());
  line.Expanded = node.IsExpanded();
  line.Flags = flags;
  for (int i = 0; i < node.LineCount(); ++i) line.Lines.emplace_back(node.Line(i));
  oLine = ZAVStandIn::FormatScene(one);
  oLine.pop_back();
  // Pushed after the depth was taken from _Path, so a root has depth 0. A leaf is pushed as well,
  // and the next call pops it.
  _Path.push_back(Level{node, 0});
  return true;
}

std::string ShownLabel(std::string_view iLabel) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  // Unsigned, so that bytes from 0x80 up, as in UTF-8, pass unchanged instead of comparing as
  // negative. A tab becomes \x09, while a label spelling out those four characters shows \\x09.
  for (unsigned char c : iLabel) {
    if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    } else {
      shown += char(c);
    }
  }
  return shown;
}

}  // namespace CollabHost
