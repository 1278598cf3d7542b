// SPDX-License-Identifier: Apache-2.0
// Collaboration interface: rebuilds an object's state from a streamer.
#ifndef ZAVIDataStructureFromStream_h
#define ZAVIDataStructureFromStream_h

#include "ZAVBaseUnknown.h"
#include "ZAVIBBStreamer.h"

extern ExportedByZAVPlatform const IID IID_ZAVIDataStructureFromStream;

class ExportedByZAVPlatform ZAVIDataStructureFromStream : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIDataStructureFromStream; }

  virtual HRESULT UnstreamDataStructure(ZAVIBBStreamer_var& iStreamer) = 0;
  // Reserved for a later version of the framework.
  virtual HRESULT ReservedOperation(ZAVBaseUnknown* iContext, int iOption) = 0;
};

#endif
