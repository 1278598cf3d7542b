// Items put in the order of their home slot in a table of 2^k slots, by a stable counting sort of
// 11 bits a round: a table filled in that order writes its pages one after the other, where
// filling it in the items' own order would write them at random. Each item holds a 32-bit tag in
// its high half (its home is the tag's low k bits) and a payload in its low half; items of one
// home keep the order they had.
#ifndef JORHomeOrder_h
#define JORHomeOrder_h

#include <cstdint>
#include <vector>

// Sorts ioItems by (tag & iMask) for iMask = 2^k - 1, k at most 32; linear in the items for each
// 11 bits of the mask.
inline void JORSortByHome(std::vector<uint64_t>& ioItems, uint64_t iMask) {
  constexpr unsigned kBits = 11;
  constexpr uint64_t kDigits = uint64_t(1) << kBits;
  std::vector<uint64_t> sorted(ioItems.size());
  for (unsigned shift = 0; (iMask >> shift) != 0; shift += kBits) {
    const auto digit = [&](uint64_t iItem) {
      return size_t((((iItem >> 32) & iMask) >> shift) & (kDigits - 1));
    };
    std::vector<size_t> starts(kDigits + 1, 0);
    for (uint64_t item : ioItems) ++starts[digit(item) + 1];
    for (size_t d = 1; d <= kDigits; ++d) starts[d] += starts[d - 1];
    for (uint64_t item : ioItems) sorted[starts[digit(item)]++] = item;
    ioItems.swap(sorted);
  }
}

#endif
