// SPDX-License-Identifier: Apache-2.0
// The files collab-host reads, a session or a scene: from a path, or from standard input for
// "-" where a command allows it, and never more of them than a limit.
#ifndef CollabHostInputFile_h
#define CollabHostInputFile_h

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CollabHost {

// How messages name standard input.
extern const char kStandardInputName[];
// How messages name what InputFile::Open(iPath, true) reads: iPath, or kStandardInputName.
std::string InputName(const std::string& iPath);

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens iPath, or takes standard input when iPath is "-" and iDashIsStdin. oError is
  // "NAME: cannot read: reason".
  bool Open(const std::string& iPath, bool iDashIsStdin, std::string* oError);
  // Appends bytes to ioData until it holds iUpTo of them or the input ends; short reads of pipes
  // and devices are read on. oError as for Open.
  bool ReadUpTo(size_t iUpTo, std::vector<uint8_t>& ioData, std::string* oError);

  // The path, or kStandardInputName.
  const std::string& Name() const { return _Name; }
  // The size of a regular file; -1 for anything else (pipes, devices, sockets).
  off_t RegularSize() const { return _RegularSize; }

 private:
  bool Fail(std::string* oError) const;

  int _Fd = -1;
  bool _Owned = false;
  bool _AtEnd = false;
  off_t _RegularSize = -1;
  std::string _Name;
};

}  // namespace CollabHost

#endif
