// SPDX-License-Identifier: Apache-2.0
// Running the built collab-host from the end-to-end tests: one invocation with its standard
// streams, limits and environment, and a fixture with a temporary folder for its files.
#ifndef HostRun_h
#define HostRun_h

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace HostRun {

namespace fs = std::filesystem;

// The source tree's examples/, with a trailing slash.
extern const std::string kExamples;

struct Result {
  int Status = -1;  // the exit status; -1 when the program ended by a signal
  int Signal = 0;   // the signal that ended it, or 0
  std::string Out;  // standard output and error, when they went to the captured files
  std::string Err;
  long MaxResidentKiB = 0;
  double Seconds = 0;
};

struct Invocation {
  std::vector<std::string> Args;
  std::string Stdin;                     // a path opened as standard input; "" keeps the test's
  std::optional<std::string> StdinData;  // else these bytes, fed through a pipe
  std::string Stdout;                    // paths opened for writing in place of the captured files
  std::string Stderr;
  int StdoutFd = -1;              // an open descriptor of the test made standard output
  int StderrFd = -1;              // ... and standard error
  bool StdoutClosedPipe = false;  // standard output is a pipe whose reading end is closed
  bool StdoutClosed = false;      // the program starts without a standard output
  bool IgnoreSigpipe = false;     // the program starts with SIGPIPE ignored
  long FileSizeLimit = 0;         // > 0: a write past that size fails with EFBIG
  unsigned TimeLimit = 60;        // seconds, then SIGALRM ends the program
  bool KeepPermissions = false;   // the program may not override file permissions, even as root
  std::string WorkingDir;         // "" keeps the test's
  std::string Limits;  // shell commands ("ulimit -v 100000") run before the program, in sh
  std::function<void(pid_t)> WhileRunning;  // called with the program's process id after start
  std::vector<std::pair<std::string, std::string>> Env;  // set on top of the test's environment
};

// Runs collab-host; the captured files live in iDir for the duration of the run.
Result RunHost(const fs::path& iDir, const Invocation& iRun);

std::string ReadFile(const fs::path& iPath);
void WriteFile(const fs::path& iPath, const std::string& iContent);
std::vector<std::string> Lines(const std::string& iText);
// How many times iNeedle occurs in iText.
size_t Occurrences(const std::string& iText, const std::string& iNeedle);

// A character device node with those numbers; false with the reason when this process may not
// make one or the node cannot be opened where it was made (a folder mounted without devices).
bool MakeDevice(const fs::path& iPath, unsigned iMajor, unsigned iMinor, std::string* oReason);

// A Unix socket bound at iPath and closed again, so that only its node stays; false when it
// cannot be made.
bool MakeSocketNode(const fs::path& iPath);

// A pseudo-terminal of the test: its master side and the terminal a program can be given. False,
// with the reason, when none can be had; the caller closes both descriptors.
bool OpenPseudoTerminal(int& oMaster, int& oTerminal, std::string* oReason);

// Whether a program run with KeepPermissions is refused reading iPath.
bool DeniedWithoutOverride(const fs::path& iPath);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Result Run(const std::vector<std::string>& iArgs, long iFileSizeLimit = 0);
  Result Run(const Invocation& iRun) { return RunHost(_Dir, iRun); }
  std::string Path(const std::string& iName) const { return (_Dir / iName).string(); }

  // Shares a scene into a session file of the temporary folder and answers its path.
  std::string Share(const std::string& iScene, const std::string& iName = "s.session");

  // Everything in the temporary folder but the named entries.
  std::vector<std::string> OtherEntries(const std::vector<std::string>& iKnown) const;

  fs::path _Dir;
};

}  // namespace HostRun

#endif
