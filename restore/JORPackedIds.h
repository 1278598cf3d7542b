// SPDX-License-Identifier: Apache-2.0
// A growing array of 32-bit ids kept in three bytes each while every id is below 2^24, in four
// once one is not: the label ids of a list's entries, a quarter smaller for any list of fewer
// than 16 M distinct labels. Bytes are composed one by one, so the layout is the same on any
// byte order.
#ifndef JORPackedIds_h
#define JORPackedIds_h

#include <cstddef>
#include <cstdint>
#include <utility>

#include "restore/JORGrowBuffer.h"

class JORPackedIds {
 public:
  static constexpr uint32_t kNarrowEnd = uint32_t(1) << 24;

  size_t size() const { return _Size; }
  // The bytes an id takes now: 3, or 4 once an id reached kNarrowEnd.
  unsigned Width() const { return _Width; }
  uint32_t operator[](size_t iAt) const {
    const uint8_t* at = _Bytes.data() + iAt * _Width;
    uint32_t id = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
    if (_Width == 4) id |= uint32_t(at[3]) << 24;
    return id;
  }
  void Set(size_t iAt, uint32_t iId) {
    if (iId >= kNarrowEnd && _Width == 3) Widen();
    Put(_Bytes.data() + iAt * _Width, iId);
  }
  void push_back(uint32_t iId) {
    if (iId >= kNarrowEnd && _Width == 3) Widen();
    Put(_Bytes.Append(_Width), iId);
    ++_Size;
  }
  void reserve(size_t iCount) { _Bytes.reserve(iCount * _Width); }
  void clear() {
    _Bytes.clear();
    _Size = 0;
    _Width = 3;
  }

 private:
  void Put(uint8_t* oAt, uint32_t iId) const {
    oAt[0] = uint8_t(iId);
    oAt[1] = uint8_t(iId >> 8);
    oAt[2] = uint8_t(iId >> 16);
    if (_Width == 4) oAt[3] = uint8_t(iId >> 24);
  }
  // Every id to four bytes, once: the array is made again at its new width.
  void Widen() {
    JORPackedIds wide;
    wide._Width = 4;
    wide.reserve(_Size + 1);
    for (size_t k = 0; k < _Size; ++k) wide.push_back((*this)[k]);
    *this = std::move(wide);
  }

  JORGrowBuffer<uint8_t> _Bytes;
  size_t _Size = 0;
  unsigned _Width = 3;
};

#endif
