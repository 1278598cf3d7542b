// SPDX-License-Identifier: Apache-2.0
// One text item read from a streamer into a buffer of its own.
#ifndef JORStreamText_h
#define JORStreamText_h

#include <cstdint>

#include "ZAVIBBStreamer.h"
#include "hostaccess/JORByteBuffer.h"

// Asks the next text's length, reads the text into a buffer of exactly that length and makes its
// last byte NUL, whatever the streamer wrote there. Answers the streamer's last answer. oText
// holds the text only after a successful read; otherwise it is empty. oLength is the announced
// length, 0 when the length could not be asked; a length of 0 or less reads nothing. The
// allocator's exception passes on.
HRESULT JORReadText(ZAVIBBStreamer_var& iStreamer, JORByteBuffer& oText, int32_t& oLength);

// A buffer kept from one text to the next: it grows to the longest text announced so far.
struct JORTextScratch {
  JORByteBuffer Bytes;
  size_t Capacity = 0;
};

// As JORReadText, for a reader of many texts in a row: the text goes into ioScratch, which is
// grown (never shrunk) to the announced length first. After a successful read of a length above
// 0, ioScratch.Bytes holds the text, NUL at the announced length's last byte; otherwise its
// content is undefined.
HRESULT JORReadTextInto(ZAVIBBStreamer_var& iStreamer, JORTextScratch& ioScratch, int32_t& oLength);

#endif
