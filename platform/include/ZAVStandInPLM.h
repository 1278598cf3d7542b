// SPDX-License-Identifier: Apache-2.0
// The stand-in's PLM identification: identificators, components, occurrences, and knobs that
// make the identifier services fail, for tests.
#ifndef ZAVStandInPLM_h
#define ZAVStandInPLM_h

#include <string>

#include "ZAVIAdpPLMIdentificator.h"
#include "ZAVIPLMComponent.h"
#include "ZAVIPLMNavOccurrence.h"
#include "ZAVPLMID.h"
#include "ZAVStandInAlloc.h"
#include "ZAVVar.h"

namespace ZAVStandIn {

// The text form that PLMIDMarshalling makes: 32 lower-case hex digits of the 16 bytes in order,
// grouped 8-4-4-4-12 by '-'. Unmarshalling also takes upper-case digits and nothing else.
ExportedByZAVPlatform std::string PLMIDText(const ZAVPLMID& iPLMID);
// An identifier whose bytes are iSeed, iSeed + 1, ... (wrapping), for tests.
ExportedByZAVPlatform ZAVPLMID MakePLMID(uint8_t iSeed);

// While alive, PLMIDMarshalling answers iResult. A negative answer leaves the text as it was;
// with iNullText the text is made null and iResult answered; otherwise it marshals and answers
// iResult. The knob it replaced comes back when it dies.
class ExportedByZAVPlatform ScopedMarshallingAnswer {
 public:
  ScopedMarshallingAnswer(HRESULT iResult, bool iNullText);
  ~ScopedMarshallingAnswer();
  ScopedMarshallingAnswer(const ScopedMarshallingAnswer&) = delete;
  ScopedMarshallingAnswer& operator=(const ScopedMarshallingAnswer&) = delete;

 private:
  bool _HadPrevious;
  HRESULT _PreviousResult;
  bool _PreviousNullText;
};

// While alive, PLMIDUnmarshalling answers iResult: negative leaves the identifier as it was,
// non-negative unmarshals (a malformed text still fails) and answers iResult.
class ExportedByZAVPlatform ScopedUnmarshallingAnswer {
 public:
  explicit ScopedUnmarshallingAnswer(HRESULT iResult);
  ~ScopedUnmarshallingAnswer();
  ScopedUnmarshallingAnswer(const ScopedUnmarshallingAnswer&) = delete;
  ScopedUnmarshallingAnswer& operator=(const ScopedUnmarshallingAnswer&) = delete;

 private:
  bool _HadPrevious;
  HRESULT _PreviousResult;
};

// What the identifier services were asked, since the last reset.
struct PLMServicesRecord {
  int MarshallingCalls = 0;
  int UnmarshallingCalls = 0;
  // The text of the latest PLMIDUnmarshalling, and whether it was null.
  std::string LastUnmarshallingText;
  bool LastUnmarshallingTextNull = false;
  // ZAVStandIn::NavigationUnlockDepth() during the latest call of each; -1 before any.
  int MarshallingGuardDepth = -1;
  int UnmarshallingGuardDepth = -1;
};
ExportedByZAVPlatform const PLMServicesRecord& PLMServicesCalls();
ExportedByZAVPlatform void ResetPLMServicesCalls();

class ExportedByZAVPlatform PLMIdentificator : public StandIn<ZAVIAdpPLMIdentificator> {
 public:
  static ZAVVar<PLMIdentificator> Create(const ZAVPLMID& iPLMID);
  ZAVMetaClass* GetMetaObject() const override;
  HRESULT GetPLMID(ZAVPLMID& oPLMID) override;

 private:
  explicit PLMIdentificator(const ZAVPLMID& iPLMID) : _PLMID(iPLMID) {}
  ZAVPLMID _PLMID;
};

class ExportedByZAVPlatform PLMComponent : public StandIn<ZAVIPLMComponent> {
 public:
  // A component whose GetAdpIdentificator hands out iIdentificator (a counted reference for the
  // caller) and answers S_OK; with an empty handle it leaves the pointer as it was and answers
  // E_FAIL.
  static ZAVVar<PLMComponent> Create(const ZAVVar<PLMIdentificator>& iIdentificator);
  static ZAVVar<PLMComponent> Create(const ZAVPLMID& iPLMID);

  ZAVMetaClass* GetMetaObject() const override;
  HRESULT GetAdpIdentificator(ZAVIAdpPLMIdentificator*& oIdentificator) override;
  int IdentificatorCalls() const { return _Calls; }

 private:
  explicit PLMComponent(const ZAVVar<PLMIdentificator>& iIdentificator)
      : _Identificator(iIdentificator), _Calls(0) {}
  ZAVVar<PLMIdentificator> _Identificator;
  int _Calls;
};

class ExportedByZAVPlatform PLMOccurrence : public StandIn<ZAVIPLMNavOccurrence> {
 public:
  // An occurrence whose GetRelatedObject answers iResult: negative leaves the caller's pointer
  // as it was; otherwise it sets it to a counted reference to iRelated, or null when the handle
  // is empty.
  static ZAVVar<PLMOccurrence> Create(const ZAVBaseUnknown_var& iRelated, HRESULT iResult = S_OK);

  ZAVMetaClass* GetMetaObject() const override;
  HRESULT GetRelatedObject(ZAVBaseUnknown** oObject) override;
  int RelatedObjectCalls() const { return _Calls; }
  // ZAVStandIn::NavigationUnlockDepth() during the latest GetRelatedObject; -1 before any.
  int LastGuardDepth() const { return _LastGuardDepth; }

 private:
  PLMOccurrence(const ZAVBaseUnknown_var& iRelated, HRESULT iResult)
      : _Related(iRelated), _Result(iResult), _Calls(0), _LastGuardDepth(-1) {}
  ZAVBaseUnknown_var _Related;
  HRESULT _Result;
  int _Calls;
  int _LastGuardDepth;
};

}  // namespace ZAVStandIn

#endif
