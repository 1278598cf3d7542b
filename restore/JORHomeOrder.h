// SPDX-License-Identifier: Apache-2.0
// Homes in an open-addressing table of any size, and items put in the order of their home slot by
// a stable counting sort of 11 bits a round: a table filled in that order writes its pages one
// after the other, where filling it in the items' own order would write them at random. Each item
// holds a 32-bit tag in its high half and a payload in its low half; items of one home keep the
// order they had.
#ifndef JORHomeOrder_h
#define JORHomeOrder_h

#include <cstddef>
#include <cstdint>
#include <vector>

// The home of a tag in a table of iSize slots, at most 2^32: the tag scaled to the table, so that
// homes rise with tags and a table need not be a power of two.
inline size_t JORHomeOf(uint32_t iTag, uint64_t iSize) {
  return size_t((uint64_t(iTag) * iSize) >> 32);
}

// Sorts ioItems by JORHomeOf(tag, iSize); linear in the items for each 11 bits of iSize - 1.
inline void JORSortByHome(std::vector<uint64_t>& ioItems, uint64_t iSize) {
  constexpr unsigned kBits = 11;
  constexpr uint64_t kDigits = uint64_t(1) << kBits;
  std::vector<uint64_t> sorted(ioItems.size());
  const uint64_t highest = iSize > 0 ? iSize - 1 : 0;
  for (unsigned shift = 0; (highest >> shift) != 0; shift += kBits) {
    const auto digit = [&](uint64_t iItem) {
      return size_t((JORHomeOf(uint32_t(iItem >> 32), iSize) >> shift) & (kDigits - 1));
    };
    std::vector<size_t> starts(kDigits + 1, 0);
    for (uint64_t item : ioItems) ++starts[digit(item) + 1];
    for (size_t d = 1; d <= kDigits; ++d) starts[d] += starts[d - 1];
    for (uint64_t item : ioItems) sorted[starts[digit(item)]++] = item;
    ioItems.swap(sorted);
  }
}

#endif
