// The host's string class; its narrow form is UTF-8.
#ifndef ZAVUnicodeString_h
#define ZAVUnicodeString_h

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
  std::string _Text;
};

#endif
