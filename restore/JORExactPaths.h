// SPDX-License-Identifier: Apache-2.0
// The exact restore of a join whose stream carries the exact-paths trailer: each path record names
// one node, by its label and its place among the siblings of that label at every level from the
// root down, and each pass expands exactly the recorded nodes it finds.
//
// Parts. This class reads and checks the trailer and owns the two others: JORExactTrie, the
// records as a trie of (label, place) from the roots down, constant once built; JORExactWalk,
// what the passes know of the host beside each trie node, and the passes.
//
// The trailer. It is used whole or not at all: it is taken only when every record of the section
// was read whole, its marker and a version it knows are there, it counts the records read, every
// ordinal lies in [1, kMaxOrdinal], it ends with -1 at its place, and nothing follows it.
// Versions 1 and 2 are read alike: a root's place among the roots of its label in the window the
// join works on (version 1 counted the sharing side's roots, version 2 those that brought a log).
//
// Invariants. Only the trie's nodes are ever expanded, and only those that a record names: a
// trailer that names a node without its ancestors expands that node alone. A trie node is found
// when a listing of its parent's children (the roots for a root) matched it to a host node, held
// with a counted reference. It is settled when it is found, expanded if a record names it, its
// children were listed at the child count it still has (a trie leaf's are never listed), and every
// trie child is found and settled. Each trie node's children are kept in three regions, found and
// not settled, not found, settled, so that a pass reaches the unsettled ones without looking at
// the others. A node asked to expand by this join that has listed no children since is waiting.
// Nodes are told apart by their label's bytes, as the capture counted them; a node without graph
// node is no one's sibling.
//
// A pass. One that lists the roots matches them again (a root no longer matched is lost with what
// was found below it), then walks the trie below them: a found node not settled is asked its
// label (a root's was read by the listing), its expansion and its child count; a named node that
// is collapsed is asked to expand, and its children are listed anew; a node whose child count
// changed, or whose child bears another label now, has its children listed again. A settled
// subtree is verified before the pass relies on it: each node asked, once a pass, the same
// questions; whatever changed is unsettled up to the root and walked again. Once the verifying of
// the join has cost a 1 / kVerifyShare share of its limit, a pass with a replay pending trusts
// settled subtrees without asking; the pass with none pending verifies everything. A pass that
// does not list the roots answers what the last one that listed them answered (E_FAIL if none
// did) and does nothing but follow up waiting nodes: one child-count question each at each of
// the 8 passes after its request, then at the 16th, 32nd, 64th... (a min-heap by due pass, each
// entry holding its node), continuing the walk below those that gained children. A pass that
// lists the roots reaches every waiting node on its walk.
//
// What this gives up. A relabelled child that no record matched (it becomes, say, the first of a
// label whose first the listing had matched further on) is seen only when its parent's children
// are listed again. A change below a settled subtree is seen by a trusting pass only when the
// pass with no replay pending verifies it, and a pass that does not list the roots sees no root
// that came, went or was relabelled: each is seen by the next pass that lists them.
//
// Cost. Reading the trailer is one integer an entry; building the trie takes each record's
// entries along the path of the record before, a new child where they part (a trailer that names
// a node twice is built again with a hash look-up a trie node). A pass that lists the roots costs
// the roots (one still at its place with its label: one comparison of its bytes), one check of
// each settled subtree it relies on (a trusted one: nothing), and the found nodes not settled with
// their listings; a listing fetches children until every trie child is matched, one label look-up
// and one binary search among the trie children each, no allocation, and a child just listed is
// not asked its label again in that pass. A pass that does not list the
// roots costs the follow-ups due and the walk below the nodes that gained children: over a join,
// O(waiting nodes x log passes) questions. Every host call is charged to the join's budget through
// JORBudgetedTree, and so is every step and the reading of the trailer.
#ifndef JORExactPaths_h
#define JORExactPaths_h

#include <cstdint>
#include <vector>

#include "ZAVBaseTypes.h"
#include "ZAVIBBStreamer.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORExactTrie.h"
#include "restore/JORExactWalk.h"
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
  // After an end marker read with S_OK: the trailer, taken when it fits the records read into
  // iList.
  void ReadTrailer(ZAVIBBStreamer_var& iStreamer, const ZAVListValZAVUnicodeString& iList);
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
  // roots; without, it follows up the waiting nodes only and answers as the last pass that
  // listed them. iLast: no replay is pending; such a pass lists the roots and verifies all.
  HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths, bool iBytesMatch, bool iListRoots,
               bool iLast) {
    return _Walk.Pass(iPaths, iBytesMatch, iListRoots, iLast);
  }

  // Records whose node is not found, as the last pass left them.
  uint32_t NotFound() const { return _Walk.NotFound(); }
  // Passes that trusted the settled subtrees that earlier passes saw.
  uint32_t TrustedPasses() const { return _Walk.TrustedPasses(); }
  const JORExactWalk& Walk() const { return _Walk; }

 private:
  bool ReadItem(ZAVIBBStreamer_var& iStreamer, int32_t& oValue);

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

  JORExactTrie _Trie;
  JORExactWalk _Walk;
};

#endif
