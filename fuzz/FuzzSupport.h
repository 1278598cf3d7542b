// SPDX-License-Identifier: Apache-2.0
// The fuzz targets' own helpers, beside the support library (tests/support): the checks that abort
// on a finding, a join checked with them, and the lenient item-sequence coding that the item
// target decodes and the corpus maker encodes.
#ifndef JORFuzzSupport_h
#define JORFuzzSupport_h

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "ZAVStandIn.h"
#include "ZAVStandInStreamer.h"

namespace JORFuzz {

// A finding: say what broke and abort, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* iWhat, long iValue = 0) {
  std::fprintf(stderr, "finding: %s (%ld)\n", iWhat, iValue);
  std::abort();
}

inline void Check(bool iHolds, const char* iWhat, long iValue = 0) {
  if (!iHolds) Fail(iWhat, iValue);
}

// No host object may outlive an input.
inline void CheckNothingAlive() {
  const long alive = ZAVStandIn::LiveObjectCount();
  Check(alive == 0, "host objects alive after the input", alive);
}

// Restores the stream into a new window of the running desktop, then drains deferred
// completions (JORSupport::JoinOnDesktop); a join that fails or leaves replays pending is a
// finding.
inline void JoinInto(const ZAVStandIn::Streamer_var& iStreamer) {
  const JORSupport::Joined joined = JORSupport::JoinOnDesktop(iStreamer);
  Check(joined.Extension, "no from-stream extension");
  Check(joined.Answer == S_OK, "UnstreamDataStructure did not answer S_OK", joined.Answer);
  Check(joined.PendingReplays == 0, "replays pending after the pump", joined.PendingReplays);
}

// ---- Item sequences ----
//
// Every byte string decodes: each step takes an operation byte and as many bytes as it needs,
// zero-filled past the end, so that every cut of the input still means something.

enum ItemOp : uint8_t {
  kOpInt = 0,       // 4 bytes, little-endian
  kOpSmallInt = 1,  // 1 byte, signed
  kOpText = 2,      // 2-byte length, then that many bytes (up to a NUL)
  kOpLabel = 3,     // 1 byte: one of kLabels
  kOpLog = 4,       // 1 byte: the log of a small tree of kLabels
  kOpEdgeInt = 5,   // 1 byte: one of kEdgeInts
  kOpAnnounce = 6,  // 2 bytes: which length query, and one of kAnnouncedLengths
  kOpAnswer = 7,    // 2 bytes: which call of which read, and the answer it gives
  kOpCount = 8
};

inline const std::vector<std::string>& Labels() {
  static const std::vector<std::string> labels = {"R1", "A", "B", "C", "D", "E", "R2", ""};
  return labels;
}

inline const std::vector<int32_t>& EdgeInts() {
  static const std::vector<int32_t> ints = {-1, 0, 1, 2, 3, INT32_MAX, INT32_MIN, -2};
  return ints;
}

// Lengths that a streamer may announce for a text it holds: none above the text's own, since a
// real streamer announces what it has, and the reader allocates what is announced.
inline const std::vector<int32_t>& AnnouncedLengths() {
  static const std::vector<int32_t> lengths = {0, -1, 1, 2, INT32_MIN, -2, 3, 0};
  return lengths;
}

// What a decoded input asks of the world, besides its items.
struct Decoded {
  bool Deferred = false;        // completions come from the event queue
  bool Takeover = false;        // UnstreamLog takes the buffer over
  bool FailingBaseEnd = false;  // the base EndOperation answers E_FAIL
  JORSupport::Items Items;
  struct Announce {
    int Nth;
    int32_t Length;
  };
  struct Answer {
    ZAVStandIn::Streamer::Op Operation;
    int Nth;
    HRESULT Result;
  };
  std::vector<Announce> Announces;
  std::vector<Answer> Answers;
};

// The log of a little tree named by one byte: a root and up to three children, labels taken
// from kLabels, so that logs and labels of one input meet often.
std::string SmallTreeLog(uint8_t iShape);

Decoded DecodeItems(const uint8_t* iData, size_t iSize);
// An input that decodes to exactly these items, with the given world flags.
std::vector<uint8_t> EncodeItems(const JORSupport::Items& iItems, bool iDeferred);

}  // namespace JORFuzz

#endif
