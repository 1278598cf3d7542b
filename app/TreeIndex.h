// SPDX-License-Identifier: Apache-2.0
// The nodes of a window's navigation tree, indexed once from the tree itself: labels interned,
// each node's place among the siblings of its label, its children grouped by label so that the
// child of a label and place is one lookup, and label paths as ids. Labels are hashed once per
// node, no path is built as a string, and no node is compared with another, so indexing and
// every lookup stay linear in the tree whatever its depth and however many nodes share a label.
// Hashes are keyed per process (SeededHash), so that no labels collide by design.
#ifndef CollabHostTreeIndex_h
#define CollabHostTreeIndex_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SeededHash.h"
#include "ZAVStandInNodes.h"

class ZAVFrmWindow;

namespace CollabHost {

// Label ids, shared by the trees indexed with one table so that their labels compare by id.
class TreeIds {
 public:
  TreeIds() = default;
  // Tests: the hashes of a known key.
  explicit TreeIds(const HashKey& iKey) : _Labels(0, SeededHash(iKey)) {}
  TreeIds(const TreeIds&) = delete;
  TreeIds& operator=(const TreeIds&) = delete;

  // The id of a label, made when iMake, else -1 for a label never seen.
  int Label(std::string_view iLabel, bool iMake = true);
  const std::string& Text(int iLabel) const { return *_Texts[size_t(iLabel)]; }

  // Tests: the most labels that share a bucket of the label map, and its buckets.
  size_t LargestLabelBucket() const;
  size_t BucketCountForTests() const { return _Labels.bucket_count(); }

 private:
  std::unordered_map<std::string, int, SeededHash> _Labels;
  std::vector<const std::string*> _Texts;  // by id: the map's own keys, which never move
};

// A node's label: its text lines joined with nothing between. ioScratch holds it when the node
// has more than one line; the view is valid until the next call with the same scratch.
std::string_view NodeLabel(ZAVStandIn::NodeView iNode, std::string& ioScratch);

// Values by pairs of ids, in one array probed linearly: the index's tables of groups and label
// paths, one entry each, with no allocation per entry. Hashed with the process's key.
class PairTable {
 public:
  // The value of the pair, made iMade when the pair is new; oNew tells which.
  uint32_t& Emplace(uint64_t iPair, uint32_t iMade, bool* oNew = nullptr);
  // The value's address, or null.
  const uint32_t* Find(uint64_t iPair) const;
  size_t Size() const { return _Size; }
  // The values of every pair, in no particular order.
  template <class Visit>
  void ForEach(Visit&& iVisit) {
    for (Slot& slot : _Slots)
      if (slot.Pair != kEmpty) iVisit(slot.Value);
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);  // (-1, -1): no label is -1
  struct Slot {
    uint64_t Pair = kEmpty;
    uint32_t Value = 0;
  };
  size_t SlotOf(uint64_t iPair) const;
  void Grow();

  SeededHash _Hash;
  std::vector<Slot> _Slots;  // a power of two of them, at most half used
  size_t _Size = 0;
};

// 16 bytes: a demo holds one for every node of the shared tree while the join runs.
struct IndexedNode {
  IndexedNode() : Place(1), Expanded(false), Recorded(false) {}
  int32_t Parent = -1;  // index of the parent node, -1 for a root
  int32_t Label = -1;   // TreeIds label id
  int32_t Path = -1;  // label path id, of this index: equal for nodes label paths cannot tell apart
  int32_t Place : 30;  // among the node's siblings of the same label, from 1
  bool Expanded : 1;
  bool Recorded : 1;  // expanded under expanded ancestors: what a capture records
};
static_assert(sizeof(IndexedNode) == 16, "an indexed node is four words");

class TreeIndex {
 public:
  // An index of no tree.
  TreeIndex() = default;
  // iWindow null or without a tree: no node.
  TreeIndex(ZAVFrmWindow* iWindow, TreeIds& ioIds);

  const std::vector<IndexedNode>& Nodes() const { return _Nodes; }
  size_t Size() const { return _Nodes.size(); }
  const IndexedNode& operator[](size_t iNode) const { return _Nodes[iNode]; }
  // Label paths that some node has; ids run from 0 to PathCount() - 1.
  size_t PathCount() const { return _Paths.Size(); }

  // The child of iParent (-1: the roots) with that label and place (from 1), or -1.
  int ChildOf(int iParent, int iLabel, int iPlace) const;
  // The label path id of a label below the label path iParent (-1: a root label), or -1 when no
  // node has that path.
  int PathOf(int iParent, int iLabel) const;

  // "Bike/Frame#2": the labels from the root, "#k" after a label whose node has k - 1 earlier
  // siblings of that label. Labels are shown with ShownLabel.
  std::string Key(size_t iNode) const;

 private:
  static uint64_t Pair(int iFirst, int iSecond) {
    return (uint64_t(uint32_t(iFirst)) << 32) | uint32_t(iSecond);
  }

  const TreeIds* _Ids = nullptr;
  std::vector<IndexedNode> _Nodes;  // in the tree's pre-order
  // The children of each (parent, label), by place: a run of _Members each, from the group's
  // first member; a member found past the run is of another group.
  PairTable _Groups;
  std::vector<int32_t> _Members;
  // Label path ids by (parent path, label).
  PairTable _Paths;
};

// For each node of iFrom, the node of iTo with the same key (labels and places from the root), or
// -1; both indexed with one TreeIds.
std::vector<int32_t> SameKeys(const TreeIndex& iFrom, const TreeIndex& iTo);

// Of the pairs of node i of one tree with node ioSame[i] of another (-1: none; no node twice),
// keeps as many as keep both trees' orders and sets the others to -1, in place. O(n log n).
void KeepOrderedPairs(std::vector<int32_t>& ioSame);

// A window's tree a line at a time, in pre-order, each node's line as FormatScene writes it;
// nothing is copied from the tree but the line in hand. iRootFlags: the SceneFlag bits of each
// root in order (a window shows no flags; a replayed root has none).
class TreeLines {
 public:
  explicit TreeLines(ZAVFrmWindow* iWindow, std::vector<unsigned> iRootFlags = {});
  // False past the last node.
  bool Next(std::string& oLine);
  // Back to the first node.
  void Rewind();
  // Reads every line once and keeps them, so that the window's tree may go: Next and Rewind
  // read the kept lines from then on.
  void Keep();

 private:
  bool NextOfWindow(std::string& oLine);
  bool _Kept = false;
  std::string _Text;  // the kept lines, each ended by a newline
  size_t _At = 0;
  struct Level {
    ZAVStandIn::NodeView Node;
    int NextChild;
  };
  std::vector<ZAVStandIn::NodeView> _Roots;
  std::vector<unsigned> _RootFlags;
  size_t _NextRoot = 0;
  std::vector<Level> _Path;  // the ancestors of the next node, with the child that comes next
};

// A label as a report line shows it: a backslash doubled, a control byte as \xHH.
std::string ShownLabel(std::string_view iLabel);

}  // namespace CollabHost

#endif
