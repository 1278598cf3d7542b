// SPDX-License-Identifier: Apache-2.0
// Platform-internal helpers of the object model shared by the platform's sources.
#ifndef ZAVStandInInternal_h
#define ZAVStandInInternal_h

#include <cstddef>
#include <cstring>

#include "ZAVMetaClass.h"

namespace ZAVStandIn {

// Copies up to 16 bytes in a few moves of fixed sizes, without a call: for the short texts a tree
// and a session are mostly made of.
inline void CopyShort(void* oTo, const void* iFrom, size_t iLength) {
  unsigned char* to = static_cast<unsigned char*>(oTo);
  const unsigned char* from = static_cast<const unsigned char*>(iFrom);
  if (iLength >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + iLength - 8, from + iLength - 8, 8);
  } else if (iLength >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + iLength - 4, from + iLength - 4, 4);
  } else if (iLength != 0) {
    to[0] = from[0];
    to[iLength / 2] = from[iLength / 2];
    to[iLength - 1] = from[iLength - 1];
  }
}

// fct_RetrieveMetaObject for a class that may be an interface: iIID (copied) is stored in a new
// meta-class. The platform owns the answer and frees it at exit.
ZAVMetaClass* RetrieveMetaObject(const char* iClassName, ENUMTypeOfClass iTypeOfClass,
                                 ZAVMetaClass* iBase, const char* iLateType,
                                 const char* iFrameworkName, int iInstanceSize, const IID* iIID);

// The meta-class of the C++ class Class, made on the first call and kept: named iName, a kind of
// Base, of the platform's framework. An interface gives its identifier, a class of the
// platform's own its instance size.
template <class Class, class Base>
ZAVMetaClass* MetaClassOf(const char* iName, const IID* iIID = nullptr, int iInstanceSize = 0) {
  static ZAVMetaClass* const meta =
      RetrieveMetaObject(iName, iIID ? ZAVTypeOfClass_Interface : ZAVTypeOfClass_Implementation,
                         Base::MetaObject(), "", "ZAVPlatform", iInstanceSize, iIID);
  return meta;
}

}  // namespace ZAVStandIn

#endif
