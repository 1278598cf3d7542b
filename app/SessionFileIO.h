// Reading session files within their size limit, and writing them atomically.
#ifndef CollabHostSessionFileIO_h
#define CollabHostSessionFileIO_h

#include <cstdint>
#include <string>
#include <vector>

#include "SessionCodec.h"

namespace CollabHost {

// Reads and decodes a session from iPath, or from standard input for "-". The header line comes
// first, so that what is no session is rejected before more is read; then the rest, never more
// than kMaxSessionSize in all. oError is "NAME: cannot read: reason" or "NAME: byte N: what",
// NAME as InputName gives it.
bool LoadSessionFile(const std::string& iPath, Session& oSession, std::string* oError);

// Writes iData to a temporary file in iPath's folder, syncs it and renames it over iPath, so that
// iPath holds either its old content or all of iData. The temporary file is removed on failure.
bool WriteFileAtomically(const std::string& iPath, const std::vector<uint8_t>& iData,
                         std::string* oError);

}  // namespace CollabHost

#endif
