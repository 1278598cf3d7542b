// SPDX-License-Identifier: Apache-2.0
// The expansion restore of one join: the passes that RestoreExpansion makes and the descents
// that ExpandAlongPath makes, with the expansions, answers and expansion requests of the plain
// walk, under a work limit that counts time. restore/README.md tells how the parts fit: the
// budget and its priced tree calls (JORRestoreBudget), the label list's index (JOREntryIndex),
// the roots of the last pass (JORRestoreRoots), the node records (JORNodeCache), one descent
// (JORRestoreWalk), and the plain walk for a host whose Compare folds (JORPlainWalk).
#ifndef JORExpansionRestore_h
#define JORExpansionRestore_h

#include <cstdint>
#include <vector>

#include "ZAVBaseTypes.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORExactPaths.h"
#include "restore/JORNodeCache.h"
#include "restore/JORRecordTrie.h"
#include "restore/JORRestoreBudget.h"
#include "restore/JORRestoreRoots.h"
#include "restore/JORTrieWalk.h"

class JORRestoreWalk;
class ZAVGRNode;
class ZAVListValZAVUnicodeString;

class JORExpansionRestore {
 public:
  // Which passes list the roots (restore/README.md, "The roots of a pass"): every pass until the
  // join has spent a 1 / kRootsShare share of its limit listing roots; from then on, the pass
  // with no replay pending, and a pass whose replay ends since the last pass that listed them are
  // at least 1 / kListedShare of all the ends so far.
  static constexpr uint64_t kRootsShare = 8;
  static constexpr uint32_t kListedShare = 2;

  JORExpansionRestore();
  JORExpansionRestore(const JORExpansionRestore&) = delete;
  JORExpansionRestore& operator=(const JORExpansionRestore&) = delete;

  // A new join: the budget starts afresh and nothing is known of any tree.
  void NewJoin();
  void AddSessionBytes(uint64_t iBytes) { _Budget.AddSessionBytes(iBytes); }
  // A replay of the join ended (or its callback went without an end).
  void ReplayEnded() { ++_Ended; }
  // A section is read into iList: the list emptied, and with it the records, the index and the
  // trailer of the section before.
  void NewSection(ZAVListValZAVUnicodeString& ioList);
  // The section's records as a trie, filled by the reader.
  JORRecordTrie& Records() { return _Trie; }
  // The label list's index; Clear empties the list with it.
  JOREntryIndex& Entries() { return _Entries; }
  // The exact-paths trailer of the section read; when valid, passes follow it.
  JORExactPaths& Exact() { return _Exact; }
  const JORExactPaths& Exact() const { return _Exact; }
  // Whether passes over iPaths restore by exact paths.
  bool ExactInUse(const ZAVListValZAVUnicodeString& iPaths) const { return _Exact.InUse(iPaths); }

  // One pass over the current window's tree along iPaths (one entry at least). iLast: no replay
  // of the join is pending, so nothing earlier passes saw is trusted and the roots are listed.
  // Answers for the last entry: S_OK when a root bears its label, E_FAIL when none does, when the
  // window shows no tree, or once the work limit has been reached; a pass that does not list the
  // roots answers what the last one that did answered.
  HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths, bool iLast);
  // One descent from iNode with entry iEntry (from 1): S_OK when the node matches the entry and
  // either the entry is the first or one of its children succeeds with the entry before.
  HRESULT Descend(const ZAVListValZAVUnicodeString& iPaths, ZAVGRNode* iNode, int iEntry);

  // True from the moment the work limit of this join was reached.
  bool CutShort() const { return _Budget.Cut(); }
  uint64_t Work() const { return _Budget.Work(); }
  uint64_t WorkLimit() const { return _Budget.Limit(); }
  uint64_t SessionBytes() const { return _Budget.SessionBytes(); }
  // Passes that trusted earlier passes' settled subtrees, and passes that did not list the roots.
  uint32_t TrustedPasses() const { return _TrustedPasses; }
  uint32_t UnlistedPasses() const { return _UnlistedPasses; }
  // Tests: which passes the record trie makes: those it can until its passes have cost a walk
  // of the trie (Bounded), none (the entry engine alone), or every one it can (Always).
  enum class TrieUse : uint8_t { Bounded, Never, Always };
  void UseTrie(TrieUse iUse) { _TrieUse = iUse; }
  // Passes made along the record trie, and why the trie was left (None while it is not).
  uint32_t TriePasses() const { return _TriePasses; }
  JORTrieWalk::Check TrieLeftFor() const { return _TrieLeftFor; }
  // Nodes kept as waiting for children (none until a pass trusts or lists no roots).
  uint32_t WaitingNodes() const { return _Cache.Waiting(); }
  // Tests: trust from iUnits of verifying on, in place of the share of the limit (0: the share).
  void TrustAfter(uint64_t iUnits) { _TrustAfter = iUnits; }
  const JORNodeCache& CacheForTests() const { return _Cache; }

  // How labels are matched: by their bytes, by their bytes with ASCII letter case folded, or by
  // the host's Compare in the plain walk.
  enum class Matching { Unknown, Bytes, Folded, Host };

 private:
  void PrepareEntries(const ZAVListValZAVUnicodeString& iPaths);
  // A pass along the record trie, when it can make this one: true with its answer in oAnswer.
  bool TriePass(HRESULT& oAnswer);
  // Whether this pass lists the roots; counts it when it does.
  bool ListsRoots(bool iLast);
  // A root's entries in list order, each a descent, while it is not settled.
  void DescendRoot(JORRestoreWalk& ioWalk, uint32_t iRoot);

  JORRestoreBudget _Budget;
  JORBudgetedTree _Tree;
  JOREntryIndex _Entries;
  JORNodeCache _Cache;
  JORRestoreRoots _Roots;
  JORExactPaths _Exact;
  JORRecordTrie _Trie;
  JORTrieWalk _TrieWalk;
  // Set for the rest of the join once a pass of the trie declined or the trie's passes cost a
  // walk of the whole trie: the entry engine makes the passes from then on.
  bool _TrieOff = false;
  TrieUse _TrieUse = TrieUse::Bounded;
  uint32_t _TriePasses = 0;
  JORTrieWalk::Check _TrieLeftFor = JORTrieWalk::Check::None;
  Matching _Match = Matching::Unknown;
  uint32_t _Pass = 0;
  uint32_t _TrustedPasses = 0;
  uint32_t _UnlistedPasses = 0;
  uint64_t _TrustAfter = 0;
  // Replay ends of the join, those at the last pass that listed the roots, and its answer.
  uint32_t _Ended = 0;
  uint32_t _EndedAtListing = 0;
  HRESULT _ListedAnswer = E_FAIL;
  std::vector<uint32_t> _Changed;  // scratch: records whose children came
};

#endif
