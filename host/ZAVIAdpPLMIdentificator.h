// SPDX-License-Identifier: Apache-2.0
// The PLM identificator of a component.
#ifndef ZAVIAdpPLMIdentificator_h
#define ZAVIAdpPLMIdentificator_h

#include "ZAVBaseUnknown.h"
#include "ZAVPLMID.h"

// Answers a component's 16-byte identifier by filling the caller's ZAVPLMID, with the result code
// telling success; ClassId supplies the IID that ZAVVar queries with.
extern ExportedByZAVPlatform const IID IID_ZAVIAdpPLMIdentificator;

class ExportedByZAVPlatform ZAVIAdpPLMIdentificator : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIAdpPLMIdentificator; }

  virtual HRESULT GetPLMID(ZAVPLMID& oPLMID) = 0;
};

#endif
