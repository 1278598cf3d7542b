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
#include "restore/JORSameBytes.h"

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
  // A record of iCount texts starts.
  void BeginRecord(int32_t iCount) { _Announced = iCount; }
  // A text of the record appended to the list as iBytes, followed by a NUL that may be read,
  // iFromEnd its place from the record's last text (0); texts of no bytes announced are passed over
  // and not given here. While every text of the record is a label, that place is the label's from
  // the root, and a label that the record before bears there is not copied.
  void AddLabel(std::string_view iBytes, uint32_t iFromEnd) {
    ++_Entries;
    if (_Broken) return;
    // Compared with its NUL, which both the text read and the arena hold after it.
    if (iFromEnd < _Path.size() && _Path[iFromEnd].Size == iBytes.size() &&
        JORBytes::SameSpan(_Arena.data() + _Path[iFromEnd].At, iBytes.data(), iBytes.size() + 1)) {
      _PendingNode.push_back(_Path[iFromEnd].Node);
    } else {
      _Record.append(iBytes.data(), iBytes.size());
      _PendingNode.push_back(kNone);
    }
    _PendingEnd.push_back(uint32_t(_Record.size()));
  }
  // The record's texts were all read.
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
    return std::string_view(_Arena.data() + _At[iNode], _At[iNode + 1] - _At[iNode] - 1);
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

  // The hash of a label that families and the filter use: its words mixed, unseeded (bytes that
  // make it collide cost a table or give the trie up, never more), never 0.
  static uint32_t LabelHash(std::string_view iBytes);

 private:
  // iBroken: made empty, allocating nothing, and holding no list.
  explicit JORRecordTrie(bool iBroken);
  uint32_t NewNode(std::string_view iBytes);
  // The node at iDepth on the path was left: the path below it goes.
  void LeaveBelow(uint32_t iDepth);
  // Whether a child of the path's node at iDepth - 1 (a root at 0) bears iBytes already; also
  // true, with the trie broken, when the search went too far.
  bool FamilyBears(uint32_t iDepth, std::string_view iBytes, uint32_t iHash);
  // iNode, whose label has iHash, joins the family at iDepth; the family below it starts empty.
  void JoinFamily(uint32_t iDepth, uint32_t iNode, uint32_t iHash);
  // Tables of (seeded hash, node), sorted by hash, for the look-ups of the passes.
  using Table = std::vector<std::pair<uint64_t, uint32_t>>;
  void AddHashed(Table& ioTable, uint32_t iNode, JORRestoreBudget& ioBudget) const;
  // The node of [iBegin, iEnd) that bears iBytes, or kNone.
  uint32_t Find(const Table::value_type* iBegin, const Table::value_type* iEnd,
                std::string_view iBytes, JORRestoreBudget& ioBudget) const;
  void SetInFilter(uint32_t iHash);
  bool InFilter(uint32_t iHash) const;
  void Break();

  // The labels' bytes one after the other, each followed by a NUL: node k's from _At[k] to
  // _At[k + 1] - 1.
  JORGrowBuffer<char> _Arena;
  JORGrowBuffer<uint32_t> _At;  // one more than the nodes once a node is made
  JORGrowBuffer<uint32_t> _End;
  JORGrowBuffer<uint32_t> _Cont;
  uint32_t _LastRoot = kNone;
  bool _Broken = false;
  const ZAVListValZAVUnicodeString* _List = nullptr;
  uint32_t _Entries = 0;

  // Reading shortcuts, let go at the section's end.
  // The record being read: for each label, the node of the path of the record before that bears
  // it at its place, or kNone with its bytes copied to _Record, from the end of the label before
  // to its own end.
  int32_t _Announced = 0;
  std::vector<uint32_t> _PendingNode;
  std::vector<uint32_t> _PendingEnd;
  std::string _Record;
  // The path of the record before, root first, each node with where its label is: read for
  // every label of a record.
  struct Step {
    uint32_t Node;
    uint32_t At;
    uint32_t Size;
  };
  std::vector<Step> _Path;
  struct Slot {
    uint32_t Hash;  // low bit set; 0 for a free slot
    uint32_t Node;
  };
  // A family's table is searched at most this far from a label's home: past it, the trie is
  // given up (bytes made to collide cost no more than the entry engine).
  static constexpr size_t kMaxProbes = 64;
  // By place, the children made so far of the path's node above it (the roots at 0), with a table
  // of their labels once they are many.
  struct Family {
    std::vector<Slot> Nodes;  // each with its label's hash
    std::vector<Slot> Slots;  // none while the family is few
    std::vector<uint32_t> Used;
  };
  std::vector<Family> _Families;
  std::vector<uint32_t> _FilterHashes;  // of the labels at other places than last

  // What the passes ask, made when first asked or at the section's end.
  static constexpr unsigned kFilterBitsLog2PerLabel = 4;
  std::vector<uint64_t> _Filter;  // a bit a label at a place other than last
  uint64_t _FilterMask = 0;
  bool _InnerTableMade = false;
  Table _InnerTable;
  Table _RootTable;
  bool _RootTableMade = false;
  // Nodes with many children: their children's (hash, node), sorted, in _ChildTables from the
  // first to the second place _ChildTableOf gives the node.
  static constexpr uint32_t kFewChildren = 8;
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> _ChildTableOf;
  Table _ChildTables;
};

#endif
