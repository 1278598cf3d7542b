// SPDX-License-Identifier: Apache-2.0
// Session file I/O: bounded reading, and writing that replaces only regular files.
#include "SessionFileIO.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file that a write made and has not renamed or removed yet, for the signal
// handler; changed only while the signals are blocked. A longer path cannot be made.
char gPendingPath[PATH_MAX + 1];
volatile sig_atomic_t gPending = 0;
// Once the final rename put a session in place, what the handler says of it: a signal then still
// ends the program by its status, and the file named is whole. Set while the signals are blocked.
char gWrittenMessage[PATH_MAX + 128];
volatile sig_atomic_t gWrittenLength = 0;

void RemovePendingAndDie(int iSignal) {
  if (gPending) ::unlink(gPendingPath);
  if (gWrittenLength > 0) {
    // Nothing to do if it cannot be told: the program ends by the signal all the same.
    const ssize_t told = ::write(STDERR_FILENO, gWrittenMessage, size_t(gWrittenLength));
    (void)told;
  }
  // Blocked while this runs: delivered again, by default, as soon as it returns.
  ::signal(iSignal, SIG_DFL);
  ::raise(iSignal);
}

// The cleanup signals wait for the end of its scope.
class ScopedBlockedSignals {
 public:
  ScopedBlockedSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : kCleanupSignals) sigaddset(&blocked, signal);
    ::sigprocmask(SIG_BLOCK, &blocked, &_Before);
  }
  ~ScopedBlockedSignals() { ::sigprocmask(SIG_SETMASK, &_Before, nullptr); }
  ScopedBlockedSignals(const ScopedBlockedSignals&) = delete;
  ScopedBlockedSignals& operator=(const ScopedBlockedSignals&) = delete;

 private:
  sigset_t _Before;
};

// Closes a descriptor and removes the temporary file unless the rename took it; a signal that
// ends the program meanwhile removes it too.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (_Fd >= 0) ::close(_Fd);
    ScopedBlockedSignals blocked;
    if (!_Path.empty()) ::unlink(_Path.c_str());
    gPending = 0;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Create(const std::string& iTemplate) {
    if (iTemplate.size() > PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::vector<char> name(iTemplate.begin(), iTemplate.end());
    name.push_back('\0');
    ScopedBlockedSignals blocked;
    _Fd = ::mkstemp(name.data());
    if (_Fd < 0) return false;
    _Path = name.data();
    std::memcpy(gPendingPath, name.data(), name.size());
    gPending = 1;
    return true;
  }
  int Fd() const { return _Fd; }
  const std::string& Path() const { return _Path; }
  bool Close() {
    int fd = _Fd;
    _Fd = -1;
    return ::close(fd) == 0;
  }
  // Renames the file to iTarget, which it is then; a signal from then on tells that iShown was
  // written whole.
  bool RenameTo(const std::string& iTarget, const std::string& iShown) {
    const std::string written =
        "collab-host: " + iShown + ": the session was written whole before the signal\n";
    ScopedBlockedSignals blocked;
    if (::rename(_Path.c_str(), iTarget.c_str()) != 0) return false;
    _Path.clear();
    gPending = 0;
    if (written.size() < sizeof gWrittenMessage) {
      std::memcpy(gWrittenMessage, written.c_str(), written.size() + 1);
      gWrittenLength = sig_atomic_t(written.size());
    }
    return true;
  }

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

// The descriptor that iPath names, as the system's links in /dev and /proc do: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N and /proc/PID/fd/N of this process; -1
// for any other path. Their links are not followed by hand: a pipe's or a socket's leads to no
// file, and a file's to one whose replacement would undo an append.
int DescriptorNamed(const std::string& iPath) {
  static const struct {
    const char* Name;
    int Fd;
  } kStandard[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
  for (const auto& standard : kStandard)
    if (iPath == standard.Name) return standard.Fd;
  std::string number;
  for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    "/proc/" + std::to_string(::getpid()) + "/fd/"})
    if (iPath.compare(0, folder.size(), folder) == 0) number = iPath.substr(folder.size());
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(number);
}

// Symbolic links followed in a row before the target is given up, as the system does.
constexpr int kMaxLinkHops = 40;

// What iPath names once every symbolic link on its end is followed: oTarget, with its lstat in
// oInfo when oExists. A dangling link names the file to be made. A link that reaches a
// descriptor's name stops there: oDescriptor is that descriptor, else -1.
bool ResolveTarget(const std::string& iPath, std::string& oTarget, struct stat& oInfo,
                   bool& oExists, int& oDescriptor, std::string* oError) {
  std::string path = iPath;
  oDescriptor = -1;
  for (int hops = 0;; ++hops) {
    if ((oDescriptor = DescriptorNamed(path)) >= 0) return true;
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
  if (!temporary.RenameTo(iTarget, iShown))
    return Fail(oError, iShown + ": cannot write: " + Reason());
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

// The session written through an open descriptor, at its offset and with its flags: what it
// reaches is never replaced.
bool WriteToDescriptor(const std::string& iShown, int iFd, const std::vector<uint8_t>& iData,
                       bool iForce, std::string* oError) {
  const int flags = ::fcntl(iFd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return Fail(oError, iShown + ": cannot write: " + Reason());
  }
  if (!iForce && ::isatty(iFd))
    return Fail(oError,
                iShown + ": is a terminal: no session is written to one (--force writes it)");
  const std::string_view bytes(reinterpret_cast<const char*>(iData.data()), iData.size());
  // Standard output and error go through the program's own writes, so that they keep their
  // order with what else is written there.
  if (iFd == STDOUT_FILENO || iFd == STDERR_FILENO) {
    const Stream stream = iFd == STDOUT_FILENO ? Stream::Out : Stream::Err;
    if (!Put(stream, bytes) || (stream == Stream::Out && !Flush()))
      return Fail(oError, TakeOutputFailure());
    return true;
  }
  if (!WriteAll(iFd, iData.data(), iData.size()))
    return Fail(oError, iShown + ": cannot write: " + Reason());
  return true;
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
  struct sigaction action = {};
  action.sa_handler = RemovePendingAndDie;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kCleanupSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kCleanupSignals) {
    struct sigaction before = {};
    // One that the caller ignores stays ignored, as for a program started in the background.
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

bool NamesStandardOutput(const std::string& iPath) {
  if (iPath == "-") return true;
  std::string target;
  struct stat info;
  bool exists = false;
  int descriptor = -1;
  return ResolveTarget(iPath, target, info, exists, descriptor, nullptr) &&
         descriptor == STDOUT_FILENO;
}

bool LoadSessionFile(const std::string& iPath, Session& oSession, std::string* oError) {
  InputFile input;
  if (!input.Open(iPath, true, oError)) return false;
  std::vector<uint8_t> data;
  if (!input.ReadUpTo(kMaxHeaderSize, data, oError)) return false;
  if (data.empty()) return Fail(oError, input.Name() + ": empty, no session in it");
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
  if (iPath == "-")
    return WriteToDescriptor("standard output", STDOUT_FILENO, iData, iForce, oError);
  std::string target;
  struct stat info;
  bool exists = false;
  int descriptor = -1;
  if (!ResolveTarget(iPath, target, info, exists, descriptor, oError)) return false;
  if (descriptor >= 0) return WriteToDescriptor(iPath, descriptor, iData, iForce, oError);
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
