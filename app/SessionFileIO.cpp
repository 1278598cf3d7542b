// Session file I/O: bounded reading, and writing that replaces only regular files.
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
#include "Output.h"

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

// Symbolic links followed in a row before the target is given up, as the system does.
constexpr int kMaxLinkHops = 40;

// What iPath names once every symbolic link on its end is followed: oTarget, with its lstat in
// oInfo when oExists. A dangling link names the file to be made.
bool ResolveTarget(const std::string& iPath, std::string& oTarget, struct stat& oInfo,
                   bool& oExists, std::string* oError) {
  std::string path = iPath;
  for (int hops = 0;; ++hops) {
    if (::lstat(path.c_str(), &oInfo) != 0) {
      if (errno != ENOENT) return Fail(oError, iPath + ": cannot write: " + Reason());
      oTarget = path;
      oExists = false;
      return true;
    }
    if (!S_ISLNK(oInfo.st_mode)) {
      oTarget = path;
      oExists = true;
      return true;
    }
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return Fail(oError, iPath + ": cannot write: " + Reason());
    }
    std::vector<char> buffer(size_t(oInfo.st_size > 0 ? oInfo.st_size : 255) + 1);
    ssize_t size;
    while ((size = ::readlink(path.c_str(), buffer.data(), buffer.size())) ==
           ssize_t(buffer.size()))
      buffer.resize(buffer.size() * 2);
    if (size < 0) return Fail(oError, iPath + ": cannot write: " + Reason());
    const std::string link(buffer.data(), size_t(size));
    path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
  }
}

// Whether an existing regular file may not be replaced without --force: no write permission
// for this user, or for root none for anybody.
bool IsReadOnly(const std::string& iTarget, const struct stat& iInfo) {
  if (::geteuid() == 0) return (iInfo.st_mode & 0222) == 0;
  return ::faccessat(AT_FDCWD, iTarget.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Writes iData to a temporary file in iTarget's folder, syncs it and renames it over iTarget, so
// that iTarget holds either its old content or all of iData. iKeep, the file replaced, gives its
// mode, and its owner when run as root. Messages name iShown.
bool ReplaceAtomically(const std::string& iShown, const std::string& iTarget,
                       const std::vector<uint8_t>& iData, const struct stat* iKeep,
                       std::string* oError) {
  const std::string folder = FolderOf(iTarget);
  const size_t slash = iTarget.rfind('/');
  const std::string base = iTarget.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.empty()) return Fail(oError, iShown + ": cannot write: no file name");
  TemporaryFile temporary;
  if (!temporary.Create(folder + "/." + base + ".XXXXXX"))
    return Fail(oError,
                iShown + ": cannot write: cannot create a file in " + folder + ": " + Reason());
  // mkstemp makes the file private: it gets the replaced file's mode, else a new file's. The
  // owner goes first, since a change of owner clears the set-id bits.
  mode_t mode = 0;
  if (iKeep) {
    mode = iKeep->st_mode & 07777;
    if (::geteuid() == 0 && ::fchown(temporary.Fd(), iKeep->st_uid, iKeep->st_gid) != 0)
      return Fail(oError, iShown + ": cannot write: cannot keep the owner: " + Reason());
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(temporary.Fd(), mode) != 0 ||
      !WriteAll(temporary.Fd(), iData.data(), iData.size()) || ::fsync(temporary.Fd()) != 0 ||
      !temporary.Close())
    return Fail(oError, iShown + ": cannot write: " + Reason());
  if (::rename(temporary.Path().c_str(), iTarget.c_str()) != 0)
    return Fail(oError, iShown + ": cannot write: " + Reason());
  temporary.Release();
  // Make the rename itself durable; a failure here no longer endangers the content.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

// A device, FIFO or socket is written to as it is, never replaced.
bool WriteThrough(const std::string& iShown, const std::string& iTarget,
                  const std::vector<uint8_t>& iData, std::string* oError) {
  int fd;
  do {
    fd = ::open(iTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(oError, iShown + ": cannot write: " + Reason());
  const bool written = WriteAll(fd, iData.data(), iData.size());
  const int writeError = errno;
  if (::close(fd) != 0 && written) return Fail(oError, iShown + ": cannot write: " + Reason());
  errno = writeError;
  if (!written) return Fail(oError, iShown + ": cannot write: " + Reason());
  return true;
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

bool WriteSessionFile(const std::string& iPath, const std::vector<uint8_t>& iData, bool iForce,
                      std::string* oError) {
  if (iPath == "-") {
    if (!iForce && ::isatty(STDOUT_FILENO))
      return Fail(oError,
                  "standard output is a terminal: no session is written to it (--force writes "
                  "it)");
    if (!Put(Stream::Out,
             std::string_view(reinterpret_cast<const char*>(iData.data()), iData.size())))
      return Fail(oError, TakeOutputFailure());
    return true;
  }
  std::string target;
  struct stat info;
  bool exists = false;
  if (!ResolveTarget(iPath, target, info, exists, oError)) return false;
  if (!exists) return ReplaceAtomically(iPath, target, iData, nullptr, oError);
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return Fail(oError, iPath + ": cannot write: " + Reason());
  }
  if (!S_ISREG(info.st_mode)) return WriteThrough(iPath, target, iData, oError);
  if (!iForce && IsReadOnly(target, info))
    return Fail(oError, iPath + ": cannot write: the file is read-only (--force replaces it)");
  return ReplaceAtomically(iPath, target, iData, &info, oError);
}

}  // namespace CollabHost
