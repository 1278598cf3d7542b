// SPDX-License-Identifier: Apache-2.0
// A growing array of trivially copyable items kept by malloc and realloc: a large buffer grows by
// having its pages moved rather than copied, and the pages it had are not touched again.
#ifndef JORGrowBuffer_h
#define JORGrowBuffer_h

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class JORGrowBuffer {
  static_assert(std::is_trivially_copyable<T>::value, "items are moved as bytes");

 public:
  JORGrowBuffer() = default;
  JORGrowBuffer(JORGrowBuffer&& ioOther) noexcept { *this = std::move(ioOther); }
  JORGrowBuffer& operator=(JORGrowBuffer&& ioOther) noexcept {
    _Items = std::move(ioOther._Items);
    _Size = ioOther._Size;
    _Capacity = ioOther._Capacity;
    ioOther._Size = ioOther._Capacity = 0;
    return *this;
  }

  T* data() { return _Items.get(); }
  const T* data() const { return _Items.get(); }
  size_t size() const { return _Size; }
  size_t capacity() const { return _Capacity; }
  T& operator[](size_t iAt) { return _Items.get()[iAt]; }
  const T& operator[](size_t iAt) const { return _Items.get()[iAt]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + _Size; }

  void reserve(size_t iCapacity) {
    if (iCapacity <= _Capacity) return;
    if (iCapacity > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* grown = std::realloc(_Items.get(), iCapacity * sizeof(T));
    if (!grown) throw std::bad_alloc();
    (void)_Items.release();
    _Items.reset(static_cast<T*>(grown));
    _Capacity = iCapacity;
  }
  // iCount items more at the end, left as they are for the caller to write; the first of them.
  T* Append(size_t iCount) {
    if (_Capacity - _Size < iCount) reserve(std::max(_Capacity * 2, _Size + iCount));
    T* const at = data() + _Size;
    _Size += iCount;
    return at;
  }
  // iCount items more at the end, their bytes zero; the first of them.
  T* Extend(size_t iCount) {
    T* const at = Append(iCount);
    if (iCount != 0) std::memset(static_cast<void*>(at), 0, iCount * sizeof(T));
    return at;
  }
  void clear() { _Size = 0; }
  void push_back(const T& iItem) {
    if (_Size == _Capacity) reserve(std::max<size_t>(_Capacity * 2, 16));
    _Items.get()[_Size++] = iItem;
  }

 private:
  struct Free {
    void operator()(T* iItems) const { std::free(iItems); }
  };
  std::unique_ptr<T, Free> _Items;
  size_t _Size = 0;
  size_t _Capacity = 0;
};

#endif
