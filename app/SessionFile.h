// Session files of collab-host: a one-line header naming the data-structure type, then the
// streamer's bytes exactly as it saves them; reading, atomic writing and the item dump.
#ifndef CollabHostSessionFile_h
#define CollabHostSessionFile_h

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

// Reads a whole file; oError is "PATH: cannot read: reason".
bool ReadWholeFile(const std::string& iPath, std::vector<uint8_t>& oData, std::string* oError);
// ReadWholeFile then DecodeSession; oError is "PATH: byte N: what" or the read error.
bool LoadSessionFile(const std::string& iPath, Session& oSession, std::string* oError);

// Writes iData to a temporary file in iPath's folder, syncs it and renames it over iPath, so that
// iPath holds either its old content or all of iData. The temporary file is removed on failure.
bool WriteFileAtomically(const std::string& iPath, const std::vector<uint8_t>& iData,
                         std::string* oError);

// One line per streamer item: position, kind, value and role in the collaboration stream,
// after a comment line with the type. Items that do not fit the layout are marked so.
std::string DumpSession(const Session& iSession);

// The log texts, path records and end marker found where the layout places them.
struct LayoutCounts {
  long Logs = 0;
  long Records = 0;
  bool EndMarker = false;
};
LayoutCounts CountLayout(const std::vector<ZAVStandIn::Streamer::Item>& iItems);

// A text in double quotes, with \" \\ and \xHH for control bytes.
std::string QuoteText(std::string_view iText);

}  // namespace CollabHost

#endif
