// SPDX-License-Identifier: Apache-2.0
// The exact-paths trailer that may follow the end marker of the expansion section: its marker,
// its versions and the largest ordinal it may hold, shared by the capture that writes it and the
// restore that reads it. docs/stream-format.md gives its layout.
#ifndef JORExactTrailer_h
#define JORExactTrailer_h

#include <cstdint>

namespace JORExactTrailer {

// The first item after the end marker: negative and not -1, so no record count can be it.
constexpr int32_t kMarker = int32_t(0xFEDCBA98);
// The version written: a root's place counts only the roots that brought a log. Version 1
// counted every root of the sharing window; the reader takes both, alike.
constexpr int32_t kVersion = 2;
constexpr int32_t kFirstVersion = 1;
// No host lists this many siblings of one label; an ordinal above it is not a host's.
constexpr int32_t kMaxOrdinal = int32_t(1) << 24;

}  // namespace JORExactTrailer

#endif
