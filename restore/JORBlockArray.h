// SPDX-License-Identifier: Apache-2.0
// A growing array in blocks that never move: no copy as it grows, and a reference to an item stays
// valid while the array lives. T is default-constructible.
#ifndef JORBlockArray_h
#define JORBlockArray_h

#include <cstdint>
#include <memory>
#include <vector>

template <class T, unsigned Shift = 12>
class JORBlockArray {
 public:
  static constexpr uint32_t kBlock = uint32_t(1) << Shift;

  T& operator[](uint32_t iAt) { return _Blocks[iAt >> Shift][iAt & (kBlock - 1)]; }
  const T& operator[](uint32_t iAt) const { return _Blocks[iAt >> Shift][iAt & (kBlock - 1)]; }
  uint32_t size() const { return _Size; }
  bool empty() const { return _Size == 0; }
  // A new last item, value-initialised; the caller sets its fields in place.
  T& emplace_back() {
    if ((_Size >> Shift) == _Blocks.size()) _Blocks.push_back(std::make_unique<T[]>(kBlock));
    T& item = (*this)[_Size++];
    item = T();
    return item;
  }
  // Blocks for iCount items in all, so that emplace_back up to there allocates nothing.
  void reserve(uint32_t iCount) {
    while (size_t(_Blocks.size()) << Shift < size_t(iCount))
      _Blocks.push_back(std::make_unique<T[]>(kBlock));
  }
  void clear() {
    _Blocks.clear();
    _Size = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> _Blocks;
  uint32_t _Size = 0;
};

#endif
