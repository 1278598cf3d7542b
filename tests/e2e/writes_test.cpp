// SPDX-License-Identifier: Apache-2.0
// Where share writes: devices, FIFOs and sockets written through, symbolic links followed, a
// replaced file's mode and owner kept, read-only files refused, and standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HostRun.h"

namespace {

using namespace HostRun;

const std::string kScene = kExamples + "three-roots.scene";
const std::string kHeader = "collab-session 1 UNICollab\n";

class WritesTest : public HostTest {
 protected:
  // Runs the program once per test to get the expected bytes, so every comparison with _Session
  // relies on the same scene giving the same session each time.
  void SetUp() override {
    HostTest::SetUp();
    // What every share of kScene writes.
    _Session = ReadFile(Share(kScene, "reference.session"));
    // Taken away again so that the folder listings below need to name only what each test itself
    // creates.
    fs::remove(Path("reference.session"));
  }

  // Extra options go after the target, so {"--force"} gives: share SCENE -o TARGET --force.
  Result ShareTo(const std::string& iTarget, std::vector<std::string> iMore = {}) {
    std::vector<std::string> args{"share", kScene, "-o", iTarget};
    args.insert(args.end(), iMore.begin(), iMore.end());
    return Run(args);
  }

  // Uses lstat, so a symbolic link is described itself and not what it points to; the tests on
  // links depend on that. A failed call is reported but does not stop the test, and the zeroed
  // struct that comes back then reads as type '?'.
  struct stat Stat(const std::string& iPath) {
    struct stat info = {};
    EXPECT_EQ(::lstat(iPath.c_str(), &info), 0) << iPath << ": " << std::strerror(errno);
    return info;
  }

  std::string _Session;
};

// The file type bits of a path as ls shows them.
char TypeOf(const struct stat& iInfo) {
  switch (iInfo.st_mode & S_IFMT) {
    case S_IFREG:
      return '-';
    case S_IFCHR:
      return 'c';
    case S_IFIFO:
      return 'p';
    case S_IFSOCK:
      return 's';
    case S_IFLNK:
      return 'l';
    case S_IFDIR:
      return 'd';
  }
  return '?';
}

TEST_F(WritesTest, ExistingTargetsThatAreNoRegularFilesAreWrittenThroughNotReplaced) {
  // A FIFO held open at both ends by the test: the program's writes wait in its buffer.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  // Opening both ends at once keeps a reader present, so the program's open for writing does not
  // wait for one. Nothing is read until the program has ended, so the session must fit in the
  // FIFO's buffer. O_NONBLOCK lets the read at the end return at once if nothing was written.
  const int fifo = ::open(Path("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  ASSERT_TRUE(MakeSocketNode(Path("socket")));
  std::string reason;
  // On Linux 1,3 is the null device and 1,7 the full device, whose writes fail with ENOSPC. Making
  // device nodes usually takes privileges, so a failure here drops only the device cases.
  const bool devices =
      MakeDevice(Path("null"), 1, 3, &reason) && MakeDevice(Path("full"), 1, 7, &reason);

  struct Case {
    std::string Name;
    char Type;
    int Status;
    std::string Says;  // on stderr after "PATH: ", for a failure
  } cases[] = {
      {"fifo", 'p', 0, ""},
      {"socket", 's', 2, "cannot write: No such device or address"},
      {"null", 'c', 0, ""},
      {"full", 'c', 2, "cannot write: No space left on device"},
  };
  for (const Case& c : cases) {
    if (c.Type == 'c' && !devices) continue;
    SCOPED_TRACE(c.Name);
    const struct stat before = Stat(Path(c.Name));
    Result result = ShareTo(Path(c.Name));
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    if (c.Status != 0) {
      EXPECT_EQ(result.Err, "collab-host: " + Path(c.Name) + ": " + c.Says + "\n");
    }
    const struct stat after = Stat(Path(c.Name));
    EXPECT_EQ(TypeOf(after), c.Type);
    // An unchanged inode shows that the node itself was written to; a file renamed over it would
    // have another number even under the same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
  // One byte more than the session, so that anything written after it makes the comparison fail
  // instead of staying unread.
  std::string received(_Session.size() + 1, '\0');
  const ssize_t got = ::read(fifo, received.data(), received.size());
  ::close(fifo);
  // A failed read gives -1, which is taken as length 0, so an empty FIFO shows up as a mismatch
  // and not as a huge substr length.
  EXPECT_EQ(received.substr(0, size_t(got > 0 ? got : 0)), _Session);
  EXPECT_EQ(OtherEntries({"fifo", "socket", "null", "full"}), std::vector<std::string>());
  // Skipped only at the end, once the FIFO and socket cases have been checked.
  if (!devices) GTEST_SKIP() << reason;
}

TEST_F(WritesTest, SymbolicLinksAreFollowedAndTheirTargetReplaced) {
  fs::create_directories(Path("real"));
  WriteFile(Path("real/kept.session"), "old");
  ::chmod(Path("real/kept.session").c_str(), 0640);
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links;  // name, what it points to
    std::string Target;                                      // the file that gets the session
    // 0 stands for a target that does not exist yet, whose mode then comes from the umask.
    mode_t Mode;
  } cases[] = {
      {"relative link to a file", {{"rel", "real/kept.session"}}, "real/kept.session", 0640},
      {"absolute link", {{"abs", Path("real/kept.session")}}, "real/kept.session", 0640},
      {"chain of links", {{"one", "two"}, {"two", "real/kept.session"}}, "real/kept.session", 0640},
      // Relative to the folder of the link, not to the working folder.
      {"link in a folder", {{"real/inner", "kept.session"}}, "real/kept.session", 0640},
      {"dangling link", {{"dangling", "real/new.session"}}, "real/new.session", 0},
  };
  // The umask can only be read by setting it, so it is set to 0 and put back at once, before any
  // file is made or program started.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& [name, to] : c.Links) ASSERT_EQ(::symlink(to.c_str(), Path(name).c_str()), 0);
    // The first link is the one handed to the program; further ones are the later steps of a
    // chain.
    const std::string link = Path(c.Links.front().first);
    Result result = ShareTo(link);
    EXPECT_EQ(result.Status, 0) << result.Err;
    for (const auto& [name, to] : c.Links) {
      EXPECT_EQ(TypeOf(Stat(Path(name))), 'l') << name;
      // The link's text must be unchanged too, as a link recreated with a resolved path would
      // still have type 'l'.
      EXPECT_EQ(fs::read_symlink(Path(name)).string(), to);
      fs::remove(Path(name));
    }
    EXPECT_EQ(ReadFile(Path(c.Target)), _Session);
    // An existing target keeps its 0640; a new one gets 0666 less the umask, for example 0644
    // under 022.
    EXPECT_EQ(Stat(Path(c.Target)).st_mode & 07777, c.Mode ? c.Mode : 0666 & ~mask);
    // Puts the old content back so that the next case cannot pass on the session left by this one.
    // The mode set once before the loop has to outlast this, as later cases expect 0640 again.
    WriteFile(Path("real/kept.session"), "old");
  }
  EXPECT_EQ(OtherEntries({"real"}), std::vector<std::string>());
  std::vector<std::string> inReal;
  for (const fs::directory_entry& entry : fs::directory_iterator(Path("real")))
    inReal.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before they are compared. A
  // temporary file left beside the target would appear here as an extra name.
  std::sort(inReal.begin(), inReal.end());
  EXPECT_EQ(inReal, (std::vector<std::string>{"kept.session", "new.session"}));
}

TEST_F(WritesTest, LinksThatLeadNowhereUsableAreRefused) {
  // The link points to itself, so resolving it ends in ELOOP.
  ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);
  fs::create_directory(Path("folder"));
  ASSERT_EQ(::symlink("folder", Path("to-folder").c_str()), 0);
  struct Case {
    std::string Link;
    std::string Says;
  } cases[] = {
      {"loop", "cannot write: Too many levels of symbolic links"},
      {"to-folder", "cannot write: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Link);
    Result result = ShareTo(Path(c.Link));
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Err, "collab-host: " + Path(c.Link) + ": " + c.Says + "\n");
    EXPECT_EQ(TypeOf(Stat(Path(c.Link))), 'l');
  }
  EXPECT_TRUE(fs::is_empty(Path("folder")));
}

TEST_F(WritesTest, AReplacedFileKeepsItsModeAndOwner) {
  // Only root can give a file to another user, so without root the mode alone is checked.
  const bool root = ::geteuid() == 0;
  for (mode_t mode : {0600, 0640, 0604, 0664, 0755, 02755}) {
    // The trace prints the mode in decimal: 0640 appears as 416.
    SCOPED_TRACE(std::to_string(mode));
    WriteFile(Path("out"), "old");
    // Owned by others, as root can make it; the owner first, as its change clears set-id bits.
    if (root) {
      ASSERT_EQ(::chown(Path("out").c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(::chmod(Path("out").c_str(), mode), 0);
    Result result = ShareTo(Path("out"));
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReadFile(Path("out")), _Session);
    const struct stat info = Stat(Path("out"));
    // The mask takes in the set-id and sticky bits; with 0777 the loss of the 02000 in 02755 would
    // go unseen.
    EXPECT_EQ(info.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(info.st_uid, 1234u);
      EXPECT_EQ(info.st_gid, 5678u);
    }
    fs::remove(Path("out"));
  }
}

// Permission bits do not stop root, and renaming over a file needs write access only to its
// folder, so the refusal has to come from looking at the file's mode.
TEST_F(WritesTest, AReadOnlyFileIsRefusedUnlessForced) {
  struct Case {
    mode_t Mode;
    std::vector<std::string> Options;
    int Status;
  } cases[] = {
      {0444, {}, 2},
      {0400, {}, 2},
      {0444, {"--force"}, 0},
      {0400, {"-f"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + (c.Options.empty() ? "" : " " + c.Options[0]));
    WriteFile(Path("out"), "old");
    ASSERT_EQ(::chmod(Path("out").c_str(), c.Mode), 0);
    Result result = ShareTo(Path("out"), c.Options);
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    if (c.Status == 2) {
      EXPECT_EQ(result.Err, "collab-host: " + Path("out") +
                                ": cannot write: the file is read-only (--force replaces it)\n");
    }
    EXPECT_EQ(ReadFile(Path("out")), c.Status == 0 ? _Session : "old");
    // Forcing replaces the content but not the mode: a 0444 file is still 0444 afterwards.
    EXPECT_EQ(Stat(Path("out")).st_mode & 07777, c.Mode);
    EXPECT_EQ(OtherEntries({"out"}), std::vector<std::string>());
    fs::remove(Path("out"));
  }
}

TEST_F(WritesTest, ShareToStandardOutputFeedsJoinFromStandardInput) {
  Invocation share;
  share.Args = {"share", kScene, "-o", "-"};
  Result shared = Run(share);
  ASSERT_EQ(shared.Status, 0) << shared.Err;
  // Standard output must hold the session and nothing else, since join reads these very bytes; the
  // report therefore goes to stderr.
  EXPECT_EQ(shared.Out, _Session);
  EXPECT_EQ(shared.Err, "shared " + kScene +
                            " into standard output: 2 logs, 3 path records; type UNICollab, "
                            "manager UNI_Editor_Manager\n");

  Invocation join;
  join.Args = {"join", "-"};
  join.StdinData = shared.Out;
  Result joined = Run(join);
  ASSERT_EQ(joined.Status, 0) << joined.Err;
  WriteFile(Path("file.session"), _Session);
  // Joining from a pipe and from a file must print the same text, so the output may not depend on
  // where the session came from.
  EXPECT_EQ(joined.Out, Run({"join", Path("file.session")}).Out);
}

// A terminal gets no session unless asked: standard output is a pseudo-terminal of the test.
TEST_F(WritesTest, ASessionGoesToATerminalOnlyWhenForced) {
  int master = -1;
  int terminal = -1;
  std::string why;
  ASSERT_TRUE(OpenPseudoTerminal(master, terminal, &why)) << why;
  // Both rounds share one terminal, which stays open until the loop is over. Nothing reads the
  // master end, so the forced session must fit in the terminal's buffer. Only the status is
  // checked for it, as a terminal by default turns each newline into a carriage return and
  // newline.
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced" : "not forced");
    Invocation share;
    share.Args = {"share", kScene, "-o", "-"};
    if (forced) share.Args.push_back("--force");
    share.StdoutFd = terminal;
    Result result = Run(share);
    EXPECT_EQ(result.Status, forced ? 0 : 2) << result.Err;
    if (!forced) {
      EXPECT_EQ(result.Err,
                "collab-host: standard output: is a terminal: no session is written to one "
                "(--force writes it)\n");
    }
  }
  ::close(terminal);
  ::close(master);
}

}  // namespace
