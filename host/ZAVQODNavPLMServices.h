// SPDX-License-Identifier: Apache-2.0
// PLM identification services: the text form of a PLM identifier.
#ifndef ZAVQODNavPLMServices_h
#define ZAVQODNavPLMServices_h

#include "ZAVPLMID.h"
#include "ZAVString.h"

class ExportedByZAVPlatform ZAVQODNavPLMServices {
 public:
  // Fills oText with the identifier's text form; on an answer of 0 or more oText is that text
  // unless it is null.
  static HRESULT PLMIDMarshalling(const ZAVPLMID& iPLMID, ZAVString& oText);
  // Fills oPLMID from a text form; a malformed text fails and leaves oPLMID as it was.
  static HRESULT PLMIDUnmarshalling(const ZAVString& iText, ZAVPLMID& oPLMID);
};

#endif
