// SPDX-License-Identifier: Apache-2.0
// Byte buffers of the global operator new, owned until they go back through operator delete.
#ifndef JORByteBuffer_h
#define JORByteBuffer_h

#include <cstddef>
#include <memory>
#include <new>

struct JORGlobalDelete {
  void operator()(char* iBytes) const noexcept { ::operator delete(iBytes); }
};

// Takes over a buffer from the global operator new (a null one included).
typedef std::unique_ptr<char, JORGlobalDelete> JORByteBuffer;

// Exactly iSize bytes; the allocator's exception passes on.
inline JORByteBuffer JORAllocateBytes(size_t iSize) {
  return JORByteBuffer(static_cast<char*>(::operator new(iSize)));
}

#endif
