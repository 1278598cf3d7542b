// SPDX-License-Identifier: Apache-2.0
// A PLM component.
#ifndef ZAVIPLMComponent_h
#define ZAVIPLMComponent_h

#include "ZAVBaseUnknown.h"
#include "ZAVVar.h"

class ZAVIAdpPLMIdentificator;

extern ExportedByZAVPlatform const IID IID_ZAVIPLMComponent;

class ExportedByZAVPlatform ZAVIPLMComponent : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIPLMComponent; }

  // Sets oIdentificator to a counted reference to the component's identificator, which the
  // caller releases; leaves it as it was when the component has none.
  virtual HRESULT GetAdpIdentificator(ZAVIAdpPLMIdentificator*& oIdentificator) = 0;
};

typedef ZAVVar<ZAVIPLMComponent> ZAVIPLMComponent_var;

#endif
