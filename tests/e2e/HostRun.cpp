// SPDX-License-Identifier: Apache-2.0
// The end-to-end harness: fork, redirect, limit and exec collab-host, then collect what it left.
#include "HostRun.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Builds the argument and environment arrays, forks, and lets the child set up its streams,
// signals and limits before it execs the program, while the parent feeds input, waits, and gathers
// status, usage and captured output. RunHost prepares the strings and pointer arrays before the
// fork, and Exec receives them ready to use. Setup failures in the child come back as exit codes
// 125 to 127, so in a Result they look like the program's own status. The fixture gives each test
// a fresh folder, where the captured streams also live until they are read back and removed.
extern char** environ;

namespace HostRun {

const std::string kExamples = std::string(JOR_SOURCE_DIR) + "/examples/";

namespace {

// The environment of the test with iEnv set on top, as execve takes it.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& iEnv) {
  // Inherited entries that iEnv overrides are left out, so each such name does not appear twice:
  // with "A=1" inherited and {"A", "2"} given, only "A=2" is passed on.
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (std::none_of(iEnv.begin(), iEnv.end(), [&](const auto& e) { return e.first == name; }))
      env.push_back(text);
  }
  for (const auto& [name, value] : iEnv) env.push_back(name + "=" + value);
  return env;
}

// The result points into iTexts, which must outlive it and stay unchanged. The closing null is the
// end mark execve needs.
std::vector<char*> Pointers(std::vector<std::string>& iTexts) {
  std::vector<char*> pointers;
  pointers.reserve(iTexts.size() + 1);
  for (std::string& text : iTexts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Takes the overrides of file permissions out of what this process and the programs it runs can
// have, so that root meets permissions as their owner does. False when that is not allowed.
bool DropPermissionOverrides() {
  // An exec by root refills its permitted set from the bounding set, so clearing the current sets
  // alone would not last. The drop needs CAP_SETPCAP, and without it the function answers false;
  // EINVAL is accepted because a capability the kernel does not know cannot be held.
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL) return false;
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, capability, 0, 0);
  }
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // Each data element holds 32 capabilities. CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2,
    // so both fall in element 0, with masks 2 and 4.
    const unsigned bit = 1u << (capability % 32);
    data[capability / 32].effective &= ~bit;
    data[capability / 32].inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// In the child: only calls that are safe after fork, then exec.
[[noreturn]] void Exec(const Invocation& iRun, const std::string& iOut, const std::string& iErr,
                       int iStdinFd, int iStdoutFd, char** iArgv, char** iEnvp,
                       char* iShellScript) {
  if (iRun.KeepPermissions && !DropPermissionOverrides()) ::_exit(125);
  if (!iRun.WorkingDir.empty() && ::chdir(iRun.WorkingDir.c_str()) != 0) ::_exit(126);
  int in = iStdinFd;
  if (in < 0 && !iRun.Stdin.empty()) in = ::open(iRun.Stdin.c_str(), O_RDONLY);
  int out = iStdoutFd >= 0 ? iStdoutFd : ::open(iOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err =
      iRun.StderrFd >= 0 ? iRun.StderrFd : ::open(iErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A missing input counts as an error only if one was asked for; otherwise in stays -1 and the
  // program keeps the test's standard input.
  if (out < 0 || err < 0 || (in < 0 && (iRun.StdinData || !iRun.Stdin.empty()))) ::_exit(127);
  if (in >= 0) ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (iRun.StdoutClosed) ::close(1);
  ::signal(SIGPIPE, iRun.IgnoreSigpipe ? SIG_IGN : SIG_DFL);
  // As a shell's foreground job has them, whatever the test was started with.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  // An ignored signal stays ignored across exec, so crossing the limit makes the write fail
  // instead of killing the program. The limit covers every regular file it writes, captured output
  // included.
  if (iRun.FileSizeLimit > 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {rlim_t(iRun.FileSizeLimit), rlim_t(iRun.FileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::alarm(iRun.TimeLimit);
  if (!iRun.Limits.empty()) {
    // sh sets the limits, then becomes the program with the same arguments.
    std::vector<char*> shell = {const_cast<char*>("sh"), const_cast<char*>("-c"), iShellScript};
    // With sh -c, the first argument after the script becomes $0 and the rest $@, so iArgv[0] is
    // what the script executes.
    for (char** arg = iArgv; *arg; ++arg) shell.push_back(*arg);
    shell.push_back(nullptr);
    ::execve("/bin/sh", shell.data(), iEnvp);
    ::_exit(127);
  }
  ::execve(iArgv[0], iArgv, iEnvp);
  ::_exit(127);
}

}  // namespace

// When a pipe or the fork fails, the result keeps Status -1 with Signal 0, which differs from a
// death by signal, where Signal is set.
Result RunHost(const fs::path& iDir, const Invocation& iRun) {
  // A program that stops reading early must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args{COLLAB_HOST};
  args.insert(args.end(), iRun.Args.begin(), iRun.Args.end());
  std::vector<char*> argv = Pointers(args);
  std::vector<std::string> env = Environment(iRun.Env);
  std::vector<char*> envp = Pointers(env);
  const std::string outPath = iRun.Stdout.empty() ? (iDir / ".stdout").string() : iRun.Stdout;
  const std::string errPath = iRun.Stderr.empty() ? (iDir / ".stderr").string() : iRun.Stderr;

  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (iRun.StdinData && ::pipe(inPipe) != 0) return Result();
  if (iRun.StdoutClosedPipe && ::pipe(outPipe) != 0) return Result();
  // Closed before the fork, so neither process holds a reading end and the program's first write
  // already meets a broken pipe.
  if (outPipe[0] >= 0) ::close(outPipe[0]);
  const int stdoutFd = iRun.StdoutFd >= 0 ? iRun.StdoutFd : outPipe[1];

  // The && keeps the program from starting when a limit cannot be set. Both execs keep the process
  // id, so the alarm and the id given to WhileRunning apply to the program itself.
  std::string script = iRun.Limits + " && exec \"$0\" \"$@\"";
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    // If the child kept its copy of the writing end, it would never see the end of its own input.
    if (inPipe[1] >= 0) ::close(inPipe[1]);
    Exec(iRun, outPath, errPath, inPipe[0], stdoutFd, argv.data(), envp.data(), script.data());
  }
  // This runs before any StdinData is written, so a program reading that pipe blocks until the
  // callback returns.
  if (pid > 0 && iRun.WhileRunning) iRun.WhileRunning(pid);
  // The parent must give up its reading end, or the feeder could block forever on a full pipe
  // after the program has gone.
  if (inPipe[0] >= 0) ::close(inPipe[0]);
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  std::thread feeder;
  if (inPipe[1] >= 0) {
    feeder = std::thread([fd = inPipe[1], data = *iRun.StdinData] {
      size_t at = 0;
      while (at < data.size()) {
        // A write may take only part of the data: if 6 of 10 bytes go through, the next round
        // sends the remaining 4.
        ssize_t written = ::write(fd, data.data() + at, data.size() - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;  // the program stopped reading
        at += size_t(written);
      }
      ::close(fd);
    });
  }
  Result result;
  int status = 0;
  struct rusage usage = {};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    if (WIFEXITED(status)) result.Status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    result.MaxResidentKiB = usage.ru_maxrss;
  }
  // Joined after the wait, because the program's exit closes its reading end and so releases a
  // feeder stuck in write.
  if (feeder.joinable()) feeder.join();
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only output that went to the private file is read back; removing it keeps it out of what
  // OtherEntries reports.
  if (iRun.Stdout.empty() && stdoutFd < 0 && !iRun.StdoutClosed) {
    result.Out = ReadFile(outPath);
    fs::remove(outPath);
  }
  if (iRun.Stderr.empty() && iRun.StderrFd < 0) {
    result.Err = ReadFile(errPath);
    fs::remove(errPath);
  }
  return result;
}

// A file that cannot be opened gives an empty string, just like an empty one.
std::string ReadFile(const fs::path& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& iPath, const std::string& iContent) {
  std::ofstream(iPath, std::ios::binary) << iContent;
}

// Empty lines are kept but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& iText) {
  std::vector<std::string> lines;
  std::istringstream in(iText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Matches do not overlap, so "aa" occurs twice in "aaaa". The needle must not be empty, since the
// search advances by its length.
size_t Occurrences(const std::string& iText, const std::string& iNeedle) {
  size_t count = 0;
  for (size_t at = iText.find(iNeedle); at != std::string::npos;
       at = iText.find(iNeedle, at + iNeedle.size()))
    ++count;
  return count;
}

bool MakeDevice(const fs::path& iPath, unsigned iMajor, unsigned iMinor, std::string* oReason) {
  if (::mknod(iPath.c_str(), S_IFCHR | 0666, makedev(iMajor, iMinor)) != 0) {
    *oReason = "mknod " + iPath.string() + ": " + std::strerror(errno);
    return false;
  }
  const int fd = ::open(iPath.c_str(), O_RDWR);
  if (fd < 0) {
    *oReason = "open " + iPath.string() + ": " + std::strerror(errno);
    // The node is removed again, so a failed attempt leaves nothing in the folder.
    fs::remove(iPath);
    return false;
  }
  ::close(fd);
  return true;
}

bool MakeSocketNode(const fs::path& iPath) {
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (sock < 0) return false;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The zeroed structure and the spare byte keep the path terminated; iPath has to fit in what
  // remains.
  std::strncpy(address.sun_path, iPath.c_str(), sizeof address.sun_path - 1);
  const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(sock);
  return bound;
}

bool OpenPseudoTerminal(int& oMaster, int& oTerminal, std::string* oReason) {
  // O_NOCTTY, here and below, keeps the terminal from becoming the test's controlling one. The
  // terminal side can be opened only after grantpt and unlockpt.
  oMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (oMaster < 0 || ::grantpt(oMaster) != 0 || ::unlockpt(oMaster) != 0) {
    *oReason = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (oMaster >= 0) ::close(oMaster);
    return false;
  }
  oTerminal = ::open(::ptsname(oMaster), O_RDWR | O_NOCTTY);
  if (oTerminal < 0) {
    *oReason = std::string("cannot open the terminal: ") + std::strerror(errno);
    ::close(oMaster);
    return false;
  }
  return true;
}

// The overrides are dropped in a forked child, so the test process keeps its own. Exit code 0
// means EACCES; a successful open, another error or a failed drop all answer false.
bool DeniedWithoutOverride(const fs::path& iPath) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!DropPermissionOverrides()) ::_exit(2);
    const int fd = ::open(iPath.c_str(), O_RDONLY);
    ::_exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void HostTest::SetUp() {
  // mkdtemp replaces the six X characters in place, so pattern then holds the real folder name.
  std::string pattern = (fs::temp_directory_path() / "collab-host-e2e.XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  _Dir = pattern;
}

void HostTest::TearDown() {
  fs::remove_all(_Dir);
}

Result HostTest::Run(const std::vector<std::string>& iArgs, long iFileSizeLimit) {
  Invocation run;
  run.Args = iArgs;
  run.FileSizeLimit = iFileSizeLimit;
  return RunHost(_Dir, run);
}

std::string HostTest::Share(const std::string& iScene, const std::string& iName) {
  Result shared = Run({"share", iScene, "-o", Path(iName)});
  // A failed share is recorded but does not stop the test, and the path is returned even then.
  EXPECT_EQ(shared.Status, 0) << shared.Err;
  return Path(iName);
}

// Looks at the top level only and compares bare file names, in no particular order.
std::vector<std::string> HostTest::OtherEntries(const std::vector<std::string>& iKnown) const {
  std::vector<std::string> others;
  for (const fs::directory_entry& entry : fs::directory_iterator(_Dir)) {
    std::string name = entry.path().filename().string();
    if (std::find(iKnown.begin(), iKnown.end(), name) == iKnown.end()) others.push_back(name);
  }
  return others;
}

}  // namespace HostRun
