// SPDX-License-Identifier: Apache-2.0
// PLM identifiers, their text form, and the stand-in's identificators, components and
// occurrences.
#include "ZAVStandInPLM.h"

#include <cstring>

#include "ZAVQODNavPLMServices.h"
#include "ZAVStandIn.h"
#include "ZAVStandInInternal.h"

namespace {

// Turns PLM identifiers into a 36-character text and back, and supplies simple identificators,
// components and occurrences with preset answers. Both conversion services first note the call and
// the navigation unlock depth in one global record, then consult a global knob that can force
// their result. The scoped answer objects set a knob and put its former state back when destroyed,
// so nested ones must end in reverse order of creation. Knobs and record are plain globals without
// a lock.
struct MarshallingKnob {
  bool Active = false;
  HRESULT Result = S_OK;
  bool NullText = false;
};
struct UnmarshallingKnob {
  bool Active = false;
  HRESULT Result = S_OK;
};

MarshallingKnob gMarshalling;
UnmarshallingKnob gUnmarshalling;
ZAVStandIn::PLMServicesRecord gRecord;

// Positions of the '-' in the text form.
bool IsDash(size_t iAt) {
  // Gives groups of 8, 4, 4, 4 and 12 digits.
  return iAt == 8 || iAt == 13 || iAt == 18 || iAt == 23;
}
// 32 hex digits, two for each byte, plus 4 dashes.
const size_t kTextLength = 36;

// Takes both letter cases, though PLMIDText writes lower case only.
int HexValue(char iDigit) {
  if (iDigit >= '0' && iDigit <= '9') return iDigit - '0';
  if (iDigit >= 'a' && iDigit <= 'f') return iDigit - 'a' + 10;
  if (iDigit >= 'A' && iDigit <= 'F') return iDigit - 'A' + 10;
  return -1;
}

// Reads exactly iLength bytes of iText; false for anything but a well-formed text form.
bool ParsePLMID(const char* iText, size_t iLength, uint8_t (&oBytes)[ZAVPLMID::ByteCount]) {
  // Tested first, so the loop below cannot read past the text.
  if (iLength != kTextLength) return false;
  size_t digit = 0;
  for (size_t at = 0; at < kTextLength; ++at) {
    if (IsDash(at)) {
      if (iText[at] != '-') return false;
      continue;
    }
    int value = HexValue(iText[at]);
    if (value < 0) return false;
    // Counts digits without the dashes, high half first. For "a7", 'a' stores 0xa0 over the whole
    // byte, then '7' is or-ed in to give 0xa7.
    uint8_t& byte = oBytes[digit / 2];
    byte = digit % 2 == 0 ? static_cast<uint8_t>(value << 4) : static_cast<uint8_t>(byte | value);
    ++digit;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZAVPLMID

ZAVPLMID::ZAVPLMID() : _Bytes{} {}

ZAVPLMID::ZAVPLMID(const uint8_t (&iBytes)[ByteCount]) {
  std::memcpy(_Bytes, iBytes, ByteCount);
}

const uint8_t* ZAVPLMID::GetBytes() const {
  return _Bytes;
}

int ZAVPLMID::IsNull() const {
  for (uint8_t byte : _Bytes)
    if (byte != 0) return 0;
  return 1;
}

int ZAVPLMID::operator==(const ZAVPLMID& iOther) const {
  return std::memcmp(_Bytes, iOther._Bytes, ByteCount) == 0;
}

int ZAVPLMID::operator!=(const ZAVPLMID& iOther) const {
  return !(*this == iOther);
}

// ---------------------------------------------------------------------------------------------
// ZAVQODNavPLMServices

HRESULT ZAVQODNavPLMServices::PLMIDMarshalling(const ZAVPLMID& iPLMID, ZAVString& oText) {
  // Noted before the knob is looked at, so calls with a forced failure count too.
  ++gRecord.MarshallingCalls;
  gRecord.MarshallingGuardDepth = ZAVStandIn::NavigationUnlockDepth();
  HRESULT result = S_OK;
  if (gMarshalling.Active) {
    result = gMarshalling.Result;
    // A forced failure leaves oText as it was.
    if (FAILED(result)) return result;
    if (gMarshalling.NullText) {
      oText = static_cast<const char*>(nullptr);
      return result;
    }
  }
  // A forced success code still comes with the real text, unless a null text was asked for.
  oText = ZAVStandIn::PLMIDText(iPLMID).c_str();
  return result;
}

HRESULT ZAVQODNavPLMServices::PLMIDUnmarshalling(const ZAVString& iText, ZAVPLMID& oPLMID) {
  ++gRecord.UnmarshallingCalls;
  gRecord.UnmarshallingGuardDepth = ZAVStandIn::NavigationUnlockDepth();
  gRecord.LastUnmarshallingText = iText.CastToCharPtr();
  // Kept beside the text so that a null string can be told from an empty one.
  gRecord.LastUnmarshallingTextNull = iText.IsNull() != 0;
  // Only a forced failure skips the parsing. With a forced success, a null or malformed text still
  // gives E_INVALIDARG.
  if (gUnmarshalling.Active && FAILED(gUnmarshalling.Result)) return gUnmarshalling.Result;
  if (iText.IsNull()) return E_INVALIDARG;
  // Parsed into a local array because ParsePLMID may fail halfway; oPLMID changes only on success.
  uint8_t bytes[ZAVPLMID::ByteCount] = {};
  if (!ParsePLMID(iText.CastToCharPtr(), static_cast<size_t>(iText.GetLengthInByte()), bytes))
    return E_INVALIDARG;
  oPLMID = ZAVPLMID(bytes);
  return gUnmarshalling.Active ? gUnmarshalling.Result : S_OK;
}

namespace ZAVStandIn {

std::string PLMIDText(const ZAVPLMID& iPLMID) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kTextLength);
  const uint8_t* bytes = iPLMID.GetBytes();
  for (int i = 0; i < ZAVPLMID::ByteCount; ++i) {
    // The length so far is the position of the next character. Dashes fall only between bytes:
    // after 4 bytes the length is 8 and the first one goes in, and 2 bytes later it is 13.
    if (IsDash(text.size())) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Bytes count up from the seed and wrap after 255: seed 250 gives 250 to 255, then 0, 1 and so on.
// Different seeds differ in the first byte already.
ZAVPLMID MakePLMID(uint8_t iSeed) {
  uint8_t bytes[ZAVPLMID::ByteCount];
  for (int i = 0; i < ZAVPLMID::ByteCount; ++i) bytes[i] = static_cast<uint8_t>(iSeed + i);
  return ZAVPLMID(bytes);
}

// The initializers save the current knob before the body overwrites it.
ScopedMarshallingAnswer::ScopedMarshallingAnswer(HRESULT iResult, bool iNullText)
    : _HadPrevious(gMarshalling.Active),
      _PreviousResult(gMarshalling.Result),
      _PreviousNullText(gMarshalling.NullText) {
  gMarshalling = MarshallingKnob{true, iResult, iNullText};
}

ScopedMarshallingAnswer::~ScopedMarshallingAnswer() {
  gMarshalling = MarshallingKnob{_HadPrevious, _PreviousResult, _PreviousNullText};
}

ScopedUnmarshallingAnswer::ScopedUnmarshallingAnswer(HRESULT iResult)
    : _HadPrevious(gUnmarshalling.Active), _PreviousResult(gUnmarshalling.Result) {
  gUnmarshalling = UnmarshallingKnob{true, iResult};
}

ScopedUnmarshallingAnswer::~ScopedUnmarshallingAnswer() {
  gUnmarshalling = UnmarshallingKnob{_HadPrevious, _PreviousResult};
}

// Refers to the live record: later service calls and a reset show through it, so copy it to
// compare before and after.
const PLMServicesRecord& PLMServicesCalls() {
  return gRecord;
}

void ResetPLMServicesCalls() {
  gRecord = PLMServicesRecord();
}

// ---------------------------------------------------------------------------------------------
// Identificators, components, occurrences

ZAVVar<PLMIdentificator> PLMIdentificator::Create(const ZAVPLMID& iPLMID) {
  return ZAVVar<PLMIdentificator>::Adopt(new PLMIdentificator(iPLMID));
}

ZAVMetaClass* PLMIdentificator::GetMetaObject() const {
  // Passing no identifier makes this an implementation class rather than an interface, with its
  // instance size given.
  return MetaClassOf<PLMIdentificator, ZAVIAdpPLMIdentificator>("ZAVStandIn::PLMIdentificator",
                                                                nullptr, sizeof(PLMIdentificator));
}

HRESULT PLMIdentificator::GetPLMID(ZAVPLMID& oPLMID) {
  oPLMID = _PLMID;
  return S_OK;
}

ZAVVar<PLMComponent> PLMComponent::Create(const ZAVVar<PLMIdentificator>& iIdentificator) {
  return ZAVVar<PLMComponent>::Adopt(new PLMComponent(iIdentificator));
}

ZAVVar<PLMComponent> PLMComponent::Create(const ZAVPLMID& iPLMID) {
  return Create(PLMIdentificator::Create(iPLMID));
}

ZAVMetaClass* PLMComponent::GetMetaObject() const {
  return MetaClassOf<PLMComponent, ZAVIPLMComponent>("ZAVStandIn::PLMComponent", nullptr,
                                                     sizeof(PLMComponent));
}

// A component made with a null identificator answers E_FAIL and leaves oIdentificator untouched;
// the call is counted all the same.
HRESULT PLMComponent::GetAdpIdentificator(ZAVIAdpPLMIdentificator*& oIdentificator) {
  ++_Calls;
  if (!_Identificator) return E_FAIL;
  // The caller receives a reference of its own.
  oIdentificator = ZAVVar<ZAVIAdpPLMIdentificator>(_Identificator).Detach();
  return S_OK;
}

ZAVVar<PLMOccurrence> PLMOccurrence::Create(const ZAVBaseUnknown_var& iRelated, HRESULT iResult) {
  return ZAVVar<PLMOccurrence>::Adopt(new PLMOccurrence(iRelated, iResult));
}

ZAVMetaClass* PLMOccurrence::GetMetaObject() const {
  return MetaClassOf<PLMOccurrence, ZAVIPLMNavOccurrence>("ZAVStandIn::PLMOccurrence", nullptr,
                                                          sizeof(PLMOccurrence));
}

// The call and the unlock depth are noted before the argument is checked, so rejected calls show
// up too. On failure *oObject is not written, and a success code other than S_OK is returned along
// with the object.
HRESULT PLMOccurrence::GetRelatedObject(ZAVBaseUnknown** oObject) {
  ++_Calls;
  _LastGuardDepth = NavigationUnlockDepth();
  if (!oObject) return E_INVALIDARG;
  if (FAILED(_Result)) return _Result;
  *oObject = ZAVBaseUnknown_var(_Related).Detach();
  return _Result;
}

}  // namespace ZAVStandIn
