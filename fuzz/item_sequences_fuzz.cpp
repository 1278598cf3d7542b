// SPDX-License-Identifier: Apache-2.0
// Fuzz target: bytes decoded leniently into ints and texts, with streamer faults, and joined, so
// that the restore meets every layout, truncation and count.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzSupport.h"
#include "JORStreamItems.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"

// Turns the input into items and a set of faults, writes the items to a streamer, arms the faults
// on its reads and joins the result on a fresh desktop. The input's flags choose when completions
// arrive, whether the buffer is taken over and whether the base end fails. Whatever the mix, the
// join must succeed, and no host object may be left once the inner block has closed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
  const JORFuzz::Decoded decoded = JORFuzz::DecodeItems(iData, iSize);
  {
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    const HRESULT written = JORSupport::WriteItems(*streamer, decoded.Items);
    JORFuzz::Check(written == S_OK, "the streamer refused an item", written);
    streamer->Rewind();
    for (const JORFuzz::Decoded::Announce& announce : decoded.Announces)
      streamer->AnnounceNthLength(announce.Nth, announce.Length);
    for (const JORFuzz::Decoded::Answer& answer : decoded.Answers)
      streamer->SetNthAnswer(answer.Operation, answer.Nth, answer.Result);

    ZAVStandIn::Desktop desktop(decoded.Deferred ? ZAVStandIn::CompletionMode::Deferred
                                                 : ZAVStandIn::CompletionMode::Synchronous);
    // Declared outside the if, so that the setting lasts through the join; being younger than the
    // desktop, it is undone before the desktop goes.
    std::optional<ZAVStandIn::ScopedBufferTakeover> takeover;
    if (decoded.Takeover) takeover.emplace();
    std::optional<ZAVStandIn::ScopedBaseEndOperationAnswer> baseEnd;
    if (decoded.FailingBaseEnd) baseEnd.emplace(E_FAIL);
    JORFuzz::JoinInto(streamer);
  }
  JORFuzz::CheckNothingAlive();
  return 0;
}
