// SPDX-License-Identifier: Apache-2.0
// Hashes for the maps keyed by what a session's sender chooses (labels, and ids made from them):
// SipHash-1-3 keyed per process, so that no set of inputs can be built offline to share buckets
// and make a lookup linear.
#ifndef CollabHostSeededHash_h
#define CollabHostSeededHash_h

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace CollabHost {

struct HashKey {
  uint64_t K0 = 0;
  uint64_t K1 = 0;
};

// The process's key, drawn from the system's random source at first use.
const HashKey& ProcessHashKey();

uint64_t SipHash13(const HashKey& iKey, const void* iData, size_t iSize);

// For unordered containers: bytes and integers hashed with one key, the process's by default.
class SeededHash {
 public:
  SeededHash() : _Key(ProcessHashKey()) {}
  explicit SeededHash(const HashKey& iKey) : _Key(iKey) {}

  size_t operator()(std::string_view iBytes) const {
    return size_t(SipHash13(_Key, iBytes.data(), iBytes.size()));
  }
  size_t operator()(uint64_t iValue) const {
    return size_t(SipHash13(_Key, &iValue, sizeof iValue));
  }

 private:
  HashKey _Key;
};

}  // namespace CollabHost

#endif
