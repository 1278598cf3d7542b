// SPDX-License-Identifier: Apache-2.0
// Fuzz target: PLM identifier unmarshalling, directly and through UnstreamPLMID.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "ZAVQODNavPLMServices.h"
#include "ZAVStandInPLM.h"
#include "ZAVStandInStreamer.h"
#include "services/JORUniversalCollabServices.h"

namespace {

// Reads the input as identifier text twice, once by the unmarshalling itself and once through a
// streamer and UnstreamPLMID, and demands the same answer and the same identifier from both. An
// accepted identifier is then written out again and must give the text that was read. Lower is
// applied to the input before these comparisons, since the marshalled form is expected in lower
// case whatever the case of the input.
std::string Lower(std::string iText) {
  for (char& c : iText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return iText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
  // A stream text ends at its first NUL.
  const char* bytes = reinterpret_cast<const char*>(iData);
  const void* nul = std::memchr(bytes, 0, iSize);
  const std::string text(bytes, nul ? static_cast<const char*>(nul) - bytes : iSize);
  {
    // Both reads start from this same known value, so that a failed read which still writes to its
    // output shows up as a difference.
    const ZAVPLMID untouched = ZAVStandIn::MakePLMID(0xA5);
    ZAVPLMID direct = untouched;
    const HRESULT directAnswer =
        ZAVQODNavPLMServices::PLMIDUnmarshalling(ZAVString(text.c_str()), direct);
    if (SUCCEEDED(directAnswer))
      JORFuzz::Check(ZAVStandIn::PLMIDText(direct) == Lower(text),
                     "an identifier does not marshal back to its text");
    else
      JORFuzz::Check(direct == untouched, "a failed unmarshalling changed the identifier");

    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    JORFuzz::Check(streamer->WriteString(text.c_str()) == S_OK, "the streamer refused the text");
    streamer->Rewind();
    ZAVIBBStreamer_var handle(streamer);
    ZAVPLMID read = untouched;
    const HRESULT answer = JORUniversalCollabServices::UnstreamPLMID(read, handle);
    JORFuzz::Check(answer == directAnswer, "UnstreamPLMID disagrees with the unmarshalling",
                   answer);
    // Holds for failures too: direct was checked above to be unchanged then, so read must also
    // still equal the starting value.
    JORFuzz::Check(read == direct, "UnstreamPLMID read another identifier");

    if (SUCCEEDED(answer)) {
      ZAVStandIn::Streamer_var out = ZAVStandIn::Streamer::Create();
      ZAVIBBStreamer_var outHandle(out);
      JORFuzz::Check(JORUniversalCollabServices::StreamPLMID(read, outHandle) == S_OK,
                     "a read identifier cannot be written");
      const std::vector<ZAVStandIn::Streamer::Item> items = out->Items();
      // Exactly one item is expected, and the size is tested first so that items[0] is not touched
      // when there is none.
      JORFuzz::Check(items.size() == 1 && items[0].Text == Lower(text),
                     "the written identifier is not the text read");
    }
  }
  JORFuzz::CheckNothingAlive();
  return 0;
}
