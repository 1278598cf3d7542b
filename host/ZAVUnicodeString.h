// SPDX-License-Identifier: Apache-2.0
// The host's string class; its narrow form is UTF-8.
#ifndef ZAVUnicodeString_h
#define ZAVUnicodeString_h

#include <cstddef>
#include <string>

#include "ZAVBaseTypes.h"

class ExportedByZAVPlatform ZAVUnicodeString {
 public:
  ZAVUnicodeString();
  // From NUL-terminated narrow text; null gives the empty string.
  ZAVUnicodeString(const char* iNarrow);
  ZAVUnicodeString(const ZAVUnicodeString& iOther);
  ZAVUnicodeString(ZAVUnicodeString&& iOther) noexcept;
  ~ZAVUnicodeString();

  ZAVUnicodeString& operator=(const ZAVUnicodeString& iOther);
  ZAVUnicodeString& operator=(ZAVUnicodeString&& iOther) noexcept;
  ZAVUnicodeString& operator=(const char* iNarrow);

  // Narrow form; valid until the string changes or dies.
  const char* CastToCharPtr() const;
  operator const char*() const;

  ZAVUnicodeString& Append(const ZAVUnicodeString& iOther);
  // Answers 0 for strings that differ, non-zero for equal ones.
  int Compare(const ZAVUnicodeString& iOther) const;
  // Length of the narrow form in bytes, without the NUL.
  int GetLengthInByte() const;
  int IsEmpty() const;

 private:
  const char* Data() const noexcept;
  size_t Size() const noexcept;
  // Room for iLength bytes and the NUL, the first iKeep bytes kept: where the text goes.
  char* Resize(size_t iLength, size_t iKeep);
  // Text that does not lie in this string's own storage, with a NUL after its iLength bytes.
  void Set(const char* iText, size_t iLength);
  void MakeEmpty() noexcept;
  void Free() noexcept;

  // Up to 15 bytes in place, NUL-terminated, the last byte 15 less the length (so that 15 bytes
  // end on the NUL it then is); longer text on the heap: its pointer, its length, last byte 0xFF.
  alignas(8) unsigned char _Bytes[16];
};

#endif
