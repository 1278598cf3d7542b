// SPDX-License-Identifier: Apache-2.0
// The module's exported services: a PLM identifier written to and read from a streamer as one
// text, and the PLM identificator of a navigation occurrence.
#ifndef JORUniversalCollabServices_h
#define JORUniversalCollabServices_h

#include "ZAVIBBStreamer.h"
#include "ZAVIPLMNavOccurrence.h"
#include "ZAVPLMID.h"

class ZAVIAdpPLMIdentificator;

// Static services only; an instance serves nothing. Each service holds the navigation guard for
// its whole run. Errors raised by the host (an empty streamer handle) pass on to the caller.
class __attribute__((visibility("default"))) JORUniversalCollabServices {
 public:
  JORUniversalCollabServices() = default;
  JORUniversalCollabServices(const JORUniversalCollabServices&) = default;
  JORUniversalCollabServices(JORUniversalCollabServices&&) = default;

  // E_INVALIDARG for an empty handle, else the answer of the occurrence's GetRelatedObject.
  // When the related object is a component, oIdentificator is what its GetAdpIdentificator set
  // it to: a counted reference that the caller releases. Otherwise it is left as it was.
  static HRESULT GetAdpPLMIDFromOccurrence(ZAVIPLMNavOccurrence_var iOccurrence,
                                           ZAVIAdpPLMIdentificator*& oIdentificator);
  // Writes the identifier's text form as one text item. A marshalling that fails answers its
  // failure, one that gives a null text answers E_FAIL; neither writes anything.
  static HRESULT StreamPLMID(ZAVPLMID& iPLMID, ZAVIBBStreamer_var& iStreamer);
  // Reads one text item back into oPLMID. A failing or non-positive announced length answers a
  // failure (E_FAIL for the latter) and reads nothing; oPLMID changes only through a successful
  // read and the unmarshalling.
  static HRESULT UnstreamPLMID(ZAVPLMID& oPLMID, ZAVIBBStreamer_var& iStreamer);

  // Change nothing; answer the object assigned to.
  JORUniversalCollabServices& operator=(const JORUniversalCollabServices& iOther);
  JORUniversalCollabServices& operator=(JORUniversalCollabServices&& iOther) noexcept;
};

#endif
