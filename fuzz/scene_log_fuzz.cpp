// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the scene-query log parser on its own and behind UnstreamLog.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "JORUniSceneQueryServices.h"
#include "JORWorldSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInWorld.h"
#include "hostaccess/JORByteBuffer.h"

// Feeds the input to the log parser directly, where an accepted log must have one root and survive
// being formatted and parsed again. The same bytes then go through UnstreamLog on a desktop with
// an empty window. The parser's verdict on the text before the first NUL predicts both the
// service's answer and the tree that the window shows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
  const char* log = reinterpret_cast<const char*>(iData);
  ZAVStandIn::Scene parsed;
  std::string error;
  if (ZAVStandIn::ParseSceneLog(log, iSize, parsed, &error)) {
    JORFuzz::Check(parsed.RootCount() == 1, "a log gave other than one root", parsed.RootCount());
    // The formatter gives back a log that parses to the same tree.
    const std::string again = ZAVStandIn::FormatSceneLog(parsed, 0);
    ZAVStandIn::Scene reparsed;
    JORFuzz::Check(ZAVStandIn::ParseSceneLog(again.data(), again.size(), reparsed, nullptr),
                   "a formatted log does not parse");
    JORFuzz::Check(reparsed == parsed, "a formatted log parses to another tree");
  }

  {
    // The service reads up to the first NUL within the length it is given.
    const void* nul = std::memchr(log, 0, iSize);
    ZAVStandIn::Scene expected;
    // A log without a NUL inside the given length counts as invalid, even if the parser accepted
    // the whole input above.
    const bool valid = nul && ZAVStandIn::ParseSceneLog(log, static_cast<const char*>(nul) - log,
                                                        expected, nullptr);

    ZAVStandIn::Desktop desktop;
    ZAVFrmWindow* window = ZAVStandIn::OpenScene(ZAVStandIn::Scene());
    ZAVVar<JORUniSceneQueryServices> service = JORSupport::SceneQueryService();
    // Sized exactly to the input, with no terminator added, so a read beyond the given length
    // leaves the allocation.
    JORByteBuffer buffer = JORAllocateBytes(iSize);
    if (iSize) std::memcpy(buffer.get(), iData, iSize);
    char* text = buffer.get();
    const HRESULT answer =
        service->UnstreamLog(nullptr, text, static_cast<uint32_t>(iSize), nullptr, nullptr);
    JORFuzz::Check(text == buffer.get(), "UnstreamLog moved the buffer");
    JORFuzz::Check(SUCCEEDED(answer) == valid, "UnstreamLog disagrees with the parser", answer);
    // Runs what is still queued before the window is read.
    ZAVStandIn::Pump();
    const ZAVStandIn::Scene shown = ZAVStandIn::SceneOfWindow(window);
    // A refused log must leave the window as empty as it was opened, not partly filled.
    JORFuzz::Check(valid ? shown == expected : shown.Nodes.empty(),
                   "the replayed tree is not the log's tree");
  }
  JORFuzz::CheckNothingAlive();
  return 0;
}
