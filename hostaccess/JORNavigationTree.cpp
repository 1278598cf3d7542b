// SPDX-License-Identifier: Apache-2.0
// Shared ways into the navigation tree of the current window.
#include "hostaccess/JORNavigationTree.h"

#include "ZAVFrmWindow.h"

// Finds the navigation box, controller and roots of the current window, and turns tree elements
// into graph nodes and label text. The tree lookup runs the box lookup first and then adds the
// roots. Both lookups write their outputs only after the last check has passed, so a failed one
// leaves the caller's variables as they were.
bool JORFindCurrentNavigationBox(ZAVNavigBox*& oBox, ZAVNavigController*& oController) {
  ZAVFrmLayout* layout = ZAVFrmLayout::GetCurrentLayout();
  if (!layout) return false;
  ZAVFrmWindow* window = layout->GetCurrentWindow();
  if (!window || !window->IsAKindOf(ZAVFrmNavigGraphicWindow::ClassName())) return false;
  ZAVNavigBox* box = static_cast<ZAVFrmNavigGraphicWindow*>(window)->GetNavigBox();
  if (!box) return false;
  ZAVNavigController* controller = box->GetController();
  if (!controller) return false;
  oBox = box;
  oController = controller;
  return true;
}

bool JORFindCurrentNavigationTree(JORNavigationTree& oTree) {
  ZAVNavigBox* box = nullptr;
  ZAVNavigController* controller = nullptr;
  if (!JORFindCurrentNavigationBox(box, controller)) return false;
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> roots(box->GetAllRoots());
  if (!roots) return false;
  oTree.Controller = controller;
  oTree.Roots = std::move(roots);
  return true;
}

ZAVIGraphNode_var JORGetGraphNodeHandle(ZAVNavigController* iController,
                                        const ZAVBaseUnknown_var& iElement) {
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> associated(
      iController->GetAssociatedElements(iElement));
  // Only a null list falls through to the element itself; an empty list ends here with an empty
  // handle.
  if (associated) {
    // The host answers at least one element; an empty list leads nowhere.
    if (associated->Size() < 1) return ZAVIGraphNode_var();
    // This list counts from 1, so [1] is its first element.
    return ZAVIGraphNode_var((*associated)[1]);
  }
  if (!iElement) return ZAVIGraphNode_var();
  return ZAVIGraphNode_var(iElement);
}

ZAVGRNode* JORGetGRNode(ZAVBaseUnknown* iImplementation) {
  // The kind is checked first because the static_cast below verifies nothing at run time.
  if (!iImplementation || !iImplementation->IsAKindOf("ZAVGRNode")) return nullptr;
  return static_cast<ZAVGRNode*>(iImplementation);
}

ZAVGRNode* JORGetGRNode(const ZAVIGraphNode_var& iHandle) {
  if (!iHandle) return nullptr;
  return JORGetGRNode(iHandle->GetImpl(1));
}

void JORAppendNodeLabel(const ZAVGraphNode& iNode, std::string& ioBytes) {
  const int lines = iNode.nLine();
  for (int i = 0; i < lines; ++i) {
    const ZAVUnicodeString& line = iNode.line(i);
    // The byte length is passed explicitly, so the append does not depend on a terminating NUL.
    // Lines "Frame" and "Steel" add "FrameSteel".
    ioBytes.append(line.CastToCharPtr(), static_cast<size_t>(line.GetLengthInByte()));
  }
}

HRESULT JORGetNodeLabel(ZAVGraphNode* iGraphNode, ZAVUnicodeString& ioLabel) {
  if (!iGraphNode) return E_FAIL;
  const int lines = iGraphNode->nLine();
  for (int i = 0; i < lines; ++i) ioLabel.Append(iGraphNode->line(i));
  return S_OK;
}
