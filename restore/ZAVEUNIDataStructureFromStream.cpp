// Restore: the from-stream operations, log replay and expansion restore.
#include "restore/ZAVEUNIDataStructureFromStream.h"

#include <vector>

#include "JORUniSceneQueryServices.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "ZAVUNICmdServices.h"
#include "hostaccess/JORByteBuffer.h"
#include "hostaccess/JORNavigationTree.h"
#include "hostaccess/JORStreamText.h"
#include "restore/ZAVUNICollabQueryCB.h"

namespace {

// A root of the current tree as the restore meets it. The handle keeps the node object, and
// with it the node, alive.
struct RestoreRoot {
  ZAVIGraphNode_var Handle;
  ZAVGRNode* Node;
  ZAVUnicodeString Label;
};

// The roots of the current window's tree in list order, up to the first one that leads to no
// "ZAVGRNode": a scan for a label ends there, even if a later root would match. False when the
// window shows no tree.
bool FindRestoreRoots(std::vector<RestoreRoot>& oRoots) {
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return false;
  const int count = tree.Roots->Size();
  for (int r = 1; r <= count; ++r) {
    ZAVIGraphNode_var handle = JORGetGraphNodeHandle(tree.Controller, (*tree.Roots)[r]);
    ZAVGRNode* node = JORGetGRNode(handle);
    if (!node) break;
    ZAVUnicodeString label;
    JORGetNodeLabel(node->GetGraphNode(), label);
    oRoots.push_back(RestoreRoot{handle, node, label});
  }
  return true;
}

// Whether a node's label matches an entry. A one-line label is that line, so none is built.
bool LabelMatches(ZAVGraphNode* iGraphNode, const ZAVUnicodeString& iEntry) {
  if (iGraphNode->nLine() == 1) return iGraphNode->line(0).Compare(iEntry) != 0;
  ZAVUnicodeString label;
  JORGetNodeLabel(iGraphNode, label);
  return label.Compare(iEntry) != 0;
}

}  // namespace

HRESULT ZAVEUNIDataStructureFromStream::UnstreamDataStructure(ZAVIBBStreamer_var& iStreamer) {
  if (!iStreamer) return E_INVALIDARG;
  ZAVPLMExtendedNavigationUnlocker guard(ZAVPLMExtendedNavigationUnlockAll);
  ReplaySceneLogs(iStreamer);
  return S_OK;
}

HRESULT ZAVEUNIDataStructureFromStream::ReservedOperation(ZAVBaseUnknown*, int) {
  return E_NOTIMPL;
}

HRESULT ZAVEUNIDataStructureFromStream::ReplaySceneLogs(ZAVIBBStreamer_var& iStreamer) {
  if (!iStreamer) return E_INVALIDARG;
  int32_t count = 0;
  const HRESULT countAnswer = iStreamer->ReadInt(&count);
  if (FAILED(countAnswer) || count < 1) return countAnswer;

  ZAVFrmWindow* window = nullptr;
  ZAVUNICmdServices::CreateDefaultWindow(window, nullptr);
  if (!window) return countAnswer;
  ZAVFrmEditor* editor = window->GetEditor();
  if (!editor) return countAnswer;
  ZAVVar<JORUniSceneQueryServices> service =
      ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
  if (!service) return countAnswer;
  // A replay can end inside UnstreamLog, before this stream's section is read: it must not
  // expand by the labels of a stream read before.
  _ExpandedPaths.RemoveAll(1);

  HRESULT last = countAnswer;
  // The count is compared again before every pass: SetMultipleOperation gets it by reference.
  for (int i = 1; i <= count; ++i) {
    JORByteBuffer log;
    int32_t length = 0;
    last = JORReadText(iStreamer, log, length);
    // A length that could not be asked consumed nothing, so no later pass can read a log: the
    // passes end here rather than spin through a count that the stream does not hold.
    if (FAILED(last) && length == 0) break;
    // No text announced, or its read failed: nothing to replay in this pass.
    if (!log) continue;

    ZAVVar<ZAVUNICollabQueryCB> callback =
        ZAVVar<ZAVUNICollabQueryCB>::Adopt(new ZAVUNICollabQueryCB(editor, this));
    if (!!callback) {
      callback->SetMultipleOperation(count);
      callback->StartExpandProgressUI(service.Get());
    }
    char* text = log.get();
    // The creation reference goes to the service with the callback.
    last = service->UnstreamLog(nullptr, text, static_cast<uint32_t>(length), callback.Detach(),
                                nullptr);
    if (text != log.get()) {
      // The service took the buffer over; whatever the pointer holds now is ours.
      (void)log.release();
      log.reset(text);
    }
  }

  ReadExpandedPaths(iStreamer);
  RestoreExpansion(editor);
  return last;
}

HRESULT ZAVEUNIDataStructureFromStream::ReadExpandedPaths(ZAVIBBStreamer_var& iStreamer) {
  _ExpandedPaths.RemoveAll(1);
  int32_t count = 0;
  HRESULT answer = iStreamer->ReadInt(&count);
  if (FAILED(answer) || count == -1) return answer;
  while (count != -1 && answer == S_OK) {
    for (int32_t j = 1; j <= count; ++j) {
      JORByteBuffer text;
      int32_t length = 0;
      if (FAILED(JORReadText(iStreamer, text, length))) return E_FAIL;
      if (text) _ExpandedPaths.Append(ZAVUnicodeString(text.get()));
    }
    answer = iStreamer->ReadInt(&count);
  }
  return answer;
}

HRESULT ZAVEUNIDataStructureFromStream::RestoreExpansion(ZAVFrmEditor* iEditor) {
  if (!iEditor) return E_INVALIDARG;
  if (_ExpandedPaths.Size() == 0) return E_INVALIDARG;
  // The tree and its roots are looked up once per call, not once per entry: expanding nodes
  // changes neither, and a lookup per entry made a join cubic in the size of its stream.
  std::vector<RestoreRoot> roots;
  if (!FindRestoreRoots(roots)) return E_FAIL;
  HRESULT answer = E_FAIL;
  for (int i = 1; i <= _ExpandedPaths.Size(); ++i) {
    answer = E_FAIL;
    const ZAVUnicodeString& entry = _ExpandedPaths[i];
    for (const RestoreRoot& root : roots) {
      if (!root.Label.Compare(entry)) continue;
      // Only the first root with the entry's label is descended into.
      ExpandAlongPath(root.Node, i);
      answer = S_OK;
      break;
    }
  }
  return answer;
}

HRESULT ZAVEUNIDataStructureFromStream::ExpandAlongPath(ZAVGRNode* iNode, int iEntry) {
  if (!iNode) return E_FAIL;
  ZAVGraphNode* graphNode = iNode->GetGraphNode();
  if (!graphNode) return E_FAIL;
  if (iEntry < 1 || iEntry > _ExpandedPaths.Size()) return E_FAIL;
  if (!LabelMatches(graphNode, _ExpandedPaths[iEntry])) return E_FAIL;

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
    ZAVGRNode* childNode = JORGetGRNode(object->GetImpl(1));
    if (childNode && SUCCEEDED(ExpandAlongPath(childNode, iEntry - 1))) return S_OK;
  }
  return E_FAIL;
}
