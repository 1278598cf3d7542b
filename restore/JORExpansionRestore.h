// The expansion restore of one join: the passes that RestoreExpansion makes and the descents
// that ExpandAlongPath makes, with the expansions, answers and expansion requests of the plain
// walk, under a work limit that counts time. restore/README.md tells how the parts fit: the
// budget and its priced tree calls (JORRestoreBudget), the label list's index (JOREntryIndex),
// the roots of the last pass (JORRestoreRoots), the node records (JORNodeCache), one descent
// (JORRestoreWalk), and the plain walk for a host whose Compare folds (JORPlainWalk).
#ifndef JORExpansionRestore_h
#define JORExpansionRestore_h

#include <cstdint>

#include "ZAVBaseTypes.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORExactPaths.h"
#include "restore/JORNodeCache.h"
#include "restore/JORRestoreBudget.h"
#include "restore/JORRestoreRoots.h"

class ZAVGRNode;
class ZAVListValZAVUnicodeString;

class JORExpansionRestore {
 public:
  JORExpansionRestore();
  JORExpansionRestore(const JORExpansionRestore&) = delete;
  JORExpansionRestore& operator=(const JORExpansionRestore&) = delete;

  // A new join: the budget starts afresh and nothing is known of any tree.
  void NewJoin();
  void AddSessionBytes(uint64_t iBytes) { _Budget.AddSessionBytes(iBytes); }
  // The label list's one writer.
  JOREntryIndex& Entries() { return _Entries; }
  // The exact-paths trailer of the section read; when valid, passes follow it.
  JORExactPaths& Exact() { return _Exact; }
  const JORExactPaths& Exact() const { return _Exact; }
  // Whether passes over iPaths restore by exact paths.
  bool ExactInUse(const ZAVListValZAVUnicodeString& iPaths) const { return _Exact.InUse(iPaths); }

  // One pass over the current window's tree along iPaths (one entry at least). iLast: no replay
  // of the join is pending, so nothing earlier passes saw is trusted. Answers for the last entry:
  // S_OK when a root bears its label, E_FAIL when none does, when the window shows no tree, or
  // once the work limit has been reached.
  HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths, bool iLast);
  // One descent from iNode with entry iEntry (from 1): S_OK when the node matches the entry and
  // either the entry is the first or one of its children succeeds with the entry before.
  HRESULT Descend(const ZAVListValZAVUnicodeString& iPaths, ZAVGRNode* iNode, int iEntry);

  // True from the moment the work limit of this join was reached.
  bool CutShort() const { return _Budget.Cut(); }
  uint64_t Work() const { return _Budget.Work(); }
  uint64_t WorkLimit() const { return _Budget.Limit(); }
  uint64_t SessionBytes() const { return _Budget.SessionBytes(); }
  // Passes that trusted earlier passes' settled subtrees.
  uint32_t TrustedPasses() const { return _TrustedPasses; }
  // Tests: trust from iUnits of verifying on, in place of the share of the limit (0: the share).
  void TrustAfter(uint64_t iUnits) { _TrustAfter = iUnits; }
  const JORNodeCache& CacheForTests() const { return _Cache; }

  // How labels are matched: by their bytes, by their bytes with ASCII letter case folded, or by
  // the host's Compare in the plain walk.
  enum class Matching { Unknown, Bytes, Folded, Host };

 private:
  void PrepareEntries(const ZAVListValZAVUnicodeString& iPaths);

  JORRestoreBudget _Budget;
  JORBudgetedTree _Tree;
  JOREntryIndex _Entries;
  JORNodeCache _Cache;
  JORRestoreRoots _Roots;
  JORExactPaths _Exact;
  Matching _Match = Matching::Unknown;
  uint32_t _Pass = 0;
  uint32_t _TrustedPasses = 0;
  uint64_t _TrustAfter = 0;
};

#endif
