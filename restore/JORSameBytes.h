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

// Whether iA and iB hold the same iSize bytes, loaded in the spans a short copy stores them in
// (a word from each end, overlapping): a text read just now is compared without waiting for
// its stores. For a label followed by its NUL, iSize counts the NUL.
inline bool SameSpan(const char* iA, const char* iB, size_t iSize) {
  if (iSize > 16) return std::memcmp(iA, iB, iSize) == 0;
  if (iSize >= 8)
    return WordAt<uint64_t>(iA) == WordAt<uint64_t>(iB) &&
           WordAt<uint64_t>(iA + iSize - 8) == WordAt<uint64_t>(iB + iSize - 8);
  if (iSize >= 4)
    return WordAt<uint32_t>(iA) == WordAt<uint32_t>(iB) &&
           WordAt<uint32_t>(iA + iSize - 4) == WordAt<uint32_t>(iB + iSize - 4);
  return iSize == 0 ||
         (iA[0] == iB[0] && iA[iSize / 2] == iB[iSize / 2] && iA[iSize - 1] == iB[iSize - 1]);
}

// Whether two texts hold the same bytes. Labels are mostly a few bytes long: up to 16 they are
// compared by a load from each end, the two overlapping when the text is shorter than two words.
inline bool Same(std::string_view iA, std::string_view iB) {
  return iA.size() == iB.size() && SameSpan(iA.data(), iB.data(), iA.size());
}

}  // namespace JORBytes

#endif
