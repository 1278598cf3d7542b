// Replay callback of the from-stream extension.
#include "restore/ZAVUNICollabQueryCB.h"

ZAVUNICollabQueryCB::ZAVUNICollabQueryCB(ZAVFrmEditor* iEditor,
                                         ZAVEUNIDataStructureFromStream* iRestorer)
    : ZAVUNIModelQueryCB(iEditor), _Editor(iEditor), _Restorer(iRestorer) {}

ZAVUNICollabQueryCB::~ZAVUNICollabQueryCB() {
  _Editor = nullptr;
  _Restorer = ZAVVar<ZAVEUNIDataStructureFromStream>();
}

HRESULT ZAVUNICollabQueryCB::EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                                          ZAVIAdpErrorMonitor* iMonitor) {
  // The creation reference goes when this returns, also when an exception passes through.
  ZAVVar<ZAVUNICollabQueryCB> self = ZAVVar<ZAVUNICollabQueryCB>::Adopt(this);
  HRESULT answer = ZAVUNIModelQueryCB::EndOperation(iResult, iObjects, iMonitor);
  if (SUCCEEDED(answer) && _Editor && !!_Restorer) answer = _Restorer->RestoreExpansion(_Editor);
  StopExpandProgressUI();
  return answer;
}
