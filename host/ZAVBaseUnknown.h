// SPDX-License-Identifier: Apache-2.0
// The host's root class: reference counting, interface queries, meta-class queries and the
// allocator every object that the host sees comes from.
#ifndef ZAVBaseUnknown_h
#define ZAVBaseUnknown_h

#include "ZAVBaseTypes.h"

class ZAVMetaClass;

class ExportedByZAVPlatform IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iIID, void** oPPV) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class ExportedByZAVPlatform IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(unsigned int* oCount) = 0;
  virtual HRESULT GetTypeInfo(unsigned int iIndex, LCID iLocale, ITypeInfo** oInfo) = 0;
  virtual HRESULT GetIDsOfNames(const IID& iIID, LPOLESTR* iNames, unsigned int iCount,
                                LCID iLocale, DISPID* oIds) = 0;
  virtual HRESULT Invoke(DISPID iId, const IID& iIID, LCID iLocale, WORD iFlags,
                         DISPPARAMS* ioParams, VARIANT* oResult, EXCEPINFO* oException,
                         unsigned int* oArgError) = 0;

 protected:
  ~IDispatch() = default;
};

extern ExportedByZAVPlatform const IID CLSID_ZAVBaseUnknown;

class ExportedByZAVPlatform ZAVBaseUnknown : public IDispatch {
 public:
  ZAVBaseUnknown();
  ZAVBaseUnknown(const ZAVBaseUnknown&) = delete;
  ZAVBaseUnknown& operator=(const ZAVBaseUnknown&) = delete;

  // Slots 1-3: answers a counted reference in *oPPV, or null and E_NOINTERFACE.
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override;
  ULONG AddRef() override;
  // The last Release deletes the object through its virtual destructor.
  ULONG Release() override;
  // Slots 4-7: the dispatch operations; the root class answers E_NOTIMPL.
  HRESULT GetTypeInfoCount(unsigned int* oCount) override;
  HRESULT GetTypeInfo(unsigned int iIndex, LCID iLocale, ITypeInfo** oInfo) override;
  HRESULT GetIDsOfNames(const IID& iIID, LPOLESTR* iNames, unsigned int iCount, LCID iLocale,
                        DISPID* oIds) override;
  HRESULT Invoke(DISPID iId, const IID& iIID, LCID iLocale, WORD iFlags, DISPPARAMS* ioParams,
                 VARIANT* oResult, EXCEPINFO* oException, unsigned int* oArgError) override;
  // Slot 8: query by interface name; answers a counted reference or null.
  virtual ZAVBaseUnknown* QueryInterface(const char* iInterfaceName);
  // Slot 9.
  virtual ~ZAVBaseUnknown();
  // Slots 10-17.
  virtual ZAVMetaClass* GetMetaObject() const;
  virtual const char* IsA() const;
  virtual int IsAKindOf(const char* iClassName) const;
  // The object that implements this interface (not a counted reference); this when none was set.
  virtual ZAVBaseUnknown* GetImpl(int iFlag = 0) const;
  virtual void SetImpl(ZAVBaseUnknown* iImpl);
  virtual int IsNull() const;
  virtual int IsEqual(const ZAVBaseUnknown* iOther) const;
  virtual HRESULT ChangeComponentState(ComponentState iFromState, ComponentState iToState,
                                       const ZAVSysChangeComponentStateContext* iContext);

  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return CLSID_ZAVBaseUnknown; }

  // May answer null; a new-expression then yields null and constructs nothing.
  static void* operator new(size_t iSize) noexcept;
  static void operator delete(void* iAddress) noexcept;

 private:
  ULONG _RefCount;
  ZAVBaseUnknown* _Impl;
};

// Raises the host's error for the use of an empty handle; never returns.
[[noreturn]] ExportedByZAVPlatform void ThrowErrorNullVar(const char* iInterfaceName);

#endif
