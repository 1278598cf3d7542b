// SPDX-License-Identifier: Apache-2.0
// The process's hash key.
#include "hostaccess/JORLabelHash.h"

#include <chrono>
#include <random>

namespace JORLabelHash {

namespace {

uint64_t Scramble(uint64_t iValue) {
  iValue ^= iValue >> 30;
  iValue *= 0xBF58476D1CE4E5B9ull;
  iValue ^= iValue >> 27;
  iValue *= 0x94D049BB133111EBull;
  return iValue ^ (iValue >> 31);
}

Key MakeKey() {
  uint64_t words[3] = {};
  try {
    std::random_device device;
    for (uint64_t& word : words) word = (uint64_t(device()) << 32) ^ device();
  } catch (...) {
    // No entropy source: the clock and an address of this run still differ between runs.
  }
  const uint64_t local = uint64_t(reinterpret_cast<uintptr_t>(&words)) ^
                         uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  Key key;
  key.Seed = Scramble(words[0] ^ local);
  // Odd multipliers, so that no folded multiply can lose every bit of its word.
  key.Mix[0] = Scramble(words[1] + 0x9E3779B97F4A7C15ull) | 1;
  key.Mix[1] = Scramble(words[2] + 0xD1B54A32D192ED03ull) | 1;
  return key;
}

}  // namespace

const Key& ProcessKey() {
  static const Key key = MakeKey();
  return key;
}

}  // namespace JORLabelHash
