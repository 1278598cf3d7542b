// SPDX-License-Identifier: Apache-2.0
// Query-callback base of the universal editor: progress display and the base handling of an
// operation's end.
#ifndef ZAVUNIModelQueryCB_h
#define ZAVUNIModelQueryCB_h

#include "JORUniOperationCB.h"

class JORUniSceneQueryServices;
class ZAVFrmEditor;

class ExportedByZAVPlatform ZAVUNIModelQueryCB : public JORUniOperationCB {
 public:
  explicit ZAVUNIModelQueryCB(ZAVFrmEditor* iEditor);
  ~ZAVUNIModelQueryCB() override;
  static ZAVMetaClass* MetaObject();

  using JORUniOperationCB::EndOperation;
  HRESULT EndFirstOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                            ZAVIAdpErrorMonitor* iMonitor) override;
  // Answers E_NOTIMPL.
  HRESULT CancelOperation() override;
  HRESULT EndOperation(HRESULT iResult, ZAVBaseUnknown* iObject) override;
  HRESULT EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                       ZAVIAdpErrorMonitor* iMonitor) override;
  void ActivateProgressiveVisualization(int& iActivate) override;
  int GetNumberOfOperations() override;
  unsigned char IsProgressiveVisualizationActive() override;
  void SetNumberOfObjectToRefresh(int& iCount) override;
  int GetNumberOfObjectToRefresh() override;
  HRESULT RefreshVisualization(ZAVBaseUnknown* iObject) override;

  // Copies the count; the variable passed may end before the callback does.
  void SetMultipleOperation(int& iCount);
  HRESULT StartExpandProgressUI(JORUniSceneQueryServices* iService);
  HRESULT StopExpandProgressUI();

 protected:
  ZAVFrmEditor* _QueryEditor;

 private:
  int _NumberOfOperations;
  int _NumberOfObjectToRefresh;
  unsigned char _ProgressiveVisualization;
  int _ProgressId;
};

#endif
