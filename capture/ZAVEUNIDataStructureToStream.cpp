// SPDX-License-Identifier: Apache-2.0
// Capture: the to-stream operations, the log section and the expansion section.
#include "capture/ZAVEUNIDataStructureToStream.h"

#include <memory>
#include <string>

#include "JORUniSceneQueryServices.h"
#include "ZAVDialog.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "capture/JORPathOrdinals.h"
#include "capture/JORRecordChain.h"
#include "hostaccess/JORByteBuffer.h"
#include "hostaccess/JORNavigationTree.h"
#include "hostaccess/JORNotification.h"

namespace {

const char kDataStructureType[] = "UNICollab";
const char kManagerName[] = "UNI_Editor_Manager";

// Made once, under the runtime's thread-safe initialisation of function-local statics.
const ZAVString& DataStructureType() {
  static const ZAVString type(kDataStructureType);
  return type;
}

const ZAVString& ManagerName() {
  static const ZAVString name(kManagerName);
  return name;
}

// The blocking notification of a refused capture.
const JORNotification kStreamError = {"Stream-Error", 0x8100000, "ZAVEUNIDataStructureToStream",
                                      "StreamError.Title", "StreamError.Text"};

// Writes the log count; every stream begins with it.
HRESULT WriteLogs(ZAVIBBStreamer_var& iStreamer, const ZAVListValZAVUnicodeString& iLogs) {
  HRESULT answer = iStreamer->WriteInt(iLogs.Size());
  if (FAILED(answer)) return answer;
  answer = S_OK;
  for (int i = 1; i <= iLogs.Size(); ++i) {
    answer = iStreamer->WriteString(iLogs[i]);
    if (FAILED(answer)) return answer;
  }
  return answer;
}

}  // namespace

HRESULT ZAVEUNIDataStructureToStream::GetDataStructureType(ZAVString& oType) {
  oType = DataStructureType();
  return oType == kDataStructureType ? S_OK : E_FAIL;
}

HRESULT ZAVEUNIDataStructureToStream::GetManagerName(ZAVString& oName) {
  oName = ManagerName();
  return oName == kManagerName ? S_OK : E_FAIL;
}

HRESULT ZAVEUNIDataStructureToStream::StreamDataStructure(ZAVIBBStreamer_var& iStreamer) {
  ZAVPLMExtendedNavigationUnlocker guard(ZAVPLMExtendedNavigationUnlockAll);
  std::vector<bool> logged;
  if (FAILED(StreamSceneLogs(iStreamer, &logged))) return E_FAIL;
  return StreamExpandedNodes(iStreamer, &logged);
}

HRESULT ZAVEUNIDataStructureToStream::StreamSceneLogs(ZAVIBBStreamer_var& iStreamer) {
  return StreamSceneLogs(iStreamer, nullptr);
}

HRESULT ZAVEUNIDataStructureToStream::StreamSceneLogs(ZAVIBBStreamer_var& iStreamer,
                                                      std::vector<bool>* oLogged) {
  if (!iStreamer) return E_INVALIDARG;

  ZAVFrmEditor* current = ZAVFrmEditor::GetCurrentEditor();
  if (!current || !current->IsAKindOf("ZAVUNIEditor")) return E_FAIL;
  ZAVUNIEditor* editor = static_cast<ZAVUNIEditor*>(current);

  ZAVListValZAVBaseUnknown_var roots;
  HRESULT outcome = editor->GetRootsByIID(roots, CLSID_ZAVBaseUnknown);
  if (FAILED(outcome)) return outcome;

  ZAVListValZAVUnicodeString logs;
  if (oLogged) oLogged->assign(size_t(roots.Size()), false);
  // Without roots or without the service there is no log, but the stream still begins with
  // its count so that the reader does not take the first path record for it.
  if (roots.Size() == 0) {
    HRESULT written = WriteLogs(iStreamer, logs);
    return FAILED(written) ? written : outcome;
  }
  ZAVVar<JORUniSceneQueryServices> service =
      ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
  if (!service) {
    HRESULT written = WriteLogs(iStreamer, logs);
    return FAILED(written) ? written : outcome;
  }

  for (int i = 1; i <= roots.Size(); ++i) {
    if (!roots[i]) continue;
    ZAVBaseUnknown_var root = ZAVBaseUnknown_var::Query(roots[i].Get());
    if (!root) continue;
    char* text = nullptr;
    uint32_t length = 0;
    outcome = service->StreamLog(root.Get(), text, length);
    // A text handed over with an answer of 0 or more is ours, also when it adds no log.
    JORByteBuffer owned(SUCCEEDED(outcome) ? text : nullptr);
    if (outcome == S_FALSE) break;
    if (SUCCEEDED(outcome) && text && length != 0) {
      logs.Append(ZAVUnicodeString(text));
      if (oLogged) (*oLogged)[size_t(i) - 1] = true;
    }
  }

  if (FAILED(outcome)) return outcome;
  if (outcome > 0) {
    JORShowNotification(kStreamError);
    return E_FAIL;
  }
  return WriteLogs(iStreamer, logs);
}

HRESULT ZAVEUNIDataStructureToStream::StreamExpandedNodes(ZAVIBBStreamer_var& iStreamer) {
  return StreamExpandedNodes(iStreamer, nullptr);
}

HRESULT ZAVEUNIDataStructureToStream::StreamExpandedNodes(ZAVIBBStreamer_var& iStreamer,
                                                          const std::vector<bool>* iLogged) {
  if (!iStreamer) return E_INVALIDARG;
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return S_FALSE;

  // Asked for at each capture, so that a host can turn it on or off between two.
  std::unique_ptr<JORPathOrdinals> paths;
  if (JORExactPathsAsked()) {
    paths = std::make_unique<JORPathOrdinals>();
    paths->BeginSiblings();
  }
  const int count = tree.Roots->Size();
  // The joining side has the roots that brought a log, and counts a root's place among them.
  // The box lists the editor's roots in its order, one each; when the two lists differ in
  // length, which roots the join will have is not known, and no trailer is written.
  if (paths && iLogged && iLogged->size() != size_t(count)) paths.reset();
  bool writeFailed = false;
  JORRecordChain chain;
  for (int i = 1; i <= count && !writeFailed; ++i) {
    if (paths) paths->NextRoot(!iLogged || (*iLogged)[size_t(i) - 1]);
    WalkNodeSubtree(iStreamer, tree.Controller, (*tree.Roots)[i], writeFailed, paths.get(), chain);
  }
  tree.Roots.reset();
  // A failed write leaves a stream that no longer matches its counts: stop, no end marker.
  if (writeFailed) return E_FAIL;
  if (FAILED(iStreamer->WriteInt(-1))) return E_FAIL;
  if (paths && FAILED(paths->WriteTrailer(iStreamer))) return E_FAIL;
  return S_OK;
}

HRESULT ZAVEUNIDataStructureToStream::StreamNodeSubtree(ZAVIBBStreamer_var& iStreamer,
                                                        ZAVNavigController* iController,
                                                        const ZAVBaseUnknown_var& iElement) {
  bool writeFailed = false;
  JORRecordChain chain;
  return WalkNodeSubtree(iStreamer, iController, iElement, writeFailed, nullptr, chain);
}

HRESULT ZAVEUNIDataStructureToStream::WalkNodeSubtree(ZAVIBBStreamer_var& iStreamer,
                                                      ZAVNavigController* iController,
                                                      const ZAVBaseUnknown_var& iElement,
                                                      bool& ioWriteFailed, JORPathOrdinals* ioPaths,
                                                      JORRecordChain& ioChain) {
  if (!iController) return S_OK;
  ZAVIGraphNode_var handle = JORGetGraphNodeHandle(iController, iElement);
  if (!handle) return E_FAIL;
  ZAVGRNode* node = JORGetGRNode(handle);
  if (!node) return S_OK;

  ZAVGraphNode* graphNode = node->GetGraphNode();
  const int childCount = node->GetChildCount();
  // Every node reached is counted among its siblings, a collapsed one too.
  struct OnPath {
    JORPathOrdinals* Paths;
    ~OnPath() {
      if (Paths) Paths->Leave();
    }
  } onPath{ioPaths};
  if (ioPaths) ioPaths->Enter(graphNode);
  if (!node->IsExpanded()) return S_OK;

  // A node without graph node gets no record, but its children are still visited. A failed
  // write is reported through ioWriteFailed only: the node did lead to a graph-node handle.
  if (graphNode) {
    if (FAILED(ioChain.Write(iStreamer, graphNode))) {
      ioWriteFailed = true;
      return S_OK;
    }
    if (ioPaths) ioPaths->Recorded(ioChain);
  }
  struct Children {
    JORPathOrdinals* Paths;
    ~Children() {
      if (Paths) Paths->EndSiblings();
    }
  } children{ioPaths};
  if (ioPaths) ioPaths->BeginSiblings();
  for (int b = 1; b <= childCount && !ioWriteFailed; ++b) {
    ZAVVar<ZAVGRChildEntry> child = ZAVVar<ZAVGRChildEntry>::Adopt(node->GetChild(b));
    if (!child) continue;
    ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(child->GetNodeObject());
    if (!object) continue;
    WalkNodeSubtree(iStreamer, iController, object, ioWriteFailed, ioPaths, ioChain);
  }
  return S_OK;
}

HRESULT ZAVEUNIDataStructureToStream::StreamNodePath(ZAVIBBStreamer_var& iStreamer,
                                                     ZAVGraphNode* iGraphNode) {
  // A chain of its own, empty: the record is walked up to its top.
  JORRecordChain chain;
  return chain.Write(iStreamer, iGraphNode);
}

HRESULT ZAVEUNIDataStructureToStream::GetNodeLabel(ZAVGraphNode* iGraphNode,
                                                   ZAVUnicodeString& ioLabel) {
  return JORGetNodeLabel(iGraphNode, ioLabel);
}
