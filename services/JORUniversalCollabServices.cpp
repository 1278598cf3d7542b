// SPDX-License-Identifier: Apache-2.0
// The module's exported PLM identifier services.
#include "services/JORUniversalCollabServices.h"

#include "ZAVIAdpPLMIdentificator.h"
#include "ZAVIPLMComponent.h"
#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "ZAVQODNavPLMServices.h"
#include "ZAVString.h"
#include "hostaccess/JORStreamText.h"

// The handle by value is the signature of the export.
HRESULT JORUniversalCollabServices::GetAdpPLMIDFromOccurrence(
    ZAVIPLMNavOccurrence_var iOccurrence,  // NOLINT(performance-unnecessary-value-param)
    ZAVIAdpPLMIdentificator*& oIdentificator) {
  ZAVPLMExtendedNavigationUnlocker guard(ZAVPLMExtendedNavigationUnlockAll);
  HRESULT result = E_INVALIDARG;
  if (!iOccurrence) return result;

  ZAVBaseUnknown* related = nullptr;
  result = iOccurrence->GetRelatedObject(&related);
  // Only a successful answer hands over a reference.
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(SUCCEEDED(result) ? related : nullptr);
  if (FAILED(result) || !object) return result;

  ZAVIPLMComponent_var component(object);
  // Its answer does not change ours: the caller sees the identificator, or the pointer it gave.
  if (!!component) component->GetAdpIdentificator(oIdentificator);
  return result;
}

HRESULT JORUniversalCollabServices::StreamPLMID(ZAVPLMID& iPLMID, ZAVIBBStreamer_var& iStreamer) {
  ZAVString text;
  ZAVPLMExtendedNavigationUnlocker guard(ZAVPLMExtendedNavigationUnlockAll);
  HRESULT result = ZAVQODNavPLMServices::PLMIDMarshalling(iPLMID, text);
  if (FAILED(result)) return result;
  // A marshalling that made no text leaves nothing to write, which is no success for the caller.
  if (text.IsNull()) return E_FAIL;
  return iStreamer->WriteString(text.CastToCharPtr());
}

HRESULT JORUniversalCollabServices::UnstreamPLMID(ZAVPLMID& oPLMID, ZAVIBBStreamer_var& iStreamer) {
  ZAVPLMExtendedNavigationUnlocker guard(ZAVPLMExtendedNavigationUnlockAll);
  ZAVString text;
  JORByteBuffer buffer;
  int32_t length = 0;
  HRESULT result = JORReadText(iStreamer, buffer, length);
  if (FAILED(result)) return result;
  // A length of 0 or less: no text to read, and the text (if any) stays next in the stream.
  if (!buffer) return E_FAIL;
  text = buffer.get();
  buffer.reset();
  return ZAVQODNavPLMServices::PLMIDUnmarshalling(text, oPLMID);
}

JORUniversalCollabServices& JORUniversalCollabServices::operator=(
    const JORUniversalCollabServices& iOther) = default;

JORUniversalCollabServices& JORUniversalCollabServices::operator=(
    JORUniversalCollabServices&& iOther) noexcept = default;
