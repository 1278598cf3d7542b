// SPDX-License-Identifier: Apache-2.0
// The session header: encoding, and decoding with the checks of every header byte.
#include "SessionCodec.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace CollabHost {

namespace {

// Where the version number begins, after "collab-session ".
constexpr size_t kVersionOffset = 15;

// The result is false in every case, so a caller can set the message and fail in one return
// statement. A null oError drops the message.
bool ByteFault(std::string* oError, size_t iOffset, const std::string& iWhat) {
  if (oError) *oError = "byte " + std::to_string(iOffset) + ": " + iWhat;
  return false;
}

bool IsIdentifierByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string HexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

}  // namespace

bool IsPlainIdentifier(std::string_view iText) {
  if (iText.empty() || iText.size() > kMaxTypeLength) return false;
  if (iText[0] >= '0' && iText[0] <= '9') return false;
  return std::all_of(iText.begin(), iText.end(),
                     [](char c) { return IsIdentifierByte(static_cast<unsigned char>(c)); });
}

// iType is written unchecked. One with a newline inside would end early when decoded, and its
// remainder would count as stream bytes.
std::vector<uint8_t> EncodeSession(const std::string& iType, const std::vector<uint8_t>& iStream) {
  // Sized once and filled in place (g++ 12 at -O3 misreads the growing inserts as overflows).
  std::vector<uint8_t> data(kSessionMagic.size() + iType.size() + 1 + iStream.size());
  uint8_t* out = std::copy(kSessionMagic.begin(), kSessionMagic.end(), data.data());
  out = std::copy(iType.begin(), iType.end(), out);
  *out++ = '\n';
  std::copy(iStream.begin(), iStream.end(), out);
  return data;
}

bool DecodeHeader(const uint8_t* iData, size_t iSize, std::string& oType, size_t& oStreamOffset,
                  std::string* oError) {
  for (size_t i = 0; i < kSessionMagic.size(); ++i) {
    // A file cut short within the magic fails like a mismatch. "collab-session 12 " differs at
    // index 16, yet the fault names byte 15, where the version starts.
    if (i >= iSize || iData[i] != uint8_t(kSessionMagic[i])) {
      if (i < kVersionOffset)
        return ByteFault(oError, 0, "not a session file (no \"collab-session\" header)");
      return ByteFault(oError, kVersionOffset, "unsupported session version");
    }
  }
  const size_t typeStart = kSessionMagic.size();
  size_t at = typeStart;
  while (at < iSize && iData[at] != '\n') {
    unsigned char c = iData[at];
    // Only a 65th byte that is not the newline gets here, so a type of exactly 64 bytes passes.
    if (at - typeStart == kMaxTypeLength)
      return ByteFault(
          oError, at,
          "data-structure type longer than " + std::to_string(kMaxTypeLength) + " bytes");
    if (!IsIdentifierByte(c))
      return ByteFault(
          oError, at,
          "byte " + HexByte(c) + " in the data-structure type (letters, digits and _ only)");
    if (at == typeStart && c >= '0' && c <= '9')
      return ByteFault(oError, at, "the data-structure type starts with a digit");
    ++at;
  }
  // Given at least kMaxHeaderSize bytes, the loop stops at a newline or a fault before the end, so
  // a caller's partial read cannot be mistaken for a missing newline.
  if (at == iSize) return ByteFault(oError, at, "the header line has no newline");
  if (at == typeStart) return ByteFault(oError, at, "empty data-structure type");
  oType.assign(reinterpret_cast<const char*>(iData) + typeStart, at - typeStart);
  // For the type "Tree" this is 17 + 4 + 1 = 22. It may equal iSize when no stream bytes follow.
  oStreamOffset = at + 1;
  return true;
}

std::string SizeFault() {
  std::string fault;
  // Offsets count from 0, so kMaxSessionSize is the first byte past the limit.
  ByteFault(&fault, kMaxSessionSize,
            "the session is larger than " + std::to_string(kMaxSessionSize >> 20) +
                " MiB, the largest session file");
  return fault;
}

// Everything is built in a local Session, so oSession keeps its old value on failure. The header
// is checked before the size: a huge file of another kind is reported as no session file.
bool DecodeSession(std::vector<uint8_t> iData, Session& oSession, std::string* oError) {
  Session session;
  if (!DecodeHeader(iData.data(), iData.size(), session.Type, session.StreamOffset, oError))
    return false;
  if (iData.size() > kMaxSessionSize) {
    if (oError) *oError = SizeFault();
    return false;
  }
  ZAVStandIn::StreamError streamError;
  // Inspect counts offsets from the stream's start; adding StreamOffset makes them file offsets,
  // so 5 after a 22-byte header becomes byte 27.
  if (FAILED(ZAVStandIn::Streamer::Inspect(iData.data() + session.StreamOffset,
                                           iData.size() - session.StreamOffset, &session.Items,
                                           &streamError)))
    return ByteFault(oError, session.StreamOffset + streamError.Offset, streamError.What);
  // Moving hands over the buffer without copying it, so the bytes stay at the address Inspect
  // read.
  session.Data = std::move(iData);
  oSession = std::move(session);
  return true;
}

}  // namespace CollabHost
