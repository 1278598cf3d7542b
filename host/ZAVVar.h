// SPDX-License-Identifier: Apache-2.0
// The host's interface handles: each holds one interface pointer and a reference of its own.
#ifndef ZAVVar_h
#define ZAVVar_h

#include <type_traits>
#include <utility>

#include "ZAVBaseUnknown.h"
#include "ZAVMetaClass.h"

template <class T>
class ZAVVar {
 public:
  ZAVVar() noexcept : _Ptr(nullptr) {}
  // Wraps a borrowed pointer: takes a reference of the handle's own.
  explicit ZAVVar(T* iPtr) noexcept : _Ptr(iPtr) {
    if (_Ptr) _Ptr->AddRef();
  }
  ZAVVar(const ZAVVar& iOther) noexcept : ZAVVar(iOther._Ptr) {}
  ZAVVar(ZAVVar&& iOther) noexcept : _Ptr(iOther._Ptr) { iOther._Ptr = nullptr; }
  // From a handle of another interface: an up-cast wraps, anything else queries T and leaves the
  // handle empty when the object does not offer it.
  template <class U, class = std::enable_if_t<!std::is_same<T, U>::value>>
  explicit ZAVVar(const ZAVVar<U>& iOther) : _Ptr(nullptr) {
    if constexpr (std::is_base_of<T, U>::value) {
      _Ptr = iOther.Get();
      if (_Ptr) _Ptr->AddRef();
    } else {
      QueryFrom(iOther.Get());
    }
  }
  ~ZAVVar() {
    if (_Ptr) _Ptr->Release();
  }
  // The new reference is taken (by the by-value parameter) before the old one is released.
  ZAVVar& operator=(ZAVVar iOther) noexcept {
    std::swap(_Ptr, iOther._Ptr);
    return *this;
  }

  // Takes over a counted reference that the caller received.
  static ZAVVar Adopt(T* iPtr) noexcept {
    ZAVVar handle;
    handle._Ptr = iPtr;
    return handle;
  }
  // Queries T on any object; empty when the object is null or does not offer T.
  static ZAVVar Query(ZAVBaseUnknown* iObject) {
    ZAVVar handle;
    handle.QueryFrom(iObject);
    return handle;
  }
  // Gives the reference up to the caller.
  T* Detach() noexcept {
    T* ptr = _Ptr;
    _Ptr = nullptr;
    return ptr;
  }
  // Borrowed view; no reference is taken.
  T* Get() const noexcept { return _Ptr; }

  T* operator->() const {
    if (!_Ptr) ThrowErrorNullVar(InterfaceName());
    return _Ptr;
  }
  T& operator*() const { return *operator->(); }
  int operator!() const noexcept { return _Ptr == nullptr; }

 private:
  void QueryFrom(ZAVBaseUnknown* iObject) {
    if (!iObject) return;
    void* out = nullptr;
    if (SUCCEEDED(iObject->QueryInterface(T::ClassId(), &out)) && out) _Ptr = static_cast<T*>(out);
  }
  static const char* InterfaceName() {
    ZAVMetaClass* meta = T::MetaObject();
    return meta ? meta->GetClassName() : "";
  }

  T* _Ptr;
};

typedef ZAVVar<ZAVBaseUnknown> ZAVBaseUnknown_var;

#endif
