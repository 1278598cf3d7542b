// SPDX-License-Identifier: Apache-2.0
// The budget's prices and the charged tree calls.
#include "restore/JORRestoreBudget.h"

#include <cstring>

#include "ZAVVar.h"
#include "hostaccess/JORNavigationTree.h"
#include "restore/JORSameBytes.h"

// Assigning a fresh budget takes every field back to its initial value, the session bytes
// included.
void JORRestoreBudget::Reset() {
  *this = JORRestoreBudget();
}

void JORRestoreBudget::AddSessionBytes(uint64_t iBytes) {
  // The total grows before NewLimit runs, so the limit is worked out with these bytes counted.
  _SessionBytes += iBytes;
  NewLimit();
}

ZAVGRNode* JORBudgetedTree::RootNode(ZAVNavigController* iController,
                                     const ZAVBaseUnknown_var& iElement) {
  // Without budget the host is not asked. The null this gives also ends the root search in
  // JORPlainWalk::Pass.
  if (!_Budget.Spend(JORCost::RootLookup)) return nullptr;
  return JORGetGRNode(JORGetGraphNodeHandle(iController, iElement));
}

bool JORBudgetedTree::IsExpanded(ZAVGRNode* iNode) {
  // The charge's result is dropped because the answer has no value for failure; the host is asked
  // either way.
  _Budget.Spend(JORCost::NodeCheck);
  return iNode->IsExpanded() != 0;
}

int JORBudgetedTree::ChildCount(ZAVGRNode* iNode) {
  _Budget.Spend(JORCost::NodeCheck);
  return iNode->GetChildCount();
}

ZAVGRNode* JORBudgetedTree::Child(ZAVGRNode* iNode, int iIndex) {
  if (!_Budget.Spend(JORCost::ChildFetch)) return nullptr;
  // Adopt takes over the reference that the call returned, so the entry is released on every
  // return path.
  ZAVVar<ZAVGRChildEntry> entry = ZAVVar<ZAVGRChildEntry>::Adopt(iNode->GetChild(iIndex));
  if (!entry) return nullptr;
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
  if (!object) return nullptr;
  // The implementation object is the tree's: it outlives the node object released here.
  return JORGetGRNode(object->GetImpl(1));
}

// Gives iLine each non-empty line in order. False means no graph node or that iLine stopped the
// walk; a graph node with no lines gives true.
template <class Line>
bool JORBudgetedTree::ForEachLine(ZAVGraphNode* iGraph, Line iLine) {
  ZAVGraphNode* const graph = iGraph;
  if (!graph) return false;
  const int lines = graph->nLine();
  _Budget.Spend(JORCost::LabelLine, uint64_t(lines > 0 ? lines : 0) + 1);
  for (int i = 0; i < lines; ++i) {
    const ZAVUnicodeString& line = graph->line(i);
    const int length = line.GetLengthInByte();
    if (length <= 0) continue;
    _Budget.SpendBytes(uint64_t(length));
    if (!iLine(line.CastToCharPtr(), size_t(length))) return false;
  }
  return true;
}

bool JORBudgetedTree::Label(ZAVGRNode* iNode, std::string& oLabel) {
  oLabel.clear();
  return AppendLabel(iNode, oLabel);
}

bool JORBudgetedTree::AppendLabel(ZAVGRNode* iNode, std::string& oLabel) {
  return ForEachLine(iNode, [&](const char* iText, size_t iSize) {
    oLabel.append(iText, iSize);
    return true;
  });
}

// Compares line by line without joining the label. Lines "ab" and "cd" against "abcd" move at from
// 0 to 2 to 4, the full size, so true; "abc" fails at the second line, and "abcde" fails the final
// size check.
bool JORBudgetedTree::LabelIs(ZAVGRNode* iNode, std::string_view iBytes, bool& oHasGraph) {
  ZAVGraphNode* const graph = iNode->GetGraphNode();
  // Set before the walk, so a caller can tell a missing graph node from a label that differs.
  oHasGraph = graph != nullptr;
  size_t at = 0;
  return ForEachLine(
             graph,
             [&](const char* iText, size_t iSize) {
               // The length test comes first: it keeps at within iBytes, so the subtraction cannot
               // wrap and substr stays in range.
               if (iBytes.size() - at < iSize ||
                   !JORBytes::Same(iBytes.substr(at, iSize), std::string_view(iText, iSize)))
                 return false;
               at += iSize;
               return true;
             }) &&
         at == iBytes.size();
}

void JORBudgetedTree::RequestExpansion(ZAVGRNode* iNode) {
  _Budget.Spend(JORCost::ExpandRequest);
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Query(iNode);
  // A node that lacks either interface is left as it is, with no error reported, though the
  // request has been charged.
  if (!object) return;
  ZAVVar<ZAVINavigElement> element = ZAVVar<ZAVINavigElement>::Query(object.Get());
  if (!!element) element->Expand();
}
