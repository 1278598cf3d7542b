// SPDX-License-Identifier: Apache-2.0
// Reading session files within their size limit, and writing them without harm to the target.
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

// Writes a session where iPath says, oError "PATH: cannot write: reason" when it cannot:
// - "-": standard output; not a terminal unless iForce;
// - a new file, or an existing regular file: a temporary file in the same folder, synced and
//   renamed over it, so that it holds either its old content or all of iData. A replaced file
//   keeps its mode, and its owner when run as root; a read-only one is refused unless iForce;
// - /dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N, /proc/self/fd/N (or a link to one): the
//   descriptor it names, written at its offset as "-" is; never a terminal unless iForce. What
//   the descriptor reaches is never replaced: an append stays an append, a pipe a pipe;
// - a symbolic link: followed, and its final target written as above, in the target's folder;
// - an existing device, FIFO or socket: opened and written through, never replaced;
// - a folder: refused.
bool WriteSessionFile(const std::string& iPath, const std::vector<uint8_t>& iData, bool iForce,
                      std::string* oError);

// Whether WriteSessionFile(iPath) writes to standard output: "-", /dev/stdout, /dev/fd/1, a
// link to one of them...
bool NamesStandardOutput(const std::string& iPath);

// SIGINT, SIGTERM and SIGHUP, unless ignored, remove the temporary file of a write in progress,
// then end the program as the signal would have. After the final rename of a write there is no
// temporary file left: the signal's line "collab-host: FILE: the session was written whole before
// the signal" says that FILE is complete, and the program still ends by the signal.
void RemoveTemporaryFileOnSignals();

}  // namespace CollabHost

#endif
