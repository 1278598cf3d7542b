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

}  // namespace ZAVStandIn

#endif
