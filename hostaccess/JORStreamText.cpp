// One text item read from a streamer into a buffer of its own.
#include "hostaccess/JORStreamText.h"

#include <utility>

HRESULT JORReadText(ZAVIBBStreamer_var& iStreamer, JORByteBuffer& oText, int32_t& oLength) {
  oText.reset();
  oLength = 0;
  HRESULT answer = iStreamer->GetNextStringLength(&oLength);
  if (FAILED(answer)) {
    oLength = 0;  // whatever the streamer left there: callers tell this failure by the 0
    return answer;
  }
  if (oLength <= 0) return answer;
  JORByteBuffer text = JORAllocateBytes(static_cast<size_t>(oLength));
  answer = iStreamer->ReadString(text.get());
  if (FAILED(answer)) return answer;
  text.get()[oLength - 1] = '\0';  // never read past the buffer, whatever the streamer did
  oText = std::move(text);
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
  ioScratch.Bytes.get()[length - 1] = '\0';  // never read past the announced length
  return answer;
}
