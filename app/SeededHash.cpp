// SPDX-License-Identifier: Apache-2.0
// SipHash-1-3: one compression round a word, three finalization rounds, 64-bit result.
#include "SeededHash.h"

#include <chrono>
#include <random>

namespace CollabHost {

namespace {

constexpr uint64_t Rotate(uint64_t iValue, int iBits) {
  return (iValue << iBits) | (iValue >> (64 - iBits));
}

struct SipState {
  uint64_t V0, V1, V2, V3;

  void Round() {
    V0 += V1;
    V1 = Rotate(V1, 13) ^ V0;
    V0 = Rotate(V0, 32);
    V2 += V3;
    V3 = Rotate(V3, 16) ^ V2;
    V0 += V3;
    V3 = Rotate(V3, 21) ^ V0;
    V2 += V1;
    V1 = Rotate(V1, 17) ^ V2;
    V2 = Rotate(V2, 32);
  }
  void Absorb(uint64_t iWord) {
    V3 ^= iWord;
    Round();
    V0 ^= iWord;
  }
};

// Little-endian, whatever the machine's order, so that a key gives the same hashes everywhere.
uint64_t ReadWord(const unsigned char* iBytes, size_t iCount) {
  uint64_t word = 0;
  for (size_t i = 0; i < iCount; ++i) word |= uint64_t(iBytes[i]) << (8 * i);
  return word;
}

HashKey DrawKey() {
  HashKey key;
  try {
    std::random_device source;
    key.K0 = (uint64_t(source()) << 32) ^ source();
    key.K1 = (uint64_t(source()) << 32) ^ source();
  } catch (const std::exception&) {
    // No random source: the clock, which at least differs from run to run.
    const uint64_t now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    key.K0 = now * 0x9E3779B97F4A7C15ull;
    key.K1 = Rotate(now, 29) ^ 0xC2B2AE3D27D4EB4Full;
  }
  return key;
}

}  // namespace

const HashKey& ProcessHashKey() {
  static const HashKey kKey = DrawKey();
  return kKey;
}

uint64_t SipHash13(const HashKey& iKey, const void* iData, size_t iSize) {
  SipState state{iKey.K0 ^ 0x736F6D6570736575ull, iKey.K1 ^ 0x646F72616E646F6Dull,
                 iKey.K0 ^ 0x6C7967656E657261ull, iKey.K1 ^ 0x7465646279746573ull};
  const auto* bytes = static_cast<const unsigned char*>(iData);
  size_t left = iSize;
  for (; left >= 8; left -= 8, bytes += 8) state.Absorb(ReadWord(bytes, 8));
  state.Absorb(ReadWord(bytes, left) | (uint64_t(iSize & 0xFF) << 56));
  state.V2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) state.Round();
  return state.V0 ^ state.V1 ^ state.V2 ^ state.V3;
}

}  // namespace CollabHost
