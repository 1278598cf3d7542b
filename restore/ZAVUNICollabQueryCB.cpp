// SPDX-License-Identifier: Apache-2.0
// Replay callback of the from-stream extension.
#include "restore/ZAVUNICollabQueryCB.h"

ZAVUNICollabQueryCB::ZAVUNICollabQueryCB(ZAVFrmEditor* iEditor,
                                         ZAVEUNIDataStructureFromStream* iRestorer)
    : ZAVUNIModelQueryCB(iEditor), _Editor(iEditor), _Restorer(iRestorer) {
  if (!!_Restorer) _Restorer->ReplayStarted();
}

ZAVUNICollabQueryCB::~ZAVUNICollabQueryCB() {
  _Editor = nullptr;
  // A replay whose end never came is no longer pending either.
  if (!!_Restorer && !_Ended) _Restorer->ReplayEnded();
  _Restorer = ZAVVar<ZAVEUNIDataStructureFromStream>();
}

HRESULT ZAVUNICollabQueryCB::EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                                          ZAVIAdpErrorMonitor* iMonitor) {
  // The creation reference goes when this returns, also when an exception passes through.
  ZAVVar<ZAVUNICollabQueryCB> self = ZAVVar<ZAVUNICollabQueryCB>::Adopt(this);
  if (!!_Restorer && !_Ended) _Restorer->ReplayEnded();
  _Ended = true;
  HRESULT answer = S_OK;
  try {
    answer = ZAVUNIModelQueryCB::EndOperation(iResult, iObjects, iMonitor);
    if (SUCCEEDED(answer) && _Editor && !!_Restorer) answer = _Restorer->RestoreExpansion(_Editor);
  } catch (...) {
    // The progress display stops on every way out; the error goes on to the service.
    StopExpandProgressUI();
    throw;
  }
  StopExpandProgressUI();
  return answer;
}
