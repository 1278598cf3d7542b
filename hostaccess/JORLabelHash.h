// SPDX-License-Identifier: Apache-2.0
// A seeded hash of label bytes. Labels come from the sender, so every table keyed by them hashes
// with a key drawn once per process: inputs made to collide offline do not collide here.
#ifndef JORLabelHash_h
#define JORLabelHash_h

#include <cstdint>
#include <cstring>
#include <string_view>

namespace JORLabelHash {

struct Key {
  uint64_t Seed;
  uint64_t Mix[2];
};

// The process's key: from std::random_device, taken once.
const Key& ProcessKey();

namespace Detail {

inline uint64_t Word64(const char* iAt) {
  uint64_t word;
  std::memcpy(&word, iAt, sizeof word);
  return word;
}

inline uint64_t Word32(const char* iAt) {
  uint32_t word;
  std::memcpy(&word, iAt, sizeof word);
  return word;
}

// The 128-bit product of two words, folded to 64 bits.
inline uint64_t Fold(uint64_t iA, uint64_t iB) {
  __extension__ typedef unsigned __int128 Wide;
  const Wide product = Wide(iA) * Wide(iB);
  return uint64_t(product) ^ uint64_t(product >> 64);
}

}  // namespace Detail

// 16 bytes a step through a folded multiply of key-mixed words; the length is mixed in, so that
// every byte of every length counts.
inline uint64_t Hash(std::string_view iBytes, const Key& iKey) {
  const char* at = iBytes.data();
  size_t left = iBytes.size();
  uint64_t state = iKey.Seed ^ Detail::Fold(uint64_t(left) ^ iKey.Mix[0], iKey.Mix[1]);
  for (; left > 16; at += 16, left -= 16)
    state = Detail::Fold(Detail::Word64(at) ^ iKey.Mix[0] ^ state,
                         Detail::Word64(at + 8) ^ iKey.Mix[1]);
  uint64_t low = 0, high = 0;
  if (left >= 8) {
    low = Detail::Word64(at);
    high = Detail::Word64(at + left - 8);
  } else if (left >= 4) {
    low = Detail::Word32(at);
    high = Detail::Word32(at + left - 4);
  } else if (left > 0) {
    low = (uint64_t(uint8_t(at[0])) << 16) | (uint64_t(uint8_t(at[left / 2])) << 8) |
          uint64_t(uint8_t(at[left - 1]));
  }
  state = Detail::Fold(low ^ iKey.Mix[0] ^ state, high ^ iKey.Mix[1]);
  return Detail::Fold(state ^ iKey.Seed, uint64_t(iBytes.size()) ^ iKey.Mix[0]);
}

inline uint64_t Hash(std::string_view iBytes) {
  return Hash(iBytes, ProcessKey());
}

}  // namespace JORLabelHash

#endif
