// SPDX-License-Identifier: Apache-2.0
// Standard output and standard error that cannot be written: a full device, a closed pipe.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "HostRun.h"

namespace {

using namespace HostRun;

class OutputTest : public HostTest {
 protected:
  // The full device's numbers: every write fails with ENOSPC.
  void MakeFullDevice() {
    std::string reason;
    if (!MakeDevice(Path("full"), 1, 7, &reason)) GTEST_SKIP() << reason;
  }
};

const std::string kNoSpace =
    "collab-host: cannot write to standard output: No space left on device";

TEST_F(OutputTest, AFullStandardOutputFailsTheCommandWithOneMessage) {
  MakeFullDevice();
  if (IsSkipped()) return;
  const std::string session = Share(kExamples + "three-roots.scene");
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"share", "--help"},
      {"dump", session},
      {"join", session},
      {"demo", kExamples + "three-roots.scene"},
      {"share", kExamples + "three-roots.scene", "-o", "-"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + " " + args.back());
    Invocation run;
    run.Args = args;
    run.Stdout = Path("full");
    Result result = Run(run);
    EXPECT_EQ(result.Status, 2) << result.Err;
    EXPECT_EQ(Occurrences(result.Err, "cannot write"), 1u) << result.Err;
    ASSERT_FALSE(result.Err.empty());
    EXPECT_EQ(Lines(result.Err).back(), kNoSpace);
  }
}

TEST_F(OutputTest, AFullStandardErrorFailsTheCommand) {
  MakeFullDevice();
  if (IsSkipped()) return;
  const std::string session = Share(kExamples + "three-roots.scene");
  struct Case {
    std::vector<std::string> Args;
    std::string Out;  // what still reaches standard output
  } cases[] = {
      // The tree is whole; the progress lines and the summary are lost.
      {{"join", session}, "+ P\n  + A\n    + C\n    - D\n  - B\n    - E\n- S\n  - R2\n"},
      // A failing command keeps failing with its own status.
      {{"dump", Path("missing.session")}, ""},
      {{"frobnicate"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    Invocation run;
    run.Args = c.Args;
    run.Stderr = Path("full");
    Result result = Run(run);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, c.Out);
  }
}

// Standard output is for data: a share into a file writes nothing there, its status line goes
// to standard error, so a closed or full standard output does not fail it.
TEST_F(OutputTest, ShareIntoAFileLeavesStandardOutputAlone) {
  MakeFullDevice();
  if (IsSkipped()) return;
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "full");
    Invocation run;
    run.Args = {"share", kExamples + "three-roots.scene", "-o", Path("out.session")};
    if (closed)
      run.StdoutClosed = true;
    else
      run.Stdout = Path("full");
    Result result = Run(run);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "shared " + kExamples + "three-roots.scene into " + Path("out.session") +
                              ": 2 logs, 3 path records; type UNICollab, manager "
                              "UNI_Editor_Manager\n");
    EXPECT_EQ(ReadFile(Path("out.session")), ReadFile(Share(kExamples + "three-roots.scene")));
  }
}

// A reader that goes away ends the program: SIGPIPE kills it quietly, and when SIGPIPE is
// ignored the first EPIPE ends its output with one message.
TEST_F(OutputTest, AClosedPipeIsNoMessageStorm) {
  // Many lines on both streams: two hundred roots give two hundred logs to replay.
  std::string scene;
  for (int i = 0; i < 200; ++i) scene += "+ R" + std::to_string(i) + "\n  - C\n";
  WriteFile(Path("many.scene"), scene);
  const std::string session = Share(Path("many.scene"));
  for (bool ignored : {false, true}) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"join", session}, {"dump", session}, {"demo", Path("many.scene")}}) {
      SCOPED_TRACE(args[0] + (ignored ? ", SIGPIPE ignored" : ", SIGPIPE default"));
      Invocation run;
      run.Args = args;
      run.StdoutClosedPipe = true;
      run.IgnoreSigpipe = ignored;
      Result result = Run(run);
      if (ignored) {
        EXPECT_EQ(result.Status, 2) << result.Err;
        EXPECT_EQ(Occurrences(result.Err, "Broken pipe"), 1u) << result.Err;
        EXPECT_EQ(Lines(result.Err).back(),
                  "collab-host: cannot write to standard output: Broken pipe");
      } else {
        EXPECT_EQ(result.Signal, SIGPIPE) << result.Err;
        EXPECT_EQ(Occurrences(result.Err, "Broken pipe"), 0u) << result.Err;
      }
    }
  }
}

}  // namespace
