// SPDX-License-Identifier: Apache-2.0
// Collaboration interface: writes an object's state into a streamer.
#ifndef ZAVIDataStructureToStream_h
#define ZAVIDataStructureToStream_h

#include "ZAVBaseUnknown.h"
#include "ZAVIBBStreamer.h"
#include "ZAVString.h"

// Names an object's data structure type and its manager as narrow strings, and writes its state as
// a sequence of integers and texts, which a reader of the streamer meets in the order written.
extern ExportedByZAVPlatform const IID IID_ZAVIDataStructureToStream;

class ExportedByZAVPlatform ZAVIDataStructureToStream : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIDataStructureToStream; }

  virtual HRESULT GetDataStructureType(ZAVString& oType) = 0;
  virtual HRESULT StreamDataStructure(ZAVIBBStreamer_var& iStreamer) = 0;
  virtual HRESULT GetManagerName(ZAVString& oName) = 0;
};

#endif
