// SPDX-License-Identifier: Apache-2.0
// The passes of an exact-paths join along the trie, with what they know of the host.
#include "restore/JORExactWalk.h"

#include <algorithm>
#include <functional>

#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORNavigationTree.h"

namespace {

// A wide node's children are fetched this many at first, twice as many each time after, up to
// the most, so that a listing that finds its trie children early fetches few more.
constexpr uint32_t kFirstChunk = 16;
constexpr uint32_t kMostChunk = 256;
// A waiting node is followed up at each of this many passes after its request, then at twice as
// many passes each time.
constexpr uint64_t kEveryPass = 8;

}  // namespace

JORExactWalk::JORExactWalk(JORBudgetedTree& ioTree, const JOREntryIndex& iEntries,
                           const JORExactTrie& iTrie)
    : _Tree(ioTree), _Entries(iEntries), _Trie(iTrie) {}

void JORExactWalk::Reset() {
  std::vector<FollowUp>().swap(_Heap);
  std::vector<State>().swap(_States);
  std::vector<uint32_t>().swap(_Order);
  _FoundNamed = 0;
  _Pass = 0;
  _LastAnswer = E_FAIL;
  _TrustedPasses = 0;
  _VerifyWork = 0;
  _Seen.clear();
  _Touched.clear();
  _RootHints.clear();
  if (_Trie.Empty()) return;
  _States.resize(_Trie.Size());
  _Order.resize(_Trie.Size() - 1);
  for (uint32_t t = 0; t < _Trie.Size(); ++t) {
    _States[t].Missing = _Trie[t].Children;
    _States[t].Slot = _Trie[t].Place;
  }
  for (uint32_t k = 0; k + 1 < _Trie.Size(); ++k) _Order[k] = _Trie.Kid(k);
  _Seen.assign(_Entries.Labels(), 0);
}

uint32_t JORExactWalk::Waiting() const {
  uint32_t waiting = 0;
  for (uint32_t t = 1; t < _States.size(); ++t)
    if (_States[t].Is(kAsked) && _States[t].Count == 0) ++waiting;
  return waiting;
}

// ---- The states' own rules: regions, settled, found ----

bool JORExactWalk::OwnOk(uint32_t iNode) const {
  if (iNode == 0) return true;
  const State& state = _States[iNode];
  const JORExactTrie::Node& node = _Trie[iNode];
  return !!state.Host && (node.Naming == 0 || state.Is(kExpanded)) &&
         (node.Children == 0 || state.Is(kListed));
}

void JORExactWalk::Swap(uint32_t iA, uint32_t iB) {
  std::swap(_Order[iA], _Order[iB]);
  _States[_Order[iA]].Slot = iA;
  _States[_Order[iB]].Slot = iB;
}

void JORExactWalk::Move(uint32_t iNode, Region iFrom, Region iTo) {
  const uint32_t parent = _Trie[iNode].Parent;
  State& kids = _States[parent];
  const uint32_t base = _Trie[parent].KidsAt;
  int from = iFrom;
  // One region at a time, through the boundary between the two.
  for (; from < iTo; ++from) {
    const uint32_t end = base + kids.Open + (from == kOpen ? 0 : kids.Missing);
    Swap(_States[iNode].Slot, end - 1);
    if (from == kOpen) {
      --kids.Open;
      ++kids.Missing;
    } else {
      --kids.Missing;
    }
  }
  for (; from > iTo; --from) {
    const uint32_t start = base + kids.Open + (from == kSettledKids ? kids.Missing : 0);
    Swap(_States[iNode].Slot, start);
    if (from == kSettledKids) {
      ++kids.Missing;
    } else {
      --kids.Missing;
      ++kids.Open;
    }
  }
}

void JORExactWalk::Settle(uint32_t iNode) {
  for (;;) {
    State& state = _States[iNode];
    if (state.Is(kSettled) || state.Open != 0 || state.Missing != 0 || !OwnOk(iNode)) return;
    _Tree.Budget().Spend(JORCost::Step);
    state.Set(kSettled, true);
    if (iNode == 0) return;
    Move(iNode, kOpen, kSettledKids);
    iNode = _Trie[iNode].Parent;
  }
}

void JORExactWalk::Unsettle(uint32_t iNode) {
  while (_States[iNode].Is(kSettled)) {
    _States[iNode].Set(kSettled, false);
    if (iNode == 0) return;
    Move(iNode, kSettledKids, kOpen);
    iNode = _Trie[iNode].Parent;
  }
}

void JORExactWalk::Found(uint32_t iNode, ZAVGRNode* iHost) {
  State& state = _States[iNode];
  state.Host = ZAVVar<ZAVGRNode>(iHost);
  state.Count = -1;
  state.Checked = 0;
  state.Bits = 0;
  Move(iNode, kMissing, kOpen);
  _FoundNamed += _Trie[iNode].Naming;
}

void JORExactWalk::Lost(uint32_t iNode) {
  const Region from = RegionOf(iNode);
  // Everything found below it was found through it: let go, a step a node.
  _Drop.assign(1, iNode);
  for (size_t i = 0; i < _Drop.size(); ++i) {
    const uint32_t at = _Drop[i];
    State& state = _States[at];
    const JORExactTrie::Node& node = _Trie[at];
    for (uint32_t k = node.KidsAt; k < node.KidsAt + state.Open; ++k) _Drop.push_back(_Order[k]);
    for (uint32_t k = node.KidsAt + state.Open + state.Missing; k < node.KidsAt + node.Children;
         ++k)
      _Drop.push_back(_Order[k]);
    state.Host = ZAVVar<ZAVGRNode>();
    state.Count = -1;
    state.Bits = 0;
    state.Open = 0;
    state.Missing = node.Children;
    _FoundNamed -= node.Naming;
  }
  _Tree.Budget().Spend(JORCost::Step, _Drop.size());
  Move(iNode, from, kMissing);
  Unsettle(_Trie[iNode].Parent);
}

void JORExactWalk::Matched(uint32_t iNode, ZAVGRNode* iHost) {
  State& state = _States[iNode];
  if (state.Host.Get() != iHost) {
    if (!!state.Host) Lost(iNode);
    Found(iNode, iHost);
  }
  state.Set(kMatched, true);
  // Asked already in this pass, it is not asked again: the label read is for the next ask.
  if (state.Checked != _Pass) state.Set(kLabelRead, true);
}

void JORExactWalk::DropUnmatched(uint32_t iParent) {
  const State& kids = _States[iParent];
  const JORExactTrie::Node& node = _Trie[iParent];
  _Unmatched.clear();
  const auto take = [&](uint32_t iFrom, uint32_t iTo) {
    for (uint32_t k = iFrom; k < iTo; ++k) {
      State& kid = _States[_Order[k]];
      if (!kid.Is(kMatched)) _Unmatched.push_back(_Order[k]);
      kid.Set(kMatched, false);
      // A settled child that this pass will not ask keeps no label read now for a later one.
      if (kid.Is(kSettled) && _Mode != Mode::Verify) kid.Set(kLabelRead, false);
    }
  };
  take(node.KidsAt, node.KidsAt + kids.Open);
  take(node.KidsAt + kids.Open + kids.Missing, node.KidsAt + node.Children);
  _Tree.Budget().Spend(JORCost::Step, node.Children - kids.Missing);
  for (uint32_t kid : _Unmatched) Lost(kid);
}

// ---- What a pass asks of the host ----

bool JORExactWalk::Check(uint32_t iNode) {
  State& state = _States[iNode];
  const JORExactTrie::Node& node = _Trie[iNode];
  ZAVGRNode* const host = state.Host.Get();
  state.Checked = _Pass;
  const bool labelRead = state.Is(kLabelRead);
  state.Set(kVerified | kVisited | kLabelRead, false);
  _Tree.Budget().Spend(JORCost::Step);
  // A root's label is read by the roots' listing, a child's by its parent's listing if it was
  // listed since the node was last asked.
  if (node.Parent != 0 && !labelRead) {
    const std::string_view bytes = _Entries.Bytes(node.Label);
    _Label.assign(bytes.data(), bytes.size());
    bool hasGraph = false;
    if (!_Tree.LabelIs(host, _Label, hasGraph)) return false;
  }
  if (node.Naming > 0) {
    const bool expanded = _Tree.IsExpanded(host);
    state.Set(kExpanded, expanded);
    if (!expanded) {
      // Asked to expand, its children are listed anew: their count is asked then.
      Unsettle(iNode);
      return true;
    }
  }
  if (node.Children > 0) {
    state.Now = _Tree.ChildCount(host);
    if (state.Is(kListed) && state.Now != state.Count) {
      // Children came or went: they are matched again.
      state.Set(kListed, false);
      Unsettle(iNode);
    }
  }
  return true;
}

void JORExactWalk::Relabelled(uint32_t iNode) {
  const uint32_t parent = _Trie[iNode].Parent;
  State& state = _States[parent];
  state.Set(kListed, false);
  Unsettle(parent);
  state.Set(kVisited, false);
  _Stack.push_back(parent);
}

void JORExactWalk::Enter(uint32_t iNode) {
  State& state = _States[iNode];
  if (!state.Host || state.IsNow(kVisited, _Pass)) return;
  _Tree.Budget().Spend(JORCost::Step);
  if (state.Is(kSettled)) {
    if (_Mode != Mode::Verify || state.IsNow(kVerified, _Pass)) return;
    Verify(iNode);
    if (state.Is(kSettled) || !state.Host) return;
  }
  Visit(iNode);
}

void JORExactWalk::Visit(uint32_t iNode) {
  State& state = _States[iNode];
  const JORExactTrie::Node& node = _Trie[iNode];
  if (state.Checked != _Pass && !Check(iNode)) {
    Relabelled(iNode);
    return;
  }
  state.Set(kVisited, true);
  ZAVGRNode* const host = state.Host.Get();
  // As the label paths rule, a node is expanded before its children are listed.
  if (node.Naming > 0 && !state.Is(kExpanded)) {
    _Tree.RequestExpansion(host);
    state.Set(kExpanded, _Tree.IsExpanded(host));
    if (node.Children > 0) {
      // An expansion may bring other children: they are listed anew, and the node is followed
      // up while it lists none.
      state.Now = _Tree.ChildCount(host);
      state.Set(kListed, false);
      Unsettle(iNode);
      state.Set(kAsked, true);
      state.Set(kQueued, false);
      state.Requested = _Pass;
    }
  }
  if (node.Children == 0) {
    Settle(iNode);
    return;
  }
  if (state.Is(kListed)) {
    // The children this pass relies on are asked before any is taken: one that bears another
    // label now moves the places of its siblings, and the children are listed again.
    _Kin.clear();
    for (uint32_t k = node.KidsAt; k < node.KidsAt + state.Open; ++k) _Kin.push_back(_Order[k]);
    if (_Mode == Mode::Verify)
      for (uint32_t k = node.KidsAt + state.Open + state.Missing; k < node.KidsAt + node.Children;
           ++k)
        _Kin.push_back(_Order[k]);
    for (uint32_t kid : _Kin)
      if (_States[kid].Checked != _Pass && !Check(kid)) {
        state.Set(kListed, false);
        Unsettle(iNode);
        break;
      }
  }
  if (!state.Is(kListed)) ListChildren(iNode);
  if (_Tree.Budget().Cut()) return;
  if (state.Is(kAsked)) {
    if (state.Count > 0) {
      state.Set(kAsked, false);
    } else if (!state.Is(kQueued)) {
      Schedule(iNode, _Pass);
    }
  }
  for (uint32_t k = node.KidsAt; k < node.KidsAt + state.Open; ++k) _Stack.push_back(_Order[k]);
  if (_Mode == Mode::Verify)
    for (uint32_t k = node.KidsAt + state.Open + state.Missing; k < node.KidsAt + node.Children;
         ++k)
      _Stack.push_back(_Order[k]);
  Settle(iNode);
}

void JORExactWalk::Verify(uint32_t iNode) {
  // The subtree in pre-order, each node asked as it is reached; a node found changed is not
  // settled any more, nor is anything above it, and what is below it is matched again when the
  // walk lists it.
  JORRestoreBudget& budget = _Tree.Budget();
  const uint64_t before = budget.Work();
  _Scratch.assign(1, iNode);
  for (size_t i = 0; i < _Scratch.size() && budget.Spend(JORCost::Step); ++i) {
    const uint32_t at = _Scratch[i];
    if (_States[at].Checked != _Pass && !Check(at)) {
      Relabelled(at);
      continue;
    }
    _States[at].Set(kVerified, true);
    if (!_States[at].Is(kSettled)) continue;
    const JORExactTrie::Node& node = _Trie[at];
    for (uint32_t k = node.KidsAt; k < node.KidsAt + node.Children; ++k)
      _Scratch.push_back(_Order[k]);
  }
  _VerifyWork += budget.Work() - before;
}

uint32_t JORExactWalk::Place(uint32_t iParent, uint32_t iLabel) {
  if (_Seen[iLabel]++ == 0) _Touched.push_back(iLabel);
  uint64_t steps = 0;
  const uint32_t kid = _Trie.Find(iParent, iLabel, _Seen[iLabel], steps);
  _Tree.Budget().Spend(JORCost::Step, steps);
  return kid;
}

uint32_t JORExactWalk::PlaceAgain(uint32_t iHint) {
  const uint32_t label = _Trie[iHint].Label;
  if (_Seen[label]++ == 0) _Touched.push_back(label);
  _Tree.Budget().Spend(JORCost::Step);
  if (_Seen[label] == _Trie[iHint].Ordinal) return iHint;
  uint64_t steps = 0;
  const uint32_t kid = _Trie.Find(0, label, _Seen[label], steps);
  _Tree.Budget().Spend(JORCost::Step, steps);
  return kid;
}

uint32_t JORExactWalk::PlaceRoot() {
  uint64_t probes = 0;
  const uint32_t label = _Entries.Find(_Label, probes, _LookUp);
  _Tree.Budget().Spend(JORCost::Step, probes + 1);
  if (label == JOREntryIndex::kNoLabel) return JORExactTrie::kNone;
  return Place(0, label);
}

void JORExactWalk::ResetCounts() {
  for (uint32_t label : _Touched) _Seen[label] = 0;
  _Touched.clear();
}

void JORExactWalk::ListChildren(uint32_t iNode) {
  JORRestoreBudget& budget = _Tree.Budget();
  State& state = _States[iNode];
  const JORExactTrie::Node& node = _Trie[iNode];
  ZAVGRNode* const host = state.Host.Get();
  const int count = state.Now;
  uint32_t matched = 0;
  // The first child's record usually follows the node's own, so its label the id after the
  // node's; the next one's the id after the one before.
  uint32_t guess = node.Label;
  uint32_t chunk = kFirstChunk;
  for (int b = 1; b <= count && matched < node.Children;) {
    _Kids.clear();
    _Bytes.clear();
    _BytesAt.assign(1, 0);
    for (const int last = int(std::min<int64_t>(count, int64_t(b) + chunk - 1)); b <= last; ++b) {
      ZAVGRNode* child = _Tree.Child(host, b);
      if (budget.Cut()) {
        ResetCounts();
        return;
      }
      // A child without a graph node is no one's sibling.
      if (!child || !_Tree.AppendLabel(child, _Bytes)) continue;
      _Kids.push_back(child);
      _BytesAt.push_back(_Bytes.size());
    }
    chunk = std::min(chunk * 2, kMostChunk);
    if (_Kids.empty()) continue;
    _Ids.resize(_Kids.size());
    uint64_t probes = 0;
    _Entries.FindAll(_Bytes.data(), _BytesAt.data(), _Kids.size(), _Ids.data(), probes, _LookUp,
                     guess == JOREntryIndex::kNoLabel ? guess : guess + 1);
    guess = _Ids.back();
    budget.SpendBytes(_Bytes.size());
    budget.Spend(JORCost::Step, probes);
    for (size_t k = 0; k < _Kids.size(); ++k) {
      // A label no entry bears is no record's: its nodes need no place.
      if (_Ids[k] == JOREntryIndex::kNoLabel) continue;
      const uint32_t kid = Place(iNode, _Ids[k]);
      if (kid == JORExactTrie::kNone) continue;
      ++matched;
      Matched(kid, _Kids[k]);
    }
  }
  ResetCounts();
  if (budget.Cut()) return;
  DropUnmatched(iNode);
  state.Count = count;
  state.Set(kListed, true);
}

HRESULT JORExactWalk::ListRoots(JORNavigationTree& ioTree, const ZAVListValZAVUnicodeString& iPaths,
                                bool iBytesMatch) {
  JORRestoreBudget& budget = _Tree.Budget();
  // The roots in list order: each counted among the roots of its label, and the answer's scan
  // made on the way, with the host's Compare.
  const ZAVUnicodeString& last = iPaths[iPaths.Size()];
  const std::string_view lastBytes(last.CastToCharPtr(), size_t(last.GetLengthInByte()));
  HRESULT answer = S_FALSE;
  const int count = ioTree.Roots->Size();
  _RootHints.resize(size_t(count > 0 ? count : 0), JORExactTrie::kNone);
  const JORRootsListing listing(budget);
  for (int r = 1; r <= count && !budget.Cut(); ++r) {
    ZAVGRNode* root = _Tree.RootNode(ioTree.Controller, (*ioTree.Roots)[r]);
    if (!root) {
      if (answer == S_FALSE) answer = E_FAIL;
      continue;
    }
    // Most roots are where the last listing had them, with the same label: read and compared
    // in one go, and taken without a look-up.
    uint32_t& hint = _RootHints[size_t(r) - 1];
    bool hasGraph = false, same = false;
    if (hint != JORExactTrie::kNone && _States[hint].Host.Get() == root) {
      const std::string_view bytes = _Entries.Bytes(_Trie[hint].Label);
      _Label.assign(bytes.data(), bytes.size());
      same = _Tree.LabelIs(root, _Label, hasGraph);
    }
    if (!same) hasGraph = _Tree.Label(root, _Label);
    if (answer == S_FALSE) {
      if (iBytesMatch) {
        if (_Label.size() == lastBytes.size()) budget.SpendBytes(_Label.size());
        if (_Label == lastBytes) answer = S_OK;
      } else {
        budget.SpendBytes(_Label.size() + lastBytes.size());
        if (ZAVUnicodeString(_Label.c_str()).Compare(last)) answer = S_OK;
      }
    }
    const uint32_t kid = !hasGraph ? JORExactTrie::kNone : same ? PlaceAgain(hint) : PlaceRoot();
    hint = kid;
    if (kid == JORExactTrie::kNone) continue;
    Matched(kid, root);
    _Stack.push_back(kid);
  }
  ResetCounts();
  if (budget.Cut()) return E_FAIL;
  DropUnmatched(0);
  return answer == S_OK ? S_OK : E_FAIL;
}

// ---- Waiting nodes ----

void JORExactWalk::Schedule(uint32_t iNode, uint32_t iAfter) {
  State& state = _States[iNode];
  const uint64_t since = iAfter - state.Requested;
  uint64_t next = since + 1;
  if (since >= kEveryPass) {
    next = 2 * kEveryPass;
    while (next <= since) next *= 2;
  }
  const uint32_t due = uint32_t(std::min<uint64_t>(state.Requested + next, UINT32_MAX));
  _Heap.push_back(FollowUp{due, state.Requested, iNode, state.Host});
  std::push_heap(_Heap.begin(), _Heap.end(),
                 [](const FollowUp& iA, const FollowUp& iB) { return iA.Due > iB.Due; });
  state.Set(kQueued, true);
  _Tree.Budget().Spend(JORCost::Step);
}

void JORExactWalk::FollowUps() {
  const auto later = [](const FollowUp& iA, const FollowUp& iB) { return iA.Due > iB.Due; };
  while (!_Heap.empty() && _Heap.front().Due <= _Pass && !_Tree.Budget().Cut()) {
    std::pop_heap(_Heap.begin(), _Heap.end(), later);
    const FollowUp due = std::move(_Heap.back());
    _Heap.pop_back();
    _Tree.Budget().Spend(JORCost::Step);
    State& state = _States[due.Trie];
    // One left from an earlier request, or from a node since lost or listed with children.
    if (state.Host.Get() != due.Node.Get() || !state.Is(kAsked) ||
        state.Requested != due.Requested || state.Count != 0)
      continue;
    state.Set(kQueued, false);
    // A pass that lists the roots reaches every waiting node on its walk.
    if (_Mode != Mode::Follow) {
      Schedule(due.Trie, _Pass);
      continue;
    }
    state.Now = _Tree.ChildCount(due.Node.Get());
    state.Checked = _Pass;
    if (state.Now == 0) {
      Schedule(due.Trie, _Pass);
      continue;
    }
    state.Set(kListed, false);
    state.Set(kVerified | kVisited, false);
    _Stack.push_back(due.Trie);
  }
}

// ---- Passes ----

void JORExactWalk::Walk() {
  while (!_Stack.empty() && !_Tree.Budget().Cut()) {
    const uint32_t at = _Stack.back();
    _Stack.pop_back();
    Enter(at);
  }
  _Stack.clear();
}

HRESULT JORExactWalk::Pass(const ZAVListValZAVUnicodeString& iPaths, bool iBytesMatch,
                           bool iListRoots, bool iLast) {
  JORRestoreBudget& budget = _Tree.Budget();
  budget.Spend(JORCost::Step, 8);
  ++_Pass;
  if (_Trie.Empty()) return E_FAIL;
  // The last pass verifies everything, its roots too.
  if (!iListRoots && !iLast) {
    _Mode = Mode::Follow;
    ZAVNavigBox* box = nullptr;
    ZAVNavigController* controller = nullptr;
    if (!JORFindCurrentNavigationBox(box, controller)) return E_FAIL;
    FollowUps();
    Walk();
    return budget.Cut() ? E_FAIL : _LastAnswer;
  }
  const bool trust = !iLast && _VerifyWork > budget.Limit() / JORRestoreBudget::kVerifyShare;
  if (trust) ++_TrustedPasses;
  _Mode = trust ? Mode::Trust : Mode::Verify;
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) {
    _LastAnswer = E_FAIL;
    return E_FAIL;
  }
  const HRESULT answer = ListRoots(tree, iPaths, iBytesMatch);
  tree.Roots.reset();
  FollowUps();
  Walk();
  if (budget.Cut()) return E_FAIL;
  _LastAnswer = answer;
  return answer;
}

// ---- Tests ----

std::string JORExactWalk::CheckInvariants() const {
  uint32_t foundNamed = 0;
  for (uint32_t t = 0; t < _States.size(); ++t) {
    const State& state = _States[t];
    const JORExactTrie::Node& node = _Trie[t];
    const std::string at = "trie node " + std::to_string(t) + ": ";
    if (t != 0 && !!state.Host) foundNamed += node.Naming;
    if (t != 0 && _Order[state.Slot] != t) return at + "not at its place";
    uint32_t open = 0, missing = 0;
    for (uint32_t k = node.KidsAt; k < node.KidsAt + node.Children; ++k) {
      const Region region = RegionOf(_Order[k]);
      const Region place = k < node.KidsAt + state.Open                   ? kOpen
                           : k < node.KidsAt + state.Open + state.Missing ? kMissing
                                                                          : kSettledKids;
      if (region != place) return at + "a child out of its region";
      open += region == kOpen;
      missing += region == kMissing;
    }
    if (open != state.Open || missing != state.Missing) return at + "wrong counts";
    if (t != 0 && !state.Host && (state.Bits != 0 || state.Open != 0))
      return at + "not found, yet with a state";
    const bool complete = OwnOk(t) && state.Open == 0 && state.Missing == 0;
    if (state.Is(kSettled) != complete) return at + "settled state not its children's";
  }
  if (foundNamed != _FoundNamed) return "wrong count of found records";
  return std::string();
}
