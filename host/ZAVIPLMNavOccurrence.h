// SPDX-License-Identifier: Apache-2.0
// An occurrence in the PLM navigation.
#ifndef ZAVIPLMNavOccurrence_h
#define ZAVIPLMNavOccurrence_h

#include "ZAVBaseUnknown.h"
#include "ZAVVar.h"

extern ExportedByZAVPlatform const IID IID_ZAVIPLMNavOccurrence;

class ExportedByZAVPlatform ZAVIPLMNavOccurrence : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIPLMNavOccurrence; }

  // On an answer of 0 or more *oObject is a counted reference to the object behind the
  // occurrence, or null.
  virtual HRESULT GetRelatedObject(ZAVBaseUnknown** oObject) = 0;
};

typedef ZAVVar<ZAVIPLMNavOccurrence> ZAVIPLMNavOccurrence_var;

#endif
