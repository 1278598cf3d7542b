// SPDX-License-Identifier: Apache-2.0
// The scene-query service: captures an editor root as a text log and replays such a log.
#ifndef JORUniSceneQueryServices_h
#define JORUniSceneQueryServices_h

#include "ZAVBaseUnknown.h"

class JORUniOperationCB;
class ZAVIAdpErrorMonitor;

class ExportedByZAVPlatform JORUniSceneQueryServices : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  // The service as a counted reference, or null.
  static JORUniSceneQueryServices* Factory();

  // Captures iRoot. On an answer of 0 or more with oLog set and oLength not 0, oLog is a
  // NUL-terminated text from the global operator new that the caller owns.
  virtual HRESULT StreamLog(ZAVBaseUnknown* iRoot, char*& oLog, uint32_t& oLength) = 0;
  // Replays a log (iLength counts its NUL). A service that keeps the buffer sets ioLog to null;
  // the caller frees whatever ioLog holds afterwards. Ends the replay with exactly one
  // EndOperation on iCallback, during or after this call.
  virtual HRESULT UnstreamLog(ZAVBaseUnknown* iContext, char*& ioLog, uint32_t iLength,
                              JORUniOperationCB* iCallback, ZAVIAdpErrorMonitor* iMonitor) = 0;
};

#endif
