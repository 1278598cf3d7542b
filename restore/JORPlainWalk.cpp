// SPDX-License-Identifier: Apache-2.0
// The plain walk under the budget.
#include "restore/JORPlainWalk.h"

#include <vector>

#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "hostaccess/JORNavigationTree.h"

namespace JORPlainWalk {

namespace {

// Whether the node's label matches iEntry by the host's Compare; false without a graph node.
bool Matches(JORBudgetedTree& ioTree, ZAVGRNode* iNode, const ZAVUnicodeString& iEntry) {
  ZAVGraphNode* graph = iNode->GetGraphNode();
  if (!graph) return false;
  ZAVUnicodeString label;
  JORGetNodeLabel(graph, label);
  // The charge is one more than the line count, with a negative count taken as 0, so three lines
  // cost 4 and none cost 1. The results of both charges are ignored here; callers notice an
  // exhausted budget through Cut or their next Spend.
  const int lines = graph->nLine();
  ioTree.Budget().Spend(JORCost::LabelLine, uint64_t(lines > 0 ? lines : 0) + 1);
  ioTree.Budget().SpendBytes(uint64_t(label.GetLengthInByte()) +
                             uint64_t(iEntry.GetLengthInByte()));
  // Compare answers nonzero for a match, unlike strcmp.
  return label.Compare(iEntry) != 0;
}

}  // namespace

// Depth first with backtracking: each frame holds a node that already matched its entry, and its
// children are tried against the entry one lower. With iEntry 3, the start bears entry 3, a child
// entry 2 and a grandchild entry 1, whose expansion ends the walk.
HRESULT Descend(const ZAVListValZAVUnicodeString& iPaths, JORBudgetedTree& ioTree, ZAVGRNode* iNode,
                int iEntry) {
  if (!iNode || !iNode->GetGraphNode()) return E_FAIL;
  if (iEntry < 1 || iEntry > iPaths.Size()) return E_FAIL;
  if (!Matches(ioTree, iNode, iPaths[iEntry])) return E_FAIL;
  struct Frame {
    ZAVGRNode* Node;
    int Entry;
    int Child;  // the last child tried; 0 before the node is expanded
  };
  JORRestoreBudget& budget = ioTree.Budget();
  std::vector<Frame> frames{Frame{iNode, iEntry, 0}};
  while (!frames.empty()) {
    if (!budget.Spend(JORCost::Step)) return E_FAIL;
    // This reference points into the vector, so it must not be used after the push_back below,
    // which may move the frames.
    Frame& frame = frames.back();
    if (frame.Child == 0) {
      if (!ioTree.IsExpanded(frame.Node)) ioTree.RequestExpansion(frame.Node);
      // Reaching entry 1 ends the whole descent.
      if (frame.Entry == 1) return budget.Cut() ? E_FAIL : S_OK;
    }
    // Children count from 1. The count is asked again on every turn, and running past it drops the
    // frame, so the parent goes on with its next child.
    if (++frame.Child > ioTree.ChildCount(frame.Node)) {
      frames.pop_back();
      continue;
    }
    ZAVGRNode* child = ioTree.Child(frame.Node, frame.Child);
    const int entry = frame.Entry - 1;
    if (child && Matches(ioTree, child, iPaths[entry])) frames.push_back(Frame{child, entry, 0});
  }
  return E_FAIL;
}

HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths, JORBudgetedTree& ioTree) {
  JORRestoreBudget& budget = ioTree.Budget();
  HRESULT answer = E_FAIL;
  for (int i = 1; i <= iPaths.Size(); ++i) {
    if (!budget.Spend(JORCost::Step, 8)) return E_FAIL;
    // Set back for every entry, so an earlier success does not hide a last entry that no root
    // bears.
    answer = E_FAIL;
    JORNavigationTree tree;
    if (!JORFindCurrentNavigationTree(tree)) continue;
    ZAVGRNode* found = nullptr;
    const ZAVListValZAVBaseUnknown_var& roots = *tree.Roots;
    const int count = roots.Size();
    for (int r = 1; r <= count; ++r) {
      ZAVGRNode* node = ioTree.RootNode(tree.Controller, roots[r]);
      if (!node || budget.Cut()) break;
      // A root without a graph node has the empty label.
      const bool matches = node->GetGraphNode() ? Matches(ioTree, node, iPaths[i])
                                                : ZAVUnicodeString().Compare(iPaths[i]) != 0;
      if (matches) {
        found = node;
        break;
      }
    }
    // Ends the use of roots, which refers into this list, before the descent expands nodes.
    tree.Roots.reset();
    if (budget.Cut()) return E_FAIL;
    if (!found) continue;
    // The descent's result is not used: a matching root is enough for S_OK unless the budget was
    // cut.
    Descend(iPaths, ioTree, found, i);
    if (budget.Cut()) return E_FAIL;
    answer = S_OK;
  }
  return answer;
}

}  // namespace JORPlainWalk
