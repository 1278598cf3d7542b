// SPDX-License-Identifier: Apache-2.0
// The host's PLM identifier: a fixed-size value.
#ifndef ZAVPLMID_h
#define ZAVPLMID_h

#include "ZAVBaseTypes.h"

class ExportedByZAVPlatform ZAVPLMID {
 public:
  enum { ByteCount = 16 };
  // The null identifier: all bytes zero.
  ZAVPLMID();
  explicit ZAVPLMID(const uint8_t (&iBytes)[ByteCount]);

  const uint8_t* GetBytes() const;
  int IsNull() const;
  int operator==(const ZAVPLMID& iOther) const;
  int operator!=(const ZAVPLMID& iOther) const;

 private:
  uint8_t _Bytes[ByteCount];
};

#endif
