// Allocation mixin for the objects that the stand-in platform allocates for itself.
#ifndef ZAVStandInAlloc_h
#define ZAVStandInAlloc_h

#include <cstddef>
#include <new>

namespace ZAVStandIn {

// Gives Base the global allocator, so that the failure knob of ZAVBaseUnknown::operator new
// never hits an object of the platform's own: only the objects of the module and of tests.
template <class Base>
class StandIn : public Base {
 public:
  using Base::Base;

  static void* operator new(std::size_t iSize) { return ::operator new(iSize); }
  static void operator delete(void* iAddress) noexcept { ::operator delete(iAddress); }
};

}  // namespace ZAVStandIn

#endif
