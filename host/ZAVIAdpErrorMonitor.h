// SPDX-License-Identifier: Apache-2.0
// Collects the errors of a host operation.
#ifndef ZAVIAdpErrorMonitor_h
#define ZAVIAdpErrorMonitor_h

#include "ZAVBaseUnknown.h"

// Takes the errors of an operation one at a time, each as a result code with its narrow text,
// through an interface queried by IID.
extern ExportedByZAVPlatform const IID IID_ZAVIAdpErrorMonitor;

class ExportedByZAVPlatform ZAVIAdpErrorMonitor : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIAdpErrorMonitor; }
  virtual HRESULT AddError(HRESULT iError, const char* iText) = 0;
};

#endif
