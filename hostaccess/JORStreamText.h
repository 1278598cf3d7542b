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

#endif
