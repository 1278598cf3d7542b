// SPDX-License-Identifier: Apache-2.0
// Meta-classes, the dictionary of late-type extensions and the creation of their instances.
#ifndef ZAVMetaClass_h
#define ZAVMetaClass_h

#include <string>

#include "ZAVBaseTypes.h"

class IUnknown;
class ZAVBaseUnknown;

class ExportedByZAVPlatform ZAVMetaClass {
 public:
  ZAVMetaClass(const char* iClassName, ENUMTypeOfClass iTypeOfClass, ZAVMetaClass* iBase,
               const char* iLateType, const char* iFrameworkName, int iInstanceSize,
               const IID* iIID);
  ZAVMetaClass(const ZAVMetaClass&) = delete;
  ZAVMetaClass& operator=(const ZAVMetaClass&) = delete;
  ~ZAVMetaClass();

  const char* GetClassName() const;
  ENUMTypeOfClass GetTypeOfClass() const;
  ZAVMetaClass* GetBaseMetaClass() const;
  // Empty for a class that extends no late type.
  const char* GetLateType() const;
  const char* GetFrameworkName() const;
  int GetInstanceSize() const;
  // Null for a class that is not an interface.
  const IID* GetIID() const;
  // Non-zero when this class is iClassName or derives from it.
  int IsAKindOf(const char* iClassName) const;

 private:
  std::string _ClassName;
  ENUMTypeOfClass _TypeOfClass;
  ZAVMetaClass* _Base;
  std::string _LateType;
  std::string _FrameworkName;
  int _InstanceSize;
  bool _HasIID;
  IID _IID;
};

// Describes a class to the object model. Answers the meta-class already known under that
// class name, or a new one; the object model owns it.
ExportedByZAVPlatform ZAVMetaClass* fct_RetrieveMetaObject(
    const char* iClassName, ENUMTypeOfClass iTypeOfClass, ZAVMetaClass* iBaseMetaClass,
    const char* iLateType, const char* iFrameworkName, int iInstanceSize);

// Exported creator of a late-type extension: called with the extended object and an outer
// object; answers a counted reference to the requested interface, or null.
typedef IUnknown* (*ZAVCreateBOAFunction)(ZAVBaseUnknown* iExtended, ZAVBaseUnknown* iOuter);
// Instance factory that a creator hands to ToCreateBOA; answers a new instance or null.
typedef ZAVBaseUnknown* (*ZAVInstanceFactory)();

// Enters a class into the dictionary when constructed; has no destruction work.
class ExportedByZAVPlatform ZAVFillDictionary {
 public:
  ZAVFillDictionary(ZAVMetaClass* iClass, ZAVMetaClass* iInterface, ZAVCreateBOAFunction iCreator,
                    void* iReserved, int iFlag);
};

// Builds an instance with iFactory and answers it as iIID (a counted reference), or null.
ExportedByZAVPlatform IUnknown* ToCreateBOA(ZAVBaseUnknown* iExtended, ZAVBaseUnknown* iOuter,
                                            ZAVMetaClass* iClass, const IID& iIID,
                                            ZAVInstanceFactory iFactory);

#endif
