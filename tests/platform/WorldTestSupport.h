// SPDX-License-Identifier: Apache-2.0
// Helpers of the world tests: a recording replay callback, log capture and replay through the
// scene-query service, and a walk along the host's navigation path.
#ifndef WorldTestSupport_h
#define WorldTestSupport_h

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "JORTestSupport.h"
#include "JORUniSceneQueryServices.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVStandInWorld.h"
#include "ZAVUNIModelQueryCB.h"

namespace WorldTest {

// What a replay callback saw; outlives the callback.
struct CallbackLog {
  std::vector<HRESULT> Ends;      // result of each EndOperation
  std::vector<int> ObjectCounts;  // size of the list of each EndOperation
  HRESULT BaseAnswer = S_OK;
  bool Destroyed = false;
};

// Behaves as the module's replay callback does: ends the base operation, stops the progress
// display and releases itself inside EndOperation.
class RecordingCallback : public ZAVUNIModelQueryCB {
 public:
  RecordingCallback(ZAVFrmEditor* iEditor, CallbackLog* iLog)
      : ZAVUNIModelQueryCB(iEditor), _Log(iLog) {}
  ~RecordingCallback() override { _Log->Destroyed = true; }
  using ZAVUNIModelQueryCB::EndOperation;
  HRESULT EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                       ZAVIAdpErrorMonitor* iMonitor) override {
    _Log->BaseAnswer = ZAVUNIModelQueryCB::EndOperation(iResult, iObjects, iMonitor);
    _Log->Ends.push_back(iResult);
    _Log->ObjectCounts.push_back(iObjects.Size());
    StopExpandProgressUI();
    Release();
    return _Log->BaseAnswer;
  }

 private:
  CallbackLog* _Log;
};

// StreamLog of root iIndex of the editor; the answer, and the text when one was handed over.
struct Captured {
  HRESULT Result = E_FAIL;
  bool HasText = false;
  std::string Text;
  uint32_t Length = 0;
};
inline Captured Capture(ZAVUNIEditor* iEditor, int iIndex) {
  Captured captured;
  ZAVListValZAVBaseUnknown_var roots;
  iEditor->GetRootsByIID(roots, CLSID_ZAVBaseUnknown);
  ZAVBaseUnknown_var root = roots[iIndex];
  char* log = nullptr;
  captured.Result = JORSupport::SceneQueryService()->StreamLog(root.Get(), log, captured.Length);
  // A text handed out with a negative answer stays the service's.
  std::unique_ptr<char, void (*)(void*)> owned(SUCCEEDED(captured.Result) ? log : nullptr,
                                               [](void* p) { ::operator delete(p); });
  captured.HasText = log != nullptr;
  if (log) captured.Text = log;
  return captured;
}

// Hands iLog to UnstreamLog in a buffer from the global operator new, the NUL counted in the
// length (or iLength when given); frees whatever the service leaves in the pointer.
struct Replayed {
  HRESULT Result = E_FAIL;
  bool BufferTaken = false;
};
inline Replayed Replay(const std::string& iLog, JORUniOperationCB* iCallback, long iLength = -1) {
  char* buffer = static_cast<char*>(::operator new(iLog.size() + 1));
  std::memcpy(buffer, iLog.data(), iLog.size());
  buffer[iLog.size()] = '\0';
  char* pointer = buffer;
  Replayed replayed;
  uint32_t length = iLength < 0 ? uint32_t(iLog.size() + 1) : uint32_t(iLength);
  replayed.Result =
      JORSupport::SceneQueryService()->UnstreamLog(nullptr, pointer, length, iCallback, nullptr);
  replayed.BufferTaken = pointer == nullptr;
  ::operator delete(pointer);
  return replayed;
}

// Follows the host's path from the current layout to the tree node at iChildPath (child indices
// from 1 below the first root; empty: the first root) and names the first step that fails, or
// "ok". The last node gets expanded through its navigation element.
inline std::string WalkNavigationPath(const std::vector<int>& iChildPath = {}) {
  ZAVFrmLayout* layout = ZAVFrmLayout::GetCurrentLayout();
  if (!layout) return "no layout";
  ZAVFrmWindow* window = layout->GetCurrentWindow();
  if (!window) return "no window";
  if (!window->IsAKindOf(ZAVFrmNavigGraphicWindow::ClassName())) return "not a navigation window";
  ZAVNavigBox* box = static_cast<ZAVFrmNavigGraphicWindow*>(window)->GetNavigBox();
  if (!box) return "no box";
  ZAVNavigController* controller = box->GetController();
  if (!controller) return "no controller";
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> roots(box->GetAllRoots());
  if (!roots) return "no roots list";
  if (roots->Size() < 1) return "no root";
  ZAVBaseUnknown_var element = (*roots)[1];
  for (size_t level = 0;; ++level) {
    std::unique_ptr<ZAVListValZAVBaseUnknown_var> associated(
        controller->GetAssociatedElements(element));
    ZAVIGraphNode_var handle(associated ? (*associated)[1] : element);
    if (!handle) return "no graph-node handle";
    ZAVBaseUnknown* impl = handle->GetImpl(1);
    if (!impl) return "no implementation";
    if (!impl->IsAKindOf("ZAVGRNode")) return "implementation not a ZAVGRNode";
    ZAVGRNode* node = static_cast<ZAVGRNode*>(impl);
    if (!node->GetGraphNode()) return "no graph node";
    if (level == iChildPath.size()) {
      void* out = nullptr;
      if (FAILED(node->QueryInterface(CLSID_ZAVBaseUnknown, &out)) || !out)
        return "no root interface";
      ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(static_cast<ZAVBaseUnknown*>(out));
      ZAVVar<ZAVINavigElement> expander = ZAVVar<ZAVINavigElement>::Query(object.Get());
      if (!expander) return "no navigation element";
      expander->Expand();
      return "ok";
    }
    ZAVVar<ZAVGRChildEntry> entry =
        ZAVVar<ZAVGRChildEntry>::Adopt(node->GetChild(iChildPath[level]));
    if (!entry) return "no child entry";
    ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
    if (!object) return "no node object";
    element = object;
  }
}

}  // namespace WorldTest

#endif
