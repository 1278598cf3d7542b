// Reading session files whole and writing them atomically.
#ifndef CollabHostSessionFileIO_h
#define CollabHostSessionFileIO_h

#include <cstdint>
#include <string>
#include <vector>

#include "SessionCodec.h"

namespace CollabHost {

// Reads a whole file; oError is "PATH: cannot read: reason".
bool ReadWholeFile(const std::string& iPath, std::vector<uint8_t>& oData, std::string* oError);
// ReadWholeFile then DecodeSession; oError is "PATH: byte N: what" or the read error.
bool LoadSessionFile(const std::string& iPath, Session& oSession, std::string* oError);

// Writes iData to a temporary file in iPath's folder, syncs it and renames it over iPath, so that
// iPath holds either its old content or all of iData. The temporary file is removed on failure.
bool WriteFileAtomically(const std::string& iPath, const std::vector<uint8_t>& iData,
                         std::string* oError);

}  // namespace CollabHost

#endif
