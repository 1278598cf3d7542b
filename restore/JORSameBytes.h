// SPDX-License-Identifier: Apache-2.0
// Labels read a word at a time: byte equality of two labels without a call for the short ones.
#ifndef JORSameBytes_h
#define JORSameBytes_h

#include <cstdint>
#include <cstring>
#include <string_view>

namespace JORBytes {

template <class Word>
Word WordAt(const char* iAt) {
  Word word;
  std::memcpy(&word, iAt, sizeof word);
  return word;
}

// Whether two texts hold the same bytes. Labels are mostly a few bytes long: up to 16 they are
// compared by a load from each end, the two overlapping when the text is shorter than two words.
inline bool Same(std::string_view iA, std::string_view iB) {
  const size_t size = iA.size();
  if (size != iB.size()) return false;
  const char* a = iA.data();
  const char* b = iB.data();
  if (size > 16) return std::memcmp(a, b, size) == 0;
  if (size >= 8)
    return WordAt<uint64_t>(a) == WordAt<uint64_t>(b) &&
           WordAt<uint64_t>(a + size - 8) == WordAt<uint64_t>(b + size - 8);
  if (size >= 4)
    return WordAt<uint32_t>(a) == WordAt<uint32_t>(b) &&
           WordAt<uint32_t>(a + size - 4) == WordAt<uint32_t>(b + size - 4);
  return size == 0 || (a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1]);
}

}  // namespace JORBytes

#endif
