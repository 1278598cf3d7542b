// The trailer read and checked, its records made a trie, and the passes along it.
#include "restore/JORExactPaths.h"

#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "hostaccess/JORExactTrailer.h"
#include "hostaccess/JORNavigationTree.h"

namespace {

// Bytes of one integer item.
constexpr uint64_t kIntBytes = 4;

}  // namespace

JORExactPaths::JORExactPaths(JORBudgetedTree& ioTree, JOREntryIndex& ioEntries)
    : _Tree(ioTree), _Entries(ioEntries) {}

void JORExactPaths::Clear() {
  _Records = 0;
  _EntryCount = 0;
  _Whole = true;
  SectionRead();
  _Valid = false;
  _Trie.clear();
  _Below.clear();
  _KidsAt.clear();
  _Kids.clear();
  _NotFound = 0;
  _RootsListed = 0;
  _RootLabelBytes = 0;
  _Seen.clear();
  _Touched.clear();
}

void JORExactPaths::RecordRead(int32_t iCount, int32_t iAppended) {
  // A record without labels, or one whose labels were not all read, cannot be named.
  if (iCount < 1 || iAppended != iCount) _Whole = false;
  if (!_Whole) return;
  ++_Records;
  _EntryCount += uint32_t(iCount);
  _RecordLength.push_back(uint32_t(iCount));
}

bool JORExactPaths::ReadItem(ZAVIBBStreamer_var& iStreamer, int32_t& oValue) {
  if (iStreamer->ReadInt(&oValue) != S_OK) return false;
  _Tree.Budget().AddSessionBytes(kIntBytes);
  return _Tree.Budget().Spend(JORCost::Step);
}

void JORExactPaths::SectionRead() {
  std::vector<uint32_t>().swap(_RecordLength);
  std::vector<int32_t>().swap(_Ordinals);
}

void JORExactPaths::ReadTrailer(ZAVIBBStreamer_var& iStreamer) {
  _Valid = false;
  if (!_Reading || !_Whole || _Records == 0) return;
  int32_t value = 0;
  if (!ReadItem(iStreamer, value) || value != JORExactTrailer::kMarker) return;
  if (!ReadItem(iStreamer, value) || value != JORExactTrailer::kVersion) return;
  if (!ReadItem(iStreamer, value) || value < 0 || uint32_t(value) != _Records) return;
  // No more ordinals are read than the section has entries: the trailer is bounded by it.
  _Ordinals.reserve(_EntryCount);
  for (uint32_t k = 0; k < _EntryCount; ++k) {
    if (!ReadItem(iStreamer, value) || value < 1 || value > JORExactTrailer::kMaxOrdinal) return;
    _Ordinals.push_back(value);
  }
  if (!ReadItem(iStreamer, value) || value != -1) return;
  // Nothing may follow: not an integer (a second trailer), not a text.
  int32_t length = 0;
  if (SUCCEEDED(iStreamer->ReadInt(&value)) || SUCCEEDED(iStreamer->GetNextStringLength(&length)))
    return;
  _Valid = BuildTrie();
  if (!_Valid) {
    _Trie.clear();
    _Below.clear();
  }
}

bool JORExactPaths::BuildTrie() {
  JORRestoreBudget& budget = _Tree.Budget();
  _Trie.assign(1, TrieNode(JOREntryIndex::kNoLabel, 0, 0));
  _Below.reserve(_EntryCount);
  // Entries of a record run from its node (first) to its root (last); the trie goes down.
  uint32_t start = 0;
  for (uint32_t length : _RecordLength) {
    uint32_t at = 0;
    for (uint32_t k = start + length; k-- > start;) {
      if (!budget.Spend(JORCost::Step)) return false;
      const Key key{at, _Entries.LabelOf(k + 1), _Ordinals[k]};
      auto found = _Below.emplace(key, uint32_t(_Trie.size()));
      if (found.second) {
        _Trie.emplace_back(key.Label, key.Ordinal, at);
        ++_Trie[at].Children;
      }
      at = found.first->second;
    }
    ++_Trie[at].Naming;
    start += length;
  }
  // Each trie node's children side by side, by a count of them per parent.
  _KidsAt.assign(_Trie.size() + 1, 0);
  for (uint32_t t = 0; t < _Trie.size(); ++t) _KidsAt[t + 1] = _KidsAt[t] + _Trie[t].Children;
  _Kids.assign(_Trie.size() - 1, 0);
  std::vector<uint32_t> next(_KidsAt.begin(), _KidsAt.end() - 1);
  for (uint32_t t = 1; t < _Trie.size(); ++t) _Kids[next[_Trie[t].Parent]++] = t;
  budget.Spend(JORCost::Step, _Trie.size());
  _Seen.assign(_Entries.Labels(), 0);
  return true;
}

bool JORExactPaths::InUse(const ZAVListValZAVUnicodeString& iPaths) const {
  return _Valid && _Entries.Indexes(iPaths) && _Entries.Count() == _EntryCount;
}

void JORExactPaths::ResetCounts() {
  for (uint32_t label : _Touched) _Seen[label] = 0;
  _Touched.clear();
}

void JORExactPaths::Match(uint32_t iParent, ZAVGRNode* iNode, const std::string& iLabel,
                          uint32_t& ioMatched) {
  uint64_t probes = 0;
  const uint32_t label = _Entries.Find(iLabel, probes);
  _Tree.Budget().Spend(JORCost::Step, probes + 1);
  // A label no entry bears is no record's: its nodes need no ordinal.
  if (label == JOREntryIndex::kNoLabel) return;
  if (_Seen[label]++ == 0) _Touched.push_back(label);
  auto found = _Below.find(Key{iParent, label, _Seen[label]});
  if (found == _Below.end()) return;
  ++ioMatched;
  _Trie[found->second].Matched = ZAVVar<ZAVGRNode>(iNode);
  _Stack.push_back(Frame{found->second, iNode});
}

void JORExactPaths::Visit(const Frame& iFrame) {
  TrieNode& trie = _Trie[iFrame.Trie];
  trie.Reached = _Pass;
  // As the label paths rule, a node is expanded before its children are listed; an expansion
  // may bring other children.
  bool asked = false;
  if (trie.Naming > 0 && !_Tree.IsExpanded(iFrame.Node)) {
    _Tree.RequestExpansion(iFrame.Node);
    asked = true;
  }
  if (trie.Children == 0) return;
  const uint32_t* kids = _Kids.data() + _KidsAt[iFrame.Trie];
  const int count = _Tree.ChildCount(iFrame.Node);
  if (!asked && trie.Host.Get() == iFrame.Node && trie.Count == count) {
    _Tree.Budget().Spend(JORCost::Step, trie.Children);
    for (uint32_t k = 0; k < trie.Children; ++k)
      if (ZAVGRNode* matched = _Trie[kids[k]].Matched.Get())
        _Stack.push_back(Frame{kids[k], matched});
    return;
  }
  for (uint32_t k = 0; k < trie.Children; ++k) _Trie[kids[k]].Matched = ZAVVar<ZAVGRNode>();
  trie.Host = ZAVVar<ZAVGRNode>(iFrame.Node);
  trie.Count = -1;
  const uint32_t wanted = trie.Children;
  uint32_t matched = 0;
  for (int b = 1; b <= count && matched < wanted; ++b) {
    ZAVGRNode* child = _Tree.Child(iFrame.Node, b);
    if (!child || !_Tree.Label(child, _Label)) continue;
    Match(iFrame.Trie, child, _Label, matched);
    if (_Tree.Budget().Cut()) break;
  }
  ResetCounts();
  if (!_Tree.Budget().Cut()) trie.Count = count;
}

HRESULT JORExactPaths::Pass(const ZAVListValZAVUnicodeString& iPaths, bool iBytesMatch,
                            bool iListRoots, bool iLast) {
  (void)iListRoots;
  (void)iLast;
  JORRestoreBudget& budget = _Tree.Budget();
  ++_Pass;
  budget.Spend(JORCost::Step, 8);
  _NotFound = 0;
  for (const TrieNode& node : _Trie) _NotFound += node.Naming;
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return E_FAIL;

  // The roots in list order: each counted among the roots of its label, and the answer's scan
  // made on the way, with the host's Compare.
  const ZAVUnicodeString& last = iPaths[iPaths.Size()];
  const std::string_view lastBytes(last.CastToCharPtr(), size_t(last.GetLengthInByte()));
  HRESULT answer = S_FALSE;
  uint32_t matched = 0;
  const int count = tree.Roots->Size();
  // The roots lists are paid for as in the label paths engine, the last list's label bytes
  // standing for this one's.
  const uint64_t roots = uint64_t(count > 0 ? count : 0);
  _RootsListed = roots;
  _RootLabelBytes = 0;
  const uint64_t rootsBefore = budget.Work();
  for (int r = 1; r <= count && !budget.Cut(); ++r) {
    ZAVGRNode* root = _Tree.RootNode(tree.Controller, (*tree.Roots)[r]);
    if (!root) {
      if (answer == S_FALSE) answer = E_FAIL;
      continue;
    }
    const bool hasGraph = _Tree.Label(root, _Label);
    _RootLabelBytes += _Label.size();
    if (answer == S_FALSE) {
      if (iBytesMatch) {
        if (_Label.size() == lastBytes.size()) budget.SpendBytes(_Label.size());
        if (_Label == lastBytes) answer = S_OK;
      } else {
        budget.SpendBytes(_Label.size() + lastBytes.size());
        if (ZAVUnicodeString(_Label.c_str()).Compare(last)) answer = S_OK;
      }
    }
    if (hasGraph) Match(0, root, _Label, matched);
  }
  ResetCounts();
  tree.Roots.reset();
  budget.AddRootsWork(budget.Work() - rootsBefore);

  // Depth first along the trie; a frame's children are matched when it is taken.
  while (!_Stack.empty() && !budget.Cut()) {
    const Frame frame = _Stack.back();
    _Stack.pop_back();
    Visit(frame);
  }
  _Stack.clear();
  if (budget.Cut()) return E_FAIL;
  for (const TrieNode& node : _Trie)
    if (node.Reached == _Pass) _NotFound -= node.Naming;
  return answer == S_OK ? S_OK : E_FAIL;
}
