// SPDX-License-Identifier: Apache-2.0
// The commands of collab-host: share, join, dump and demo a universal-editor session through the
// collaboration plug-in, which is loaded with dlopen and reached only through the dictionary.
#ifndef CollabHost_h
#define CollabHost_h

#include <cstddef>
#include <stdexcept>
#include <string>

#include "Installation.h"
#include "ZAVBaseTypes.h"

namespace CollabHost {

enum ExitStatus {
  kExitSuccess = 0,
  kExitModuleFailure = 1,  // the module answered a failure
  kExitUsage = 2           // bad arguments, or a file that cannot be read, written or used
};

// Ends a command: the message goes to stderr, the status is the program's.
class Failure : public std::runtime_error {
 public:
  Failure(ExitStatus iStatus, const std::string& iMessage)
      : std::runtime_error(iMessage), _Status(iStatus) {}
  ExitStatus Status() const { return _Status; }

 private:
  ExitStatus _Status;
};

// "E_FAIL (0x80004005)"; unnamed results in hex only.
std::string DescribeResult(HRESULT iResult);

struct Options {
  std::string PluginPath;  // empty: DefaultPluginPath()
  // join and demo: >= 0 restores on a host that lists a node's children only that many replay
  // ends after its expansion was asked for (ZAVStandIn::ScopedLazyChildren); -1 lists them at once.
  int LazyChildren = -1;
  // share and demo: the capture writes the exact-paths trailer (JOR_COLLAB_EXACT_PATHS=1 while
  // it runs).
  bool ExactPaths = false;
};

// The largest count --lazy-children takes.
constexpr int kMaxLazyChildren = 1000000;

// Each answers the exit status, or throws Failure.
// iOutPath "-" is standard output; iForce replaces a read-only file and writes to a terminal.
int RunShare(const Options& iOptions, const std::string& iScenePath, const std::string& iOutPath,
             bool iForce);
// iSessionPath "-" is standard input. iReport: the restore report after the tree.
int RunJoin(const Options& iOptions, const std::string& iSessionPath, bool iReport);
int RunDump(const std::string& iSessionPath);
// iWidth: the widest row of the side-by-side trees; 0 for the terminal's, or 80.
int RunDemo(const Options& iOptions, const std::string& iScenePath, size_t iWidth);

}  // namespace CollabHost

#endif
