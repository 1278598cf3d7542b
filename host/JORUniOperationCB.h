// SPDX-License-Identifier: Apache-2.0
// Operation callback through which a scene-query replay reports back.
#ifndef JORUniOperationCB_h
#define JORUniOperationCB_h

#include "ZAVBaseUnknown.h"
#include "ZAVListValZAVBaseUnknown_var.h"

// Declares a purely abstract interface that receives a replay's results, cancellation and progress
// settings; the error monitor is passed only by pointer, so a forward declaration is enough.
class ZAVIAdpErrorMonitor;

class ExportedByZAVPlatform JORUniOperationCB : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();

  virtual HRESULT EndFirstOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                                    ZAVIAdpErrorMonitor* iMonitor) = 0;
  virtual HRESULT CancelOperation() = 0;
  // The two EndOperation overloads differ in argument count, and a concrete class must override
  // both. Reordering the virtual methods changes their vtable slots and breaks binaries already
  // built against them.
  virtual HRESULT EndOperation(HRESULT iResult, ZAVBaseUnknown* iObject) = 0;
  virtual HRESULT EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                               ZAVIAdpErrorMonitor* iMonitor) = 0;
  virtual void ActivateProgressiveVisualization(int& iActivate) = 0;
  virtual int GetNumberOfOperations() = 0;
  virtual unsigned char IsProgressiveVisualizationActive() = 0;
  virtual void SetNumberOfObjectToRefresh(int& iCount) = 0;
  virtual int GetNumberOfObjectToRefresh() = 0;
  virtual HRESULT RefreshVisualization(ZAVBaseUnknown* iObject) = 0;
};

#endif
