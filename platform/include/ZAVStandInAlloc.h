// SPDX-License-Identifier: Apache-2.0
// Base of the objects that the stand-in platform makes for itself as implementations of a host
// class.
#ifndef ZAVStandInAlloc_h
#define ZAVStandInAlloc_h

#include <cstddef>
#include <new>

class ZAVMetaClass;

namespace ZAVStandIn {

// Gives Base the global allocator, so that the failure knob of ZAVBaseUnknown::operator new
// never hits an object of the platform's own: only the objects of the module and of tests. The
// object's meta-class is Base's; a class with a meta-class of its own overrides GetMetaObject.
template <class Base>
class StandIn : public Base {
 public:
  using Base::Base;

  ZAVMetaClass* GetMetaObject() const override { return Base::MetaObject(); }

  static void* operator new(std::size_t iSize) { return ::operator new(iSize); }
  static void operator delete(void* iAddress) noexcept { ::operator delete(iAddress); }
};

}  // namespace ZAVStandIn

#endif
