// SPDX-License-Identifier: Apache-2.0
// The records of a section as a trie: one node per distinct path prefix, root first, made while
// the section is read. A record's labels are compared with the labels at the same places of the
// record before; only the part where they differ becomes new nodes. Constant once the section
// ends. restore/README.md ("The record trie") tells what it gives the passes and when it cannot.
#ifndef JORRecordTrie_h
#define JORRecordTrie_h

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "restore/JORGrowBuffer.h"

class JORRestoreBudget;
class ZAVListValZAVUnicodeString;

class JORRecordTrie {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Continuation of a node no record ends at, and of the node of the first record.
  static constexpr uint32_t kNotRecorded = UINT32_MAX;
  static constexpr uint32_t kFirstRecord = UINT32_MAX - 1;

  JORRecordTrie();

  // ---- Reading: a record's labels in stream order (its node's label first) ----
  void Clear();
  void AddLabel(std::string_view iBytes);
  // The record's labels were all read (some may have been empty strings, which the list skips).
  void EndRecord();
  // The section's reading is over: iWhole when it did not stop inside a record that had given
  // labels, iList the list it filled. What only the reading needed is let go.
  void EndSection(bool iWhole, const ZAVListValZAVUnicodeString& iList);
  // A reading that did not end: everything let go, and the trie holds no list.
  void Abandon() noexcept;

  // Whether the trie stands for iList as it is now: read with it, with no record that the trie
  // cannot hold (the same node recorded twice, a label twice among one node's children, a
  // section that stopped inside a record).
  bool Holds(const ZAVListValZAVUnicodeString& iList) const;
  bool Empty() const { return Nodes() == 0; }

  uint32_t Nodes() const { return uint32_t(_End.size()); }
  std::string_view LabelOf(uint32_t iNode) const {
    return std::string_view(_Arena.data() + _At[iNode], _At[iNode + 1] - _At[iNode]);
  }
  // Nodes are in pre-order: a node's subtree is [iNode, End(iNode)), its first child iNode + 1.
  uint32_t End(uint32_t iNode) const { return _End[iNode]; }
  uint32_t FirstChild(uint32_t iNode) const { return iNode + 1 < _End[iNode] ? iNode + 1 : kNone; }
  uint32_t NextSibling(uint32_t iNode, uint32_t iParentEnd) const {
    return _End[iNode] < iParentEnd ? _End[iNode] : kNone;
  }
  // The roots: 0, End(0), ... up to Nodes().
  uint32_t FirstRoot() const { return Empty() ? kNone : 0; }
  // The root of the record before the one that ends at iNode (the label that entry comes next in
  // the list, which a descent tries below the node), kFirstRecord, or kNotRecorded.
  uint32_t Continuation(uint32_t iNode) const { return _Cont[iNode]; }
  // The root of the last record: its label is the list's last entry.
  uint32_t LastRoot() const { return _LastRoot; }
  // How many records end in iNode's subtree, iNode's own included: the descents that reach it.
  uint32_t RecordsBelow(uint32_t iNode, JORRestoreBudget& ioBudget) const;

  // Whether a record bears iBytes at a place other than its last (a root label is the last): such
  // an entry, tried as a root label, descends into a root that bears it. A filter first, then,
  // once it says maybe, a table of those labels made once.
  bool InnerLabel(std::string_view iBytes, JORRestoreBudget& ioBudget);
  // The child of iNode that bears iBytes, or kNone: its children compared one by one while few,
  // else a table of them made once for the node.
  uint32_t ChildBears(uint32_t iNode, std::string_view iBytes, JORRestoreBudget& ioBudget);
  // The root that bears iBytes, or kNone: a table of the roots made once.
  uint32_t RootBearing(std::string_view iBytes, JORRestoreBudget& ioBudget);

  size_t HeapBytes() const;

 private:
  // iBroken: made empty, allocating nothing, and holding no list.
  explicit JORRecordTrie(bool iBroken);
  uint32_t NewNode(std::string_view iBytes);
  // The node at iDepth on the path was left: the path below it goes.
  void LeaveBelow(uint32_t iDepth);
  // Whether iBytes is a label of a child of the path's node at iDepth - 1 (a root at 0) already;
  // remembers it as one.
  bool SeenAmongSiblings(uint32_t iDepth, std::string_view iBytes, uint64_t iHash);
  void Break();

  // The labels' bytes one after the other, node k's from _At[k] to _At[k + 1].
  JORGrowBuffer<char> _Arena;
  JORGrowBuffer<uint32_t> _At;  // one more than the nodes once a node is made
  JORGrowBuffer<uint32_t> _End;
  JORGrowBuffer<uint32_t> _Cont;
  uint32_t _LastRoot = kNone;
  bool _Broken = false;
  const ZAVListValZAVUnicodeString* _List = nullptr;
  uint32_t _Entries = 0;

  // Reading shortcuts, let go at the section's end: the record being read (its labels' bytes
  // one after the other, their ends), the path of the record before, root first, and for each
  // place of the path the labels of the children met so far there.
  std::string _Record;
  std::vector<uint32_t> _RecordEnds;
  std::vector<uint32_t> _Path;
  struct Siblings {
    std::vector<uint64_t> Hash;  // 0: free; a hash with its low bit set
    std::vector<uint32_t> Node;
    std::vector<uint32_t> Used;  // the slots taken, to empty them
  };
  std::vector<Siblings> _Siblings;
  std::vector<uint32_t> _InnerHashes;  // by node, 0 for a root, until the filter is made

  // What the passes ask, made when first asked or at the section's end.
  static constexpr unsigned kFilterBitsLog2PerLabel = 4;
  std::vector<uint64_t> _Filter;  // two bits a label at a place other than last
  uint64_t _FilterMask = 0;
  bool _InnerTableMade = false;
  std::vector<std::pair<uint64_t, uint32_t>> _InnerTable;  // (hash, node), sorted
  std::vector<std::pair<uint64_t, uint32_t>> _RootTable;   // (hash, root), sorted
  bool _RootTableMade = false;
  // Nodes with many children: their children's (hash, node), sorted, in _ChildTables from the
  // first to the second place _ChildTableOf gives the node.
  static constexpr uint32_t kFewChildren = 8;
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> _ChildTableOf;
  std::vector<std::pair<uint64_t, uint32_t>> _ChildTables;
};

#endif
