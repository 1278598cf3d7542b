// SPDX-License-Identifier: Apache-2.0
// One text item read from a streamer into a buffer of its own.
#include "hostaccess/JORStreamText.h"

#include <utility>

HRESULT JORReadText(ZAVIBBStreamer_var& iStreamer, JORByteBuffer& oText, int32_t& oLength) {
  oText.reset();
  // A scratch of its own is a buffer of exactly the announced length.
  JORTextScratch scratch;
  const HRESULT answer = JORReadTextInto(iStreamer, scratch, oLength);
  if (SUCCEEDED(answer) && oLength > 0) oText = std::move(scratch.Bytes);
  return answer;
}

HRESULT JORReadTextInto(ZAVIBBStreamer_var& iStreamer, JORTextScratch& ioScratch,
                        int32_t& oLength) {
  oLength = 0;
  HRESULT answer = iStreamer->GetNextStringLength(&oLength);
  if (FAILED(answer)) {
    oLength = 0;
    return answer;
  }
  if (oLength <= 0) return answer;
  const size_t length = static_cast<size_t>(oLength);
  if (length > ioScratch.Capacity) {
    ioScratch.Bytes.reset();
    ioScratch.Capacity = 0;
    ioScratch.Bytes = JORAllocateBytes(length);
    ioScratch.Capacity = length;
  }
  answer = iStreamer->ReadString(ioScratch.Bytes.get());
  if (FAILED(answer)) return answer;
  // Never read past the announced length. A streamer that ended the text there wrote the NUL
  // already: not storing it again lets the text's next reads take its bytes from the stores.
  char& last = ioScratch.Bytes.get()[length - 1];
  if (last != '\0') last = '\0';
  return answer;
}
