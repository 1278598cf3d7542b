// SPDX-License-Identifier: Apache-2.0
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
inline constexpr std::string_view kSessionMagic = "collab-session 1 ";
constexpr size_t kMaxTypeLength = 64;
// The header is told good or bad by its first bytes up to this many: the magic, the longest type
// and the newline.
constexpr size_t kMaxHeaderSize = kSessionMagic.size() + kMaxTypeLength + 1;
// The largest session file, header included, that is read or written: 64 MiB.
constexpr size_t kMaxSessionSize = size_t(64) << 20;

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

// Checks the header line that begins iData. iSize is the whole file's, or at least
// kMaxHeaderSize. oError as for DecodeSession.
bool DecodeHeader(const uint8_t* iData, size_t iSize, std::string& oType, size_t& oStreamOffset,
                  std::string* oError);
// "byte N: the session is larger than ...": the fault of a file above kMaxSessionSize.
std::string SizeFault();

// Checks the size, the header and the streamer's bytes. On a fault oError is "byte N: what", N
// counted from the start of the file.
bool DecodeSession(std::vector<uint8_t> iData, Session& oSession, std::string* oError);

}  // namespace CollabHost

#endif
