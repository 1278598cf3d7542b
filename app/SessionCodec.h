// The session file's form: a one-line header naming the data-structure type, then the
// streamer's bytes exactly as it saves them.
#ifndef CollabHostSessionCodec_h
#define CollabHostSessionCodec_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ZAVStandInStreamer.h"

namespace CollabHost {

// "collab-session 1 " begins every session file; the type and a newline follow.
extern const std::string_view kSessionMagic;
constexpr size_t kMaxTypeLength = 64;

struct Session {
  std::string Type;           // the data-structure type the sharing side announced
  std::vector<uint8_t> Data;  // the whole file
  size_t StreamOffset = 0;    // where the streamer's bytes begin in Data
  std::vector<ZAVStandIn::Streamer::Item> Items;
};

// A type that may travel: ASCII letters, digits and '_', not starting with a digit, 1 to
// kMaxTypeLength bytes.
bool IsPlainIdentifier(std::string_view iText);

// The file content for a type and the streamer's saved bytes.
std::vector<uint8_t> EncodeSession(const std::string& iType, const std::vector<uint8_t>& iStream);

// Checks the header and the streamer's bytes. On a fault oError is "byte N: what", N counted
// from the start of the file.
bool DecodeSession(std::vector<uint8_t> iData, Session& oSession, std::string* oError);

}  // namespace CollabHost

#endif
