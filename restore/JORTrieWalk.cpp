// SPDX-License-Identifier: Apache-2.0
// The record trie's pass.
#include "restore/JORTrieWalk.h"

#include <algorithm>

#include "ZAVNavigBox.h"
#include "hostaccess/JORNavigationTree.h"
#include "restore/JORSameBytes.h"

bool JORTrieWalk::Pass(HRESULT& oAnswer) {
  oAnswer = E_FAIL;
  JORRestoreBudget& budget = _Tree.Budget();
  budget.Spend(JORCost::Step, 8);
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return true;

  // Every root up to the first that leads to no ZAVGRNode, where a scan for any label ends; the
  // first of each label is the one its entries descend into.
  _Roots.clear();
  {
    JORRootsListing listing(budget);
    const ZAVListValZAVBaseUnknown_var& roots = *tree.Roots;
    const int count = roots.Size();
    for (int r = 1; r <= count; ++r) {
      ++_Work;
      ZAVGRNode* node = _Tree.RootNode(tree.Controller, roots[r]);
      if (!node || budget.Cut()) break;
      // A root without a graph node has the empty label, and no descent goes below it.
      _Label.clear();
      const bool graph = _Tree.Label(node, _Label);
      if (_Trie.InnerLabel(_Label, budget)) return Decline(Check::RootBearsInnerLabel);
      const uint32_t root = _Trie.RootBearing(_Label, budget);
      if (root != JORRecordTrie::kNone) _Roots.push_back(Root{root, graph ? node : nullptr});
    }
  }
  tree.Roots.reset();
  if (budget.Cut()) return true;
  std::stable_sort(_Roots.begin(), _Roots.end(),
                   [](const Root& iA, const Root& iB) { return iA.Node < iB.Node; });
  _Roots.erase(std::unique(_Roots.begin(), _Roots.end(),
                           [](const Root& iA, const Root& iB) { return iA.Node == iB.Node; }),
               _Roots.end());
  budget.Spend(JORCost::Step, _Roots.size());

  for (const Root& root : _Roots) {
    if (!root.Host) continue;
    _Stack.clear();
    _Stack.push_back(Frame{root.Node, root.Host});
    while (!_Stack.empty()) {
      const Frame frame = _Stack.back();
      _Stack.pop_back();
      if (!Visit(frame)) return false;
      if (budget.Cut()) return true;
    }
  }
  const uint32_t last = _Trie.LastRoot();
  oAnswer = std::any_of(_Roots.begin(), _Roots.end(),
                        [&](const Root& iRoot) { return iRoot.Node == last; })
                ? S_OK
                : E_FAIL;
  return true;
}

bool JORTrieWalk::Visit(const Frame& iFrame) {
  JORRestoreBudget& budget = _Tree.Budget();
  ++_Work;
  budget.Spend(JORCost::Step);
  const uint32_t node = iFrame.Node;
  ZAVGRNode* const host = iFrame.Host;
  const uint32_t first = _Trie.FirstChild(node);
  // Each descent that reaches a collapsed node asks it to expand: one a record below it. A leaf
  // is the node of one record, and asked once.
  if (!_Tree.IsExpanded(host)) {
    _Tree.RequestExpansion(host);
    if (first != JORRecordTrie::kNone && !_Tree.IsExpanded(host)) {
      for (uint32_t more = _Trie.RecordsBelow(node, budget); more > 1 && !budget.Cut(); --more) {
        _Tree.RequestExpansion(host);
        if (_Tree.IsExpanded(host)) break;
      }
    }
  }

  const uint32_t continuation = _Trie.Continuation(node);
  const bool goesOn = continuation < JORRecordTrie::kFirstRecord;
  // A leaf of the first record: its descent ends there.
  if (first == JORRecordTrie::kNone && !goesOn) return true;
  const std::string_view next = goesOn ? _Trie.LabelOf(continuation) : std::string_view();
  const uint32_t end = _Trie.End(node);
  const size_t matchedFrom = _Stack.size();
  uint32_t expected = first;
  const int count = _Tree.ChildCount(host);
  for (int b = 1; b <= count; ++b) {
    ++_Work;
    budget.Spend(JORCost::Step);
    ZAVGRNode* child = _Tree.Child(host, b);
    if (budget.Cut()) return true;
    if (!child) continue;
    if (expected != JORRecordTrie::kNone) {
      bool graph = false;  // a child without graph node bears no label, and is passed below
      const std::string_view label = _Trie.LabelOf(expected);
      if (_Tree.LabelIs(child, label, graph)) {
        if (goesOn && JORBytes::Same(label, next)) return Decline(Check::ChildBearsNextRoot);
        _Stack.push_back(Frame{expected, child});
        expected = _Trie.NextSibling(expected, end);
        continue;
      }
    }
    // Not the trie's next child: it bears no label a descent tries here, or a later child's.
    if (!_Tree.Label(child, _Label)) continue;
    if (goesOn && JORBytes::Same(_Label, next)) return Decline(Check::ChildBearsNextRoot);
    if (first == JORRecordTrie::kNone) continue;
    const uint32_t bearer = _Trie.ChildBears(node, _Label, budget);
    if (bearer == JORRecordTrie::kNone) continue;
    // A trie child further on: those before it are not among the host's children (yet). One
    // already passed was matched or passed over, which only a mark would tell.
    // Its label is not the entry before's: compared above.
    if (bearer < expected) return Decline(Check::ChildOutOfOrder);
    _Stack.push_back(Frame{bearer, child});
    expected = _Trie.NextSibling(bearer, end);
  }
  std::reverse(_Stack.begin() + std::ptrdiff_t(matchedFrom), _Stack.end());
  return true;
}
