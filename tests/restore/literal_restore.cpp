// SPDX-License-Identifier: Apache-2.0
// The plain expansion restore, against the host's operations only.
#include "literal_restore.h"

#include <memory>

#include "ZAVFrmWindow.h"
#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVNavigBox.h"
#include "ZAVVar.h"

namespace JORLiteralRestore {
namespace {

// Lines are joined without a separator, so "AB" + "C" and "A" + "BC" give the same label. A null
// node gives the empty label, which equals an empty entry.
ZAVUnicodeString LabelOf(ZAVGraphNode* iGraphNode) {
  ZAVUnicodeString label;
  if (!iGraphNode) return label;
  for (int i = 0; i < iGraphNode->nLine(); ++i) label.Append(iGraphNode->line(i));
  return label;
}

ZAVGRNode* AsGRNode(ZAVBaseUnknown* iImplementation) {
  if (!iImplementation || !iImplementation->IsAKindOf("ZAVGRNode")) return nullptr;
  return static_cast<ZAVGRNode*>(iImplementation);
}

// The answer for one entry.
HRESULT RestoreEntry(const ZAVListValZAVUnicodeString& iPaths, int iEntry) {
  ZAVFrmLayout* layout = ZAVFrmLayout::GetCurrentLayout();
  if (!layout) return E_FAIL;
  ZAVFrmWindow* window = layout->GetCurrentWindow();
  if (!window || !window->IsAKindOf(ZAVFrmNavigGraphicWindow::ClassName())) return E_FAIL;
  ZAVNavigBox* box = static_cast<ZAVFrmNavigGraphicWindow*>(window)->GetNavigBox();
  if (!box) return E_FAIL;
  ZAVNavigController* controller = box->GetController();
  if (!controller) return E_FAIL;
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> roots(box->GetAllRoots());
  if (!roots) return E_FAIL;

  ZAVGRNode* found = nullptr;
  const int count = roots->Size();
  for (int r = 1; r <= count; ++r) {
    const ZAVBaseUnknown_var& element = (*roots)[r];
    ZAVIGraphNode_var handle;
    std::unique_ptr<ZAVListValZAVBaseUnknown_var> associated(
        controller->GetAssociatedElements(element));
    // The element itself stands in only when there is no list at all; an empty list leaves the
    // handle null, and the entry fails below.
    if (associated) {
      if (associated->Size() >= 1) handle = ZAVIGraphNode_var((*associated)[1]);
    } else if (!!element) {
      handle = ZAVIGraphNode_var(element);
    }
    ZAVGRNode* node = !handle ? nullptr : AsGRNode(handle->GetImpl(1));
    // A root that yields no ZAVGRNode fails the whole entry at once, even if a later root bears
    // the label.
    if (!node) return E_FAIL;
    // Compare is true for equal labels, and the first matching root wins.
    if (LabelOf(node->GetGraphNode()).Compare(iPaths[iEntry])) {
      found = node;
      break;
    }
  }
  roots.reset();
  if (!found) return E_FAIL;
  // The descent's result is dropped: once a root bears the label, the entry answers S_OK however
  // far the path was followed.
  ExpandAlongPath(iPaths, found, iEntry);
  return S_OK;
}

}  // namespace

HRESULT RestoreExpansion(const ZAVListValZAVUnicodeString& iPaths, ZAVFrmEditor* iEditor) {
  if (!iEditor) return E_INVALIDARG;
  if (iPaths.Size() == 0) return E_INVALIDARG;
  HRESULT answer = E_FAIL;
  // Each answer overwrites the one before, so only the last entry decides: with R1, Z and a single
  // root R1, R1 is expanded and the result is E_FAIL.
  for (int i = 1; i <= iPaths.Size(); ++i) answer = RestoreEntry(iPaths, i);
  return answer;
}

// Walks the list backwards while going down the tree: for A, R and iEntry 2, iNode must bear R and
// one of its children A. Nodes are expanded on the way, before it is known whether the rest of the
// path matches.
HRESULT ExpandAlongPath(const ZAVListValZAVUnicodeString& iPaths, ZAVGRNode* iNode, int iEntry) {
  if (!iNode || !iNode->GetGraphNode()) return E_FAIL;
  if (iEntry < 1 || iEntry > iPaths.Size()) return E_FAIL;
  if (!LabelOf(iNode->GetGraphNode()).Compare(iPaths[iEntry])) return E_FAIL;
  if (!iNode->IsExpanded()) {
    ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Query(iNode);
    if (!!object) {
      ZAVVar<ZAVINavigElement> element = ZAVVar<ZAVINavigElement>::Query(object.Get());
      if (!!element) element->Expand();
    }
  }
  if (iEntry == 1) return S_OK;
  for (int b = 1; b <= iNode->GetChildCount(); ++b) {
    ZAVVar<ZAVGRChildEntry> child = ZAVVar<ZAVGRChildEntry>::Adopt(iNode->GetChild(b));
    if (!child) continue;
    ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(child->GetNodeObject());
    if (!object) continue;
    ZAVGRNode* node = AsGRNode(object->GetImpl(1));
    // A child that fails deeper down stays expanded, and the next sibling is tried, even one with
    // the same label.
    if (node && SUCCEEDED(ExpandAlongPath(iPaths, node, iEntry - 1))) return S_OK;
  }
  return E_FAIL;
}

}  // namespace JORLiteralRestore
