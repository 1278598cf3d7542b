// Session file I/O: bounded reading and atomic writing.
#include "SessionFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "InputFile.h"

namespace CollabHost {

namespace {

bool Fail(std::string* oError, std::string iMessage) {
  if (oError) *oError = std::move(iMessage);
  return false;
}

std::string Reason() {
  return std::strerror(errno);
}

// Closes a descriptor and removes the temporary file unless the rename took it.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (_Fd >= 0) ::close(_Fd);
    if (!_Path.empty()) ::unlink(_Path.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Create(const std::string& iTemplate) {
    std::vector<char> name(iTemplate.begin(), iTemplate.end());
    name.push_back('\0');
    _Fd = ::mkstemp(name.data());
    if (_Fd < 0) return false;
    _Path = name.data();
    return true;
  }
  int Fd() const { return _Fd; }
  const std::string& Path() const { return _Path; }
  bool Close() {
    int fd = _Fd;
    _Fd = -1;
    return ::close(fd) == 0;
  }
  // After a successful rename the file is iPath's now.
  void Release() { _Path.clear(); }

 private:
  int _Fd = -1;
  std::string _Path;
};

bool WriteAll(int iFd, const uint8_t* iData, size_t iSize) {
  while (iSize > 0) {
    ssize_t written = ::write(iFd, iData, iSize);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    iData += written;
    iSize -= size_t(written);
  }
  return true;
}

std::string FolderOf(const std::string& iPath) {
  size_t slash = iPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return iPath.substr(0, slash);
}

}  // namespace

bool LoadSessionFile(const std::string& iPath, Session& oSession, std::string* oError) {
  InputFile input;
  if (!input.Open(iPath, true, oError)) return false;
  std::vector<uint8_t> data;
  if (!input.ReadUpTo(kMaxHeaderSize, data, oError)) return false;
  std::string type, fault;
  size_t streamOffset = 0;
  if (!DecodeHeader(data.data(), data.size(), type, streamOffset, &fault))
    return Fail(oError, input.Name() + ": " + fault);
  // A regular file tells its size before it is read.
  if (input.RegularSize() > off_t(kMaxSessionSize))
    return Fail(oError, input.Name() + ": " + SizeFault());
  // One byte past the limit tells a file that is too large from one that just fits.
  if (!input.ReadUpTo(kMaxSessionSize + 1, data, oError)) return false;
  if (!DecodeSession(std::move(data), oSession, &fault))
    return Fail(oError, input.Name() + ": " + fault);
  return true;
}

bool WriteFileAtomically(const std::string& iPath, const std::vector<uint8_t>& iData,
                         std::string* oError) {
  const std::string folder = FolderOf(iPath);
  std::string base = iPath.substr(iPath.rfind('/') == std::string::npos ? 0 : iPath.rfind('/') + 1);
  if (base.empty()) return Fail(oError, iPath + ": cannot write: no file name");
  TemporaryFile temporary;
  if (!temporary.Create(folder + "/." + base + ".XXXXXX"))
    return Fail(oError,
                iPath + ": cannot write: cannot create a file in " + folder + ": " + Reason());
  // mkstemp makes the file private; give it the mode a new file would get.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(temporary.Fd(), 0666 & ~mask) != 0 ||
      !WriteAll(temporary.Fd(), iData.data(), iData.size()) || ::fsync(temporary.Fd()) != 0 ||
      !temporary.Close())
    return Fail(oError, iPath + ": cannot write: " + Reason());
  if (::rename(temporary.Path().c_str(), iPath.c_str()) != 0)
    return Fail(oError, iPath + ": cannot write: " + Reason());
  temporary.Release();
  // Make the rename itself durable; a failure here no longer endangers the content.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace CollabHost
