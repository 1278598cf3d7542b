// SPDX-License-Identifier: Apache-2.0
// Fuzz target: session bytes loaded into the stand-in streamer and, when accepted, joined.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
  {
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    ZAVStandIn::StreamError error;
    const HRESULT loaded = streamer->Load(iData, iSize, &error);
    if (FAILED(loaded)) {
      // A rejection names a byte of the input.
      JORFuzz::Check(error.Offset < iSize || (iSize == 0 && error.Offset == 0),
                     "rejection offset outside the input", static_cast<long>(error.Offset));
      JORFuzz::Check(streamer->Items().empty(), "a rejected load changed the streamer");
    } else {
      ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
      JORFuzz::JoinInto(streamer);
    }
  }
  JORFuzz::CheckNothingAlive();
  return 0;
}
