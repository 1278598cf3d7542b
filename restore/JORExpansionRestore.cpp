// SPDX-License-Identifier: Apache-2.0
// The passes of a join: the tree found, its roots listed, each first root of a label descended
// into with its entries in list order.
#include "restore/JORExpansionRestore.h"

#include <algorithm>

#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "hostaccess/JORNavigationTree.h"
#include "restore/JORPlainWalk.h"
#include "restore/JORRestoreWalk.h"

namespace {

// What the host's Compare is, told from pairs that byte equality, ASCII case folding and other
// foldings (accents, other scripts' case, spaces, leading zeros) answer apart: byte equality and
// ASCII case folding let labels be indexed by their bytes (folded for the second); any surprise
// keeps the plain walk.
JORExpansionRestore::Matching MatchingOfCompare() {
  struct Pair {
    const char* Left;
    const char* Right;
    bool SameBytes;
    bool SameFolded;
  };
  static const Pair kPairs[] = {
      {"a", "a", true, true},
      {"", "", true, true},
      {"Node.1", "Node.1", true, true},
      {"a", "A", false, true},
      {"A", "a", false, true},
      {"Node.1", "node.1", false, true},
      {"aBz", "AbZ", false, true},
      {"a", "b", false, false},
      {"a", "ab", false, false},
      {"ab", "a", false, false},
      {"", "a", false, false},
      {"a", "", false, false},
      {"a b", "ab", false, false},
      {"a ", "a", false, false},
      {" a", "a", false, false},
      {"1", "01", false, false},
      {"[", "{", false, false},
      {"@", "`", false, false},
      {"\xc3\xa9", "\xc3\x89", false, false},
      {"\xc3\xa9", "e", false, false},
      {"\xe2\x84\xaa", "k", false, false},
      {"\xc3\x9f", "ss", false, false},
  };
  bool bytes = true, folded = true;
  for (const Pair& pair : kPairs) {
    const ZAVUnicodeString left(pair.Left), right(pair.Right);
    const bool same = left.Compare(right) != 0;
    bytes = bytes && same == pair.SameBytes;
    folded = folded && same == pair.SameFolded;
  }
  using Matching = JORExpansionRestore::Matching;
  return bytes ? Matching::Bytes : folded ? Matching::Folded : Matching::Host;
}

}  // namespace

JORExpansionRestore::JORExpansionRestore()
    : _Tree(_Budget),
      _Cache(_Tree, _Entries),
      _Roots(_Tree, _Entries, _Cache),
      _Exact(_Tree, _Entries),
      _TrieWalk(_Tree, _Trie) {}

void JORExpansionRestore::NewJoin() {
  _Budget.Reset();
  _Exact.Clear();
  _Trie.Clear();
  _TrieWalk.Reset();
  _TrieOff = false;
  _TriePasses = 0;
  _TrieLeftFor = JORTrieWalk::Check::None;
  _Roots.Clear();
  _Cache.Clear();
  _TrustedPasses = 0;
  _UnlistedPasses = 0;
  _Ended = 0;
  _EndedAtListing = 0;
  _ListedAnswer = E_FAIL;
}

void JORExpansionRestore::NewSection(ZAVListValZAVUnicodeString& ioList) {
  _Entries.Clear(ioList);
  _Exact.Clear();
  _Trie.Clear();
  _TrieWalk.Reset();
  _TrieOff = false;
  _TrieLeftFor = JORTrieWalk::Check::None;
}

bool JORExpansionRestore::TriePass(HRESULT& oAnswer) {
  if (_Match == Matching::Unknown) _Match = MatchingOfCompare();
  // The trie's passes keep nothing from one to the next: once they have cost about a walk of the
  // whole trie, the entry engine, which does, makes the passes.
  const bool spent = _TrieUse == TrieUse::Bounded && _TrieWalk.Work() > uint64_t(_Trie.Nodes());
  if (_Match != Matching::Bytes || spent) {
    _TrieOff = true;
    return false;
  }
  if (!_TrieWalk.Pass(oAnswer)) {
    _TrieOff = true;
    _TrieLeftFor = _TrieWalk.Declined();
    return false;
  }
  ++_TriePasses;
  return true;
}

bool JORExpansionRestore::ListsRoots(bool iLast) {
  // Ends since the last listing, against all the ends so far: at most about log2 of the ends
  // list the roots, and with roots that come with their replays, about twice the roots in all.
  const bool lists =
      iLast || _Budget.RootsWork() <= _Budget.Limit() / kRootsShare ||
      uint64_t(_Ended - _EndedAtListing) * kListedShare >= std::max<uint64_t>(_Ended, 1);
  if (lists)
    _EndedAtListing = _Ended;
  else
    ++_UnlistedPasses;
  return lists;
}

void JORExpansionRestore::DescendRoot(JORRestoreWalk& ioWalk, uint32_t iRoot) {
  _Budget.Spend(JORCost::Step);
  // A settled root expands nothing more, and the answer does not depend on its descents; a
  // first root's label is on some entry.
  if (_Cache.SettledNow(iRoot)) return;
  const uint32_t label = _Cache.LabelOf(iRoot);
  for (uint32_t entry = _Entries.FirstEntry(label); entry != 0;
       entry = _Entries.NextEntry(label, entry)) {
    ioWalk.Descend(iRoot, entry);
    if (_Budget.Cut() || _Cache.SettledNow(iRoot)) return;
  }
}

void JORExpansionRestore::PrepareEntries(const ZAVListValZAVUnicodeString& iPaths) {
  if (_Match == Matching::Unknown) _Match = MatchingOfCompare();
  if (_Match == Matching::Host) return;
  const bool folds = _Match == Matching::Folded;
  if (!_Entries.Indexes(iPaths) || _Entries.Folds() != folds) {
    // A list filled some other way than through the index, or read with labels as they are on a
    // host that folds their case (every list is): indexed here, what was known of the tree
    // dropped with the old ids, and a trailer's paths too, which name them.
    _Entries.SetFolding(folds);
    _Entries.Rebuild(iPaths);
    _Exact.Clear();
    _Budget.Spend(JORCost::Step, uint64_t(iPaths.Size()) + 1);
    _Roots.Clear();
    _Cache.Clear();
  }
  _Entries.Build();
}

HRESULT JORExpansionRestore::Pass(const ZAVListValZAVUnicodeString& iPaths, bool iLast) {
  if (_Budget.Cut()) return E_FAIL;
  // A pass of the trie lists the roots; so does the entry engine's first pass after it.
  const bool byTrie =
      _TrieUse != TrieUse::Never && !_TrieOff && _Trie.Holds(iPaths) && !_Exact.InUse(iPaths);
  if (byTrie) {
    ListsRoots(true);
    HRESULT answer = E_FAIL;
    if (TriePass(answer)) return _Budget.Cut() ? E_FAIL : (_ListedAnswer = answer);
  }
  const bool listRoots = byTrie || ListsRoots(iLast);
  if (_Exact.InUse(iPaths)) {
    if (_Match == Matching::Unknown) _Match = MatchingOfCompare();
    return _Exact.Pass(iPaths, _Match == Matching::Bytes, listRoots, iLast);
  }
  PrepareEntries(iPaths);
  if (_Match == Matching::Host) {
    if (listRoots) _ListedAnswer = JORPlainWalk::Pass(iPaths, _Tree);
    return _Budget.Cut() ? E_FAIL : _ListedAnswer;
  }

  const uint64_t trustAfter =
      _TrustAfter != 0 ? _TrustAfter : _Budget.Limit() / JORRestoreBudget::kVerifyShare;
  const bool trust = !iLast && _Cache.VerifyWork() > trustAfter;
  if (trust) ++_TrustedPasses;
  _Cache.BeginPass(++_Pass, trust);
  _Budget.Spend(JORCost::Step, 8);
  JORRestoreWalk walk(_Cache, _Entries, _Budget);
  // A pass that trusts, or lists no roots, asks the nodes that wait for children: a settled leaf
  // it would not look at may have them now. The first such pass finds those of the roots it
  // takes.
  _Changed.clear();
  const auto followUp = [&] {
    if (!trust && listRoots) return;
    if (!_Cache.FollowsUp()) _Cache.StartFollowingUp(_Roots.FirstRoots());
    _Cache.FollowUp(_Changed);
  };
  if (!listRoots) {
    followUp();
    // The roots of the last listing: only those above a node whose children came.
    for (uint32_t& record : _Changed) record = _Cache.RootOf(record);
    std::sort(_Changed.begin(), _Changed.end());
    _Changed.erase(std::unique(_Changed.begin(), _Changed.end()), _Changed.end());
    for (uint32_t root : _Changed)
      if (_Roots.FirstOfLabel(_Cache.LabelOf(root)) == root) DescendRoot(walk, root);
    return _Budget.Cut() ? E_FAIL : _ListedAnswer;
  }

  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return _ListedAnswer = E_FAIL;
  if (!_Roots.List(tree.Controller, *tree.Roots, _Pass)) return E_FAIL;
  tree.Roots.reset();
  followUp();

  // Descents into different roots share no record, and a pass's descents expand the same nodes
  // in any order: each root takes its entries in list order, one root after the other.
  for (uint32_t root : _Roots.FirstRoots()) {
    DescendRoot(walk, root);
    if (_Budget.Cut()) return E_FAIL;
  }
  const uint32_t last = _Entries.LabelOf(_Entries.Count());
  _ListedAnswer = _Roots.FirstOfLabel(last) != JORNodeCache::kNone ? S_OK : E_FAIL;
  return _ListedAnswer;
}

HRESULT JORExpansionRestore::Descend(const ZAVListValZAVUnicodeString& iPaths, ZAVGRNode* iNode,
                                     int iEntry) {
  if (!iNode || !iNode->GetGraphNode()) return E_FAIL;
  if (iEntry < 1 || iEntry > iPaths.Size()) return E_FAIL;
  if (_Budget.Cut()) return E_FAIL;
  PrepareEntries(iPaths);
  if (_Match == Matching::Host) return JORPlainWalk::Descend(iPaths, _Tree, iNode, iEntry);
  std::string label;
  _Tree.Label(iNode, label);
  const uint32_t wanted = _Entries.LabelOf(uint32_t(iEntry));
  if (!_Entries.Bears(wanted, label)) return E_FAIL;
  // A descent of its own: records of this call only, asked afresh.
  JORNodeCache cache(_Tree, _Entries);
  cache.BeginPass(1, false);
  const uint32_t record = cache.AddRoot(iNode);
  cache.SetRootLabel(record, wanted, false);
  JORRestoreWalk walk(cache, _Entries, _Budget);
  return walk.Descend(record, uint32_t(iEntry)) ? S_OK : E_FAIL;
}
