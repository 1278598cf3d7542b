// SPDX-License-Identifier: Apache-2.0
// The stand-in's scene-query service (log capture and replay) and the query-callback base with
// its progress display.
#include <algorithm>
#include <cstring>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace World {
namespace {

// Reads the editor a query callback was made for; the member is protected in the host class.
struct QueryEditorAccess : ZAVUNIModelQueryCB {
  static ZAVFrmEditor* Of(ZAVUNIModelQueryCB* iCallback) {
    return iCallback->*(&QueryEditorAccess::_QueryEditor);
  }
};

// Longer texts are recorded cut to this size; the length is recorded in full.
constexpr size_t kMaxRecordedText = size_t(1) << 20;

// A heap copy with a NUL, from the global operator new as the receiver frees it.
char* HeapText(const std::string& iText) {
  char* text = static_cast<char*>(::operator new(iText.size() + 1));
  std::memcpy(text, iText.data(), iText.size());
  text[iText.size()] = '\0';
  return text;
}

}  // namespace

HRESULT SceneQueryService::StreamLog(ZAVBaseUnknown* iRoot, char*& oLog, uint32_t& oLength) {
  Product* product = dynamic_cast<Product*>(iRoot);
  S().StreamLogs.push_back(product ? product->_Index : 0);
  if (!product) return E_INVALIDARG;
  if (product->_Answer) {
    const StreamLogAnswer& answer = *product->_Answer;
    if (answer.HasText) {
      oLog = HeapText(answer.Text);
      oLength = answer.HasLength ? answer.Length : uint32_t(answer.Text.size() + 1);
      // With a negative answer the caller must neither keep nor free it: the service does.
      if (FAILED(answer.Result)) Desk().KeptLogs.emplace_back(oLog);
    }
    return answer.Result;
  }
  if (!product->_Root) return E_INVALIDARG;
  unsigned flags = product->_Root->_SceneFlags;
  if (flags & kSceneRefuse) return S_FALSE;
  if (flags & kSceneFail) return E_FAIL;
  if (flags & kSceneEmpty) return S_OK;
  std::string log;
  AppendSceneLog(NodeViewAccess::View(product->_Root.Get()), log);
  oLog = HeapText(log);
  oLength = uint32_t(log.size() + 1);
  return S_OK;
}

HRESULT SceneQueryService::UnstreamLog(ZAVBaseUnknown*, char*& ioLog, uint32_t iLength,
                                       JORUniOperationCB* iCallback, ZAVIAdpErrorMonitor*) {
  // The caller hands the callback over with its creation reference, which EndOperation gives
  // up. Until the completion is arranged it is held here, so an exception drops it.
  ZAVVar<JORUniOperationCB> creation = ZAVVar<JORUniOperationCB>::Adopt(iCallback);
  State& state = S();
  ++state.UnstreamsMade;
  if (state.Unstreams.size() < kMaxRecords) {
    UnstreamCall call;
    call.Length = iLength;
    call.HadCallback = iCallback != nullptr;
    if (ioLog) call.Text.assign(ioLog, std::min<size_t>(iLength, kMaxRecordedText));
    state.Unstreams.push_back(std::move(call));
  }

  HRESULT result = E_FAIL;
  ZAVVar<NavNode> root;
  if (state.UnstreamAnswer && FAILED(*state.UnstreamAnswer)) {
    result = *state.UnstreamAnswer;
  } else {
    // The log ends at its first NUL, which must lie within iLength.
    const void* nul = ioLog && iLength ? std::memchr(ioLog, 0, iLength) : nullptr;
    Scene parsed;
    if (nul &&
        ParseSceneLog(ioLog, size_t(static_cast<const char*>(nul) - ioLog), parsed, nullptr)) {
      root = NavNode::Build(parsed, 0, parsed.Nodes.size(), true);
      result = state.UnstreamAnswer.value_or(S_OK);
    }
  }
  if (state.BufferTakeover && ioLog) {
    ::operator delete(ioLog);
    ioLog = nullptr;
  }
  // The subtree goes to the callback's editor; without a callback, to the current one.
  ZAVUNIModelQueryCB* query = dynamic_cast<ZAVUNIModelQueryCB*>(iCallback);
  UniEditor* editor =
      AsUniEditor(query ? QueryEditorAccess::Of(query) : ZAVFrmEditor::GetCurrentEditor());
  if (root.Get() && !editor) {
    // A good log with nowhere to go: nothing is added.
    root = ZAVVar<NavNode>();
    result = E_INVALIDARG;
  }
  if (!iCallback && !root.Get()) return result;
  auto completion = std::make_shared<Completion>();
  completion->Callback = std::move(creation);
  completion->Editor = ZAVVar<UniEditor>(editor);
  completion->Root = std::move(root);
  completion->Result = result;
  completion->Call = state.UnstreamsMade;
  Dispatch(std::move(completion));
  return result;
}

}  // namespace World
}  // namespace ZAVStandIn

using namespace ZAVStandIn::World;

JORUniSceneQueryServices* JORUniSceneQueryServices::Factory() {
  State& state = S();
  ++state.FactoryCalls;
  if (state.NoService || !state.Desk) return nullptr;
  SceneQueryService* service = state.Desk->Service.Get();
  service->AddRef();
  return service;
}

// ---- ZAVUNIModelQueryCB ----

ZAVUNIModelQueryCB::ZAVUNIModelQueryCB(ZAVFrmEditor* iEditor)
    : _QueryEditor(iEditor),
      _NumberOfOperations(0),
      _NumberOfObjectToRefresh(0),
      _ProgressiveVisualization(0),
      _ProgressId(0) {}

ZAVUNIModelQueryCB::~ZAVUNIModelQueryCB() {
  _QueryEditor = nullptr;
}

HRESULT ZAVUNIModelQueryCB::EndFirstOperation(HRESULT, ZAVListValZAVBaseUnknown_var,
                                              ZAVIAdpErrorMonitor*) {
  return S_OK;
}

HRESULT ZAVUNIModelQueryCB::CancelOperation() {
  return E_NOTIMPL;
}

HRESULT ZAVUNIModelQueryCB::EndOperation(HRESULT, ZAVBaseUnknown*) {
  return S_OK;
}

HRESULT ZAVUNIModelQueryCB::EndOperation(HRESULT, ZAVListValZAVBaseUnknown_var,
                                         ZAVIAdpErrorMonitor*) {
  State& state = S();
  ++state.BaseEndOperationCalls;
  if (state.BaseEndRaises) ThrowErrorNullVar("ZAVIAdpErrorMonitor");
  return state.BaseEndAnswer;
}

void ZAVUNIModelQueryCB::ActivateProgressiveVisualization(int& iActivate) {
  _ProgressiveVisualization = iActivate ? 1 : 0;
}

int ZAVUNIModelQueryCB::GetNumberOfOperations() {
  return _NumberOfOperations;
}

unsigned char ZAVUNIModelQueryCB::IsProgressiveVisualizationActive() {
  return _ProgressiveVisualization;
}

void ZAVUNIModelQueryCB::SetNumberOfObjectToRefresh(int& iCount) {
  _NumberOfObjectToRefresh = iCount;
}

int ZAVUNIModelQueryCB::GetNumberOfObjectToRefresh() {
  return _NumberOfObjectToRefresh;
}

HRESULT ZAVUNIModelQueryCB::RefreshVisualization(ZAVBaseUnknown*) {
  return S_OK;
}

void ZAVUNIModelQueryCB::SetMultipleOperation(int& iCount) {
  _NumberOfOperations = iCount;
}

HRESULT ZAVUNIModelQueryCB::StartExpandProgressUI(JORUniSceneQueryServices*) {
  State& state = S();
  ZAVStandIn::ProgressEvent event;
  event.What = ZAVStandIn::ProgressEvent::Start;
  event.Id = _ProgressId = ++state.NextProgressId;
  event.Count = _NumberOfOperations;
  if (state.Progress.size() < ZAVStandIn::kMaxRecords) state.Progress.push_back(event);
  if (state.OnProgress) state.OnProgress(event);
  return S_OK;
}

HRESULT ZAVUNIModelQueryCB::StopExpandProgressUI() {
  State& state = S();
  ZAVStandIn::ProgressEvent event;
  event.What = ZAVStandIn::ProgressEvent::Stop;
  event.Id = _ProgressId;
  _ProgressId = 0;
  if (state.Progress.size() < ZAVStandIn::kMaxRecords) state.Progress.push_back(event);
  if (state.OnProgress) state.OnProgress(event);
  return event.Id ? S_OK : S_FALSE;
}
