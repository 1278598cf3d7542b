// SPDX-License-Identifier: Apache-2.0
// Sequential streamer of 32-bit integers and NUL-terminated narrow texts.
#ifndef ZAVIBBStreamer_h
#define ZAVIBBStreamer_h

#include "ZAVBaseUnknown.h"
#include "ZAVVar.h"

extern ExportedByZAVPlatform const IID IID_ZAVIBBStreamer;

class ExportedByZAVPlatform ZAVIBBStreamer : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIBBStreamer; }

  virtual HRESULT WriteInt(int32_t iValue) = 0;
  virtual HRESULT WriteString(const char* iText) = 0;
  // Starts reading again from the first item.
  virtual HRESULT Rewind() = 0;
  // On an answer of 0 or more the next integer has been consumed into *oValue. A failure
  // (also past the end, or when the next item is a text) consumes nothing.
  virtual HRESULT ReadInt(int32_t* oValue) = 0;
  // Copies the next text with its NUL into oBuffer, which holds the byte count that
  // GetNextStringLength announced; consumes it on an answer of 0 or more.
  virtual HRESULT ReadString(char* oBuffer) = 0;
  // S_OK with *oAtEnd non-zero when no item is left to read.
  virtual HRESULT IsAtEnd(int* oAtEnd) = 0;
  // Byte count of the next text, NUL included; does not consume. Fails when no text is next.
  virtual HRESULT GetNextStringLength(int32_t* oLength) = 0;
};

typedef ZAVVar<ZAVIBBStreamer> ZAVIBBStreamer_var;

#endif
