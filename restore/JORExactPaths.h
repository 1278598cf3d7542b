// The exact restore of a join whose stream carries the exact-paths trailer: each path record names
// one node, by its label and its place among the siblings of that label at every level from the
// root down, and each pass expands exactly the recorded nodes it finds.
//
// Invariants. The trailer is used whole or not at all: it is taken only when every record of the
// section was read whole, its marker and version are known, it counts the records read, every
// ordinal lies in [1, kMaxOrdinal], it ends with -1 at its place, and nothing follows it. The
// records are kept as a trie from the roots down, one trie node per distinct (label, ordinal)
// path; a record marks its last node. Only the trie's nodes are ever expanded, and a pass
// expands every marked node it reaches that is collapsed. Nodes are told apart by their label's
// bytes, as the capture counted them; a node without graph node is no one's sibling. A record
// whose nodes are missing at a pass is tried again at the next, and a node the user collapsed is
// expanded again.
//
// Cost. Building the trie is linear in the records' labels. A pass lists the roots once, then
// walks the trie: at each trie node it lists the children of the host node it stands for, each
// label looked up once, until every trie child is matched. So a pass costs the roots, the trie,
// and the children of the nodes the paths pass through; every host call is charged to the
// join's budget through JORBudgetedTree, and so is reading the trailer. A host node's children
// are listed again only when it is another node than at the last listing, its child count
// changed, or it was just asked to expand: a node that is not a root keeps its label, and its
// children stay the same objects while their count stays the same (the facts the label paths
// engine builds on too), so the matches of the last listing hold. Roots are listed every pass.
#ifndef JORExactPaths_h
#define JORExactPaths_h

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZAVBaseTypes.h"
#include "ZAVIBBStreamer.h"
#include "ZAVNavigBox.h"
#include "ZAVVar.h"
#include "hostaccess/JORLabelHash.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORRestoreBudget.h"

class ZAVListValZAVUnicodeString;

class JORExactPaths {
 public:
  JORExactPaths(JORBudgetedTree& ioTree, JOREntryIndex& ioEntries);
  JORExactPaths(const JORExactPaths&) = delete;
  JORExactPaths& operator=(const JORExactPaths&) = delete;

  // Nothing read: the label paths rule.
  void Clear();
  // One record of the section was read: its count, and how many of its labels went to the list.
  void RecordRead(int32_t iCount, int32_t iAppended);
  // After an end marker read with S_OK: the trailer, taken when it fits the records read.
  void ReadTrailer(ZAVIBBStreamer_var& iStreamer);
  // The section's reading is over, its trailer read or not: the records' lengths and ordinals,
  // which only the trie's build needs, are let go.
  void SectionRead();
  // Tests: with false, the trailer is never looked for (the label paths rule, as before it).
  void SetReading(bool iReading) { _Reading = iReading; }

  // A valid trailer was read for iPaths as it is now.
  bool InUse(const ZAVListValZAVUnicodeString& iPaths) const;
  // One pass over the current window's tree. Answers as the label paths rule does: S_OK when a
  // root bears the last entry's label (the scan ending at a root that leads to no ZAVGRNode),
  // E_FAIL otherwise, without a tree, or once the budget is spent. iBytesMatch: the host's
  // Compare is byte equality, so the answer's scan compares bytes. iListRoots: the pass lists the
  // roots; without, it follows up what earlier passes left waiting. iLast: no replay is pending.
  HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths, bool iBytesMatch, bool iListRoots,
               bool iLast);

  // Records whose node the last pass did not find.
  uint32_t NotFound() const { return _NotFound; }

 private:
  struct TrieNode {
    TrieNode(uint32_t iLabel, int32_t iOrdinal, uint32_t iParent)
        : Label(iLabel), Ordinal(iOrdinal), Parent(iParent) {}
    uint32_t Label;
    int32_t Ordinal;
    uint32_t Parent;
    uint32_t Children = 0;  // trie nodes below it
    uint32_t Naming = 0;    // records that name it
    uint32_t Reached = 0;   // the pass that last found it
    // The last listing of children made for this trie node: the host node (held, so that no
    // other node can take its address) and its child count then; -1 when none was completed.
    ZAVVar<ZAVGRNode> Host;
    int Count = -1;
    // The host node this trie node was matched to by its parent's last listing, or none.
    ZAVVar<ZAVGRNode> Matched;
  };
  // A trie child by (parent, label, ordinal); 12 bytes, no padding, hashed with the process key.
  struct Key {
    uint32_t Parent;
    uint32_t Label;
    int32_t Ordinal;
    bool operator==(const Key& iOther) const {
      return Parent == iOther.Parent && Label == iOther.Label && Ordinal == iOther.Ordinal;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& iKey) const {
      return size_t(
          JORLabelHash::Hash(std::string_view(reinterpret_cast<const char*>(&iKey), sizeof iKey)));
    }
  };
  struct Frame {
    uint32_t Trie;
    ZAVGRNode* Node;
  };

  bool ReadItem(ZAVIBBStreamer_var& iStreamer, int32_t& oValue);
  bool BuildTrie();
  // A host node found for a trie node: expanded when a record names it, then its children
  // matched with the trie node's.
  void Visit(const Frame& iFrame);
  // Counts iNode among its siblings by label (iLabel: its bytes) and queues it when the trie has
  // it below iParent.
  void Match(uint32_t iParent, ZAVGRNode* iNode, const std::string& iLabel, uint32_t& ioMatched);
  void ResetCounts();

  JORBudgetedTree& _Tree;
  JOREntryIndex& _Entries;
  bool _Reading = true;

  // The section as read: records, entries, whether each record came whole; the lengths and the
  // ordinals until the trailer is read.
  uint32_t _Records = 0;
  uint32_t _EntryCount = 0;
  bool _Whole = true;
  std::vector<uint32_t> _RecordLength;
  std::vector<int32_t> _Ordinals;  // by entry, from 0
  bool _Valid = false;

  // Constant once the trailer is taken, but for the listings: node 0 stands above the roots;
  // the children of node t are _Kids[_KidsAt[t], _KidsAt[t] + Children).
  std::vector<TrieNode> _Trie;
  std::unordered_map<Key, uint32_t, KeyHash> _Below;
  std::vector<uint32_t> _KidsAt;
  std::vector<uint32_t> _Kids;

  // Scratch of a pass.
  uint32_t _Pass = 0;
  uint32_t _NotFound = 0;
  uint64_t _RootsListed = 0;  // by the last pass, with their labels' bytes
  uint64_t _RootLabelBytes = 0;
  std::vector<Frame> _Stack;
  std::vector<int32_t> _Seen;  // same-label siblings counted so far, by label id
  std::vector<uint32_t> _Touched;
  std::string _Label;
};

#endif
