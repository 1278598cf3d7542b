// SPDX-License-Identifier: Apache-2.0
// Calls the plug-in's exported services through the installed header, linked against the
// plug-in: a PLM identifier written into a stand-in streamer and read back.
#include <cstdio>

#include "JORUniversalCollabServices.h"
#include "ZAVStandInStreamer.h"

int main() {
  uint8_t bytes[ZAVPLMID::ByteCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ZAVPLMID written(bytes);
  ZAVIBBStreamer_var streamer(ZAVStandIn::Streamer::Create());
  if (FAILED(JORUniversalCollabServices::StreamPLMID(written, streamer))) return 1;
  streamer->Rewind();
  ZAVPLMID read;
  if (FAILED(JORUniversalCollabServices::UnstreamPLMID(read, streamer)) || read != written)
    return 1;
  std::printf("services: an identifier written and read back through the plug-in\n");
  return 0;
}
