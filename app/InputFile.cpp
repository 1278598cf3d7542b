// SPDX-License-Identifier: Apache-2.0
// Bounded reading of an input file or of standard input.
#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace CollabHost {

const char kStandardInputName[] = "standard input";

std::string InputName(const std::string& iPath) {
  return iPath == "-" ? kStandardInputName : iPath;
}

InputFile::~InputFile() {
  if (_Owned) ::close(_Fd);
}

bool InputFile::Fail(std::string* oError) const {
  if (oError) *oError = _Name + ": cannot read: " + std::strerror(errno);
  return false;
}

bool InputFile::Open(const std::string& iPath, bool iDashIsStdin, std::string* oError) {
  if (iDashIsStdin && iPath == "-") {
    _Name = kStandardInputName;
    _Fd = STDIN_FILENO;
  } else {
    _Name = iPath;
    do {
      _Fd = ::open(iPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (_Fd < 0 && errno == EINTR);
    if (_Fd < 0) return Fail(oError);
    _Owned = true;
  }
  struct stat info;
  if (::fstat(_Fd, &info) != 0) return Fail(oError);
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return Fail(oError);
  }
  if (S_ISREG(info.st_mode)) _RegularSize = info.st_size;
  return true;
}

bool InputFile::ReadUpTo(size_t iUpTo, std::vector<uint8_t>& ioData, std::string* oError) {
  while (!_AtEnd && ioData.size() < iUpTo) {
    const size_t at = ioData.size();
    const size_t chunk = std::min<size_t>(iUpTo - at, size_t(1) << 20);
    // Reserved once: a regular file's size, else the limit, whose pages are only taken as the
    // bytes arrive. No copy of a growing buffer doubles the memory.
    if (ioData.capacity() < at + chunk)
      ioData.reserve(std::max(
          at + chunk, _RegularSize >= 0 ? std::min(iUpTo, size_t(_RegularSize) + 1) : iUpTo));
    ioData.resize(at + chunk);
    const ssize_t got = ::read(_Fd, ioData.data() + at, chunk);
    ioData.resize(at + size_t(got > 0 ? got : 0));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(oError);
    if (got == 0) _AtEnd = true;
  }
  return true;
}

}  // namespace CollabHost
