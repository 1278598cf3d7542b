// SPDX-License-Identifier: Apache-2.0
// The host's narrow string class. A default-constructed string is null until text is assigned.
#ifndef ZAVString_h
#define ZAVString_h

#include <string>

#include "ZAVBaseTypes.h"

class ExportedByZAVPlatform ZAVString {
 public:
  ZAVString();
  ZAVString(const char* iText);
  ZAVString(const ZAVString& iOther);
  ZAVString(ZAVString&& iOther) noexcept;
  ~ZAVString();

  ZAVString& operator=(const ZAVString& iOther);
  ZAVString& operator=(ZAVString&& iOther) noexcept;
  // Null text makes the string null.
  ZAVString& operator=(const char* iText);

  int operator==(const char* iText) const;
  int operator!=(const char* iText) const;
  int IsNull() const;
  // Narrow text; "" for a null string.
  const char* CastToCharPtr() const;
  int GetLengthInByte() const;

 private:
  std::string _Text;
  bool _Null;
};

#endif
