// SPDX-License-Identifier: Apache-2.0
// Asks for the cache line at an address ahead of its use; a hint only, nothing elsewhere.
#ifndef JORPrefetch_h
#define JORPrefetch_h

inline void JORPrefetch(const void* iAddress) {
#if defined(__GNUC__)
  __builtin_prefetch(iAddress);
#else
  (void)iAddress;
#endif
}

#endif
