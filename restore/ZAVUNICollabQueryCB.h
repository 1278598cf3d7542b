// SPDX-License-Identifier: Apache-2.0
// Replay callback: applies the stream's expansion again when a replay ends, then ends itself.
#ifndef ZAVUNICollabQueryCB_h
#define ZAVUNICollabQueryCB_h

#include "ZAVUNIModelQueryCB.h"
#include "ZAVVar.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

class ZAVUNICollabQueryCB : public ZAVUNIModelQueryCB {
 public:
  // Takes a reference to iRestorer (when not null) for the callback's whole life.
  ZAVUNICollabQueryCB(ZAVFrmEditor* iEditor, ZAVEUNIDataStructureFromStream* iRestorer);
  ~ZAVUNICollabQueryCB() override;

  using ZAVUNIModelQueryCB::EndOperation;
  // Gives up the reference the callback was made with: it may be destroyed before this returns.
  HRESULT EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                       ZAVIAdpErrorMonitor* iMonitor) override;

 private:
  ZAVFrmEditor* _Editor;  // borrowed
  ZAVVar<ZAVEUNIDataStructureFromStream> _Restorer;
  bool _Ended = false;  // EndOperation has come: the replay is no longer pending
};

#endif
