// Platform-internal helpers of the object model shared by the platform's sources.
#ifndef ZAVStandInInternal_h
#define ZAVStandInInternal_h

#include "ZAVMetaClass.h"

namespace ZAVStandIn {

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
