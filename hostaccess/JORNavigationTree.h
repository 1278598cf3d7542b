// SPDX-License-Identifier: Apache-2.0
// Shared ways into the navigation tree of the current window and its node labels, for capture
// and restore.
#ifndef JORNavigationTree_h
#define JORNavigationTree_h

#include <memory>
#include <string>

#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVNavigBox.h"

// The tree shown in the current window: the box's controller and a roots list of our own.
struct JORNavigationTree {
  ZAVNavigController* Controller = nullptr;
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> Roots;
};

// Looks up the current layout, its current window, checks that it is a navigation graphic
// window, then its box, the box's controller and the box's roots list, in this order. False as
// soon as one of them is missing; nothing after it is asked.
bool JORFindCurrentNavigationTree(JORNavigationTree& oTree);
// The same up to the controller: the roots are not listed. Box and controller are borrowed.
bool JORFindCurrentNavigationBox(ZAVNavigBox*& oBox, ZAVNavigController*& oController);

// The graph-node handle of an element: its first associated element through the controller,
// else the element itself. Empty when that offers no graph node.
ZAVIGraphNode_var JORGetGraphNodeHandle(ZAVNavigController* iController,
                                        const ZAVBaseUnknown_var& iElement);

// The ZAVGRNode behind a handle's implementation object, or null when there is none or it is
// of another kind. Borrowed.
ZAVGRNode* JORGetGRNode(const ZAVIGraphNode_var& iHandle);
ZAVGRNode* JORGetGRNode(ZAVBaseUnknown* iImplementation);

// Appends the node's text lines, with no separator, to ioBytes: the bytes of the label that the
// expansion section records and the trailer's ordinals count by.
void JORAppendNodeLabel(const ZAVGraphNode& iNode, std::string& ioBytes);
// The same label in the host's string, appended to ioLabel: the one the restore compares.
// E_FAIL, with ioLabel untouched, for a null node.
HRESULT JORGetNodeLabel(ZAVGraphNode* iGraphNode, ZAVUnicodeString& ioLabel);

#endif
