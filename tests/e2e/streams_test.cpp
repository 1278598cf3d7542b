// SPDX-License-Identifier: Apache-2.0
// Standard streams and signals as Unix tools meet them: -o through a descriptor's name, a write
// cut by the file size limit or a signal, options in getopt's forms, and messages that all begin
// with the program's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HostRun.h"

namespace {

using namespace HostRun;

const std::string kScene = kExamples + "three-roots.scene";

class StreamsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    _Session = ReadFile(Share(kScene, "reference.session"));
  }
  std::string _Session;
};

// Each name of standard output is written through the descriptor, a pipe as a pipe and a file
// opened to append as an append; the report line then goes to stderr, as for "-".
TEST_F(StreamsTest, DescriptorNamesAreWrittenThroughNotReplaced) {
  ASSERT_EQ(::symlink("/dev/stdout", Path("link-to-stdout").c_str()), 0);
  for (const std::string& name : {std::string("/dev/stdout"), std::string("/dev/fd/1"),
                                  std::string("/proc/self/fd/1"), Path("link-to-stdout")}) {
    for (bool pipe : {true, false}) {
      SCOPED_TRACE(name + (pipe ? " into a pipe" : " appended to a file"));
      int ends[2] = {-1, -1};
      if (pipe) {
        ASSERT_EQ(::pipe(ends), 0);
      } else {
        WriteFile(Path("app.log"), "earlier lines\n");
        ends[1] = ::open(Path("app.log").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(ends[1], 0);
      }
      struct stat before = {};
      ::fstat(ends[1], &before);
      Invocation share;
      share.Args = {"share", kScene, "-o", name};
      share.StdoutFd = ends[1];
      Result result = Run(share);
      ::close(ends[1]);
      EXPECT_EQ(result.Status, 0) << result.Err;
      EXPECT_EQ(result.Err.rfind("shared " + kScene + " into standard output: ", 0), 0u)
          << result.Err;
      std::string written;
      if (pipe) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
          written.append(buffer, size_t(got));
        ::close(ends[0]);
        EXPECT_EQ(written, _Session);
      } else {
        EXPECT_EQ(ReadFile(Path("app.log")), "earlier lines\n" + _Session);
        struct stat after = {};
        ASSERT_EQ(::stat(Path("app.log").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
      EXPECT_EQ(OtherEntries({"reference.session", "app.log", "link-to-stdout"}),
                std::vector<std::string>());
    }
  }
}

// A write past the file size limit (set by the shell's ulimit, SIGXFSZ left as it is) is a
// failure with its reason, and leaves no temporary file.
TEST_F(StreamsTest, AWritePastTheFileSizeLimitFailsWithoutLeavingAFile) {
  struct Case {
    std::vector<std::string> Args;
    std::string Stdout;
    std::string Says;
  } cases[] = {
      {{"share", kExamples + "assembly.scene", "-o", Path("out.session")},
       "",
       Path("out.session") + ": cannot write: File too large"},
      {{"demo", kExamples + "assembly.scene"},
       Path("demo.txt"),
       "cannot write to standard output: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    Invocation run;
    run.Args = c.Args;
    run.Stdout = c.Stdout;
    run.Limits = "ulimit -f 1";  // 512 bytes
    Result result = Run(run);
    EXPECT_EQ(result.Signal, 0);
    EXPECT_EQ(result.Status, 2);
    ASSERT_FALSE(result.Err.empty());
    EXPECT_EQ(Lines(result.Err).back(), "collab-host: " + c.Says);
    EXPECT_EQ(OtherEntries({"reference.session", "demo.txt"}), std::vector<std::string>());
  }
}

// SIGTERM, SIGINT and SIGHUP while the session is written: the temporary file goes, and the
// program ends by the signal. The scene is large enough for the write to be caught.
TEST_F(StreamsTest, ASignalDuringAWriteRemovesTheTemporaryFile) {
  WriteFile(Path("big.scene"), "- " + std::string(size_t(24) << 20, 'x') + "\n");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    bool caught = false;
    Invocation run;
    run.Args = {"share", Path("big.scene"), "-o", Path("out.session")};
    run.WhileRunning = [&](pid_t iPid) {
      // The temporary file is ".out.session.XXXXXX" beside the target.
      while (!caught) {
        for (const fs::directory_entry& entry : fs::directory_iterator(_Dir))
          if (entry.path().filename().string().rfind(".out.session.", 0) == 0) caught = true;
        if (caught) ::kill(iPid, signal);
        siginfo_t ended = {};
        if (::waitid(P_PID, id_t(iPid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0)
          break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    };
    Result result = Run(run);
    ASSERT_TRUE(caught) << "the write ended before its temporary file was seen";
    EXPECT_EQ(result.Signal, signal);
    EXPECT_EQ(OtherEntries({"reference.session", "big.scene"}), std::vector<std::string>());
  }
}

// A signal once the session is in place under its name still ends the program by the signal, and
// says that the file is whole. The program may end before the signal comes: then it is tried again.
TEST_F(StreamsTest, ASignalAfterTheFinalRenameSaysTheFileIsWhole) {
  WriteFile(Path("big.scene"), "- " + std::string(size_t(8) << 20, 'x') + "\n");
  const std::string reference = ReadFile(Share(Path("big.scene"), "big-reference.session"));
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    fs::remove(Path("out.session"));
    bool sent = false;
    Invocation run;
    run.Args = {"share", Path("big.scene"), "-o", Path("out.session")};
    run.WhileRunning = [&](pid_t iPid) {
      while (!sent) {
        if (fs::exists(Path("out.session"))) sent = ::kill(iPid, SIGINT) == 0;
        siginfo_t ended = {};
        if (::waitid(P_PID, id_t(iPid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0)
          break;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    };
    Result result = Run(run);
    if (result.Signal == 0) {
      // Ended before the signal: a plain success.
      EXPECT_EQ(result.Status, 0) << result.Err;
      continue;
    }
    caught = true;
    EXPECT_EQ(result.Signal, SIGINT);
    ASSERT_FALSE(result.Err.empty()) << "the signal after the rename said nothing";
    EXPECT_EQ(Lines(result.Err).back(), "collab-host: " + Path("out.session") +
                                            ": the session was written whole before the signal");
    EXPECT_EQ(ReadFile(Path("out.session")), reference);
  }
  if (!caught) GTEST_SKIP() << "every share ended before the signal reached it";
}

// getopt's forms of an option's value, short flags in one argument, and "--" before an operand
// that begins with a dash.
TEST_F(StreamsTest, OptionsTakeTheirValuesAsGetoptDoes) {
  WriteFile(Path("-dash.scene"), ReadFile(kScene));
  const std::vector<std::vector<std::string>> forms = {
      {"share", kScene, "-oout.session"},
      {"share", kScene, "-o", "out.session"},
      {"share", kScene, "--output=out.session"},
      {"share", kScene, "--output", "out.session"},
      {"share", "-fo", "out.session", kScene},
      {"share", "-o", "out.session", "--", "-dash.scene"},
  };
  for (const std::vector<std::string>& args : forms) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    Invocation run;
    run.Args = args;
    run.WorkingDir = _Dir.string();
    Result result = Run(run);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReadFile(Path("out.session")), _Session);
    fs::remove(Path("out.session"));
  }
}

// Every message names the program first, then the file it is about.
TEST_F(StreamsTest, EveryMessageBeginsWithTheProgramsName) {
  WriteFile(Path("empty.session"), "");
  struct Case {
    std::vector<std::string> Args;
    std::string Says;
  } cases[] = {
      {{"join", Path("missing.session")}, Path("missing.session") + ": cannot read: "},
      {{"join", Path("empty.session")}, Path("empty.session") + ": empty, no session in it"},
      // Standard input is an empty pipe.
      {{"join", "-"}, "standard input: empty, no session in it"},
      {{"share", kExamples + "refuse.scene", "-o", Path("out")},
       kExamples + "refuse.scene: StreamDataStructure failed: E_FAIL (0x80004005)"},
      {{"share", kScene, "-o", Path("nowhere/out")}, Path("nowhere/out") + ": cannot write: "},
      {{"share", kScene, "--force=yes", "-o", Path("out")}, "share: --force takes no value"},
      {{"share", kScene, "-x"}, "share: unknown option '-x'"},
      {{"--output", Path("out"), "share", kScene}, "unknown option '--output'"},
      {{"demo", "--width"}, "demo: --width needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Says);
    Invocation run;
    run.Args = c.Args;
    run.StdinData = std::string();
    Result result = Run(run);
    EXPECT_NE(result.Status, 0);
    // The framed notification is the only text of another form.
    for (const std::string& line : Lines(result.Err)) {
      if (line[0] != '+' && line[0] != '|') {
        EXPECT_EQ(line.rfind("collab-host: ", 0), 0u) << line;
      }
    }
    EXPECT_NE(result.Err.find("collab-host: " + c.Says), std::string::npos) << result.Err;
  }
  EXPECT_FALSE(fs::exists(Path("out")));
}

}  // namespace
