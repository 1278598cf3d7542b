// SPDX-License-Identifier: Apache-2.0
// What collab-host costs whatever its input holds: memory that does not grow with what it prints,
// a side-by-side view cut to its width, stderr of a few KiB, and no memory left told as such.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostRun.h"
#include "JORStreamItems.h"
#include "ZAVStandInStreamer.h"

namespace {

using namespace HostRun;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class BoundsTest : public HostTest {
 protected:
  // The session file of these logs and no record, as share writes it.
  std::string WriteSession(const std::string& iName, const std::vector<std::string>& iLogs) {
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    EXPECT_EQ(JORSupport::WriteItems(*streamer, JORSupport::Concat(JORSupport::LogSection(iLogs),
                                                                   JORSupport::Section({}))),
              S_OK);
    const std::vector<uint8_t> bytes = streamer->Save();
    WriteFile(Path(iName),
              "collab-session 1 UNICollab\n" + std::string(bytes.begin(), bytes.end()));
    return Path(iName);
  }

  // The least address space, in 4 MiB steps, in which the run succeeds; 0 when none up to 1 GiB.
  long LeastAddressSpaceKiB(Invocation iRun) {
    for (long kib = 8 << 10; kib <= 1 << 20; kib += 4 << 10) {
      iRun.Limits = "ulimit -v " + std::to_string(kib);
      if (Run(iRun).Status == 0) return kib;
    }
    return 0;
  }
};

// A deep tree prints 2 KiB a node from a few bytes of log, and a long label once per row of the
// side-by-side view: each run gets 24 MiB of address space above what a small join needs, far
// less than what it prints.
TEST_F(BoundsTest, PrintedOutputTakesNoMemoryOfItsOwn) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more than any limit";
  // A chain down to the deepest level, then 16,000 leaves there: 32 MiB printed.
  std::string deep = "ZAVSCENELOG 1 " + std::to_string(1023 + 16000) + "\n";
  for (int d = 0; d < 1023; ++d) deep += std::to_string(d) + "\tA\n";
  for (int i = 0; i < 16000; ++i) deep += "1023\tx\n";
  const std::string deepSession = WriteSession("deep.session", {deep});
  // One root of 2,000 children and one of a 32 KiB label.
  std::string wide = "+ R\n";
  for (int i = 0; i < 2000; ++i) wide += "  - L" + std::to_string(i) + "\n";
  wide += "  - " + std::string(32768, 'W') + "\n";
  WriteFile(Path("wide.scene"), wide);

  Invocation small;
  small.Args = {"join", WriteSession("small.session", {"ZAVSCENELOG 1 1\n0\tA\n"})};
  const long least = LeastAddressSpaceKiB(small);
  ASSERT_GT(least, 0);
  struct Case {
    std::vector<std::string> Args;
    size_t AtLeast;  // bytes printed
  } cases[] = {
      {{"join", deepSession}, size_t(32) << 20},
      {{"demo", Path("wide.scene")}, size_t(2000) * 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    Invocation run;
    run.Args = c.Args;
    run.Stdout = Path("out");
    run.Limits = "ulimit -v " + std::to_string(least + (24 << 10));
    Result result = Run(run);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_GE(fs::file_size(Path("out")), c.AtLeast);
  }
  // The widest row of the view is 80 columns: the label is cut, and marked so.
  const std::vector<std::string> rows = Lines(ReadFile(Path("out")));
  size_t widest = 0;
  for (const std::string& row : rows)
    if (row.rfind("  - ", 0) == 0) widest = std::max(widest, row.size());
  EXPECT_LE(widest, 80u);
  EXPECT_NE(
      std::find(rows.begin(), rows.end(),
                "  - " + std::string(33, 'W') + ">    " + "  - " + std::string(33, 'W') + ">"),
      rows.end());
}

TEST_F(BoundsTest, DemoColumnsFollowTheWidthAsked) {
  WriteFile(Path("long.scene"), "+ R\n  - " + std::string(200, 'x') + "\n");
  struct Case {
    std::vector<std::string> Args;
    int Status;
    size_t Widest;  // of the rows of both trees
  } cases[] = {
      {{"demo", "--width", "40", Path("long.scene")}, 0, 40},
      {{"demo", "--width=200", Path("long.scene")}, 0, 200},
      {{"demo", "--width", "9", Path("long.scene")}, 2, 0},
      {{"demo", "--width", "80x", Path("long.scene")}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[1] + (c.Args.size() > 3 ? " " + c.Args[2] : ""));
    Result result = Run(c.Args);
    ASSERT_EQ(result.Status, c.Status) << result.Err;
    if (c.Status != 0) {
      EXPECT_EQ(result.Err.rfind("collab-host: demo: --width needs a number from 10 to 100000", 0),
                0u)
          << result.Err;
      continue;
    }
    size_t widest = 0;
    for (const std::string& row : Lines(result.Out))
      if (row.rfind("  - x", 0) == 0) widest = std::max(widest, row.size());
    EXPECT_EQ(widest, c.Widest) << result.Out;
  }
}

// Three hundred logs that the service rejects: ten failures named, the rest counted, a few
// progress lines, and the count in the last line.
TEST_F(BoundsTest, ManyFailedReplaysLeaveAFewLinesOnStderr) {
  std::vector<std::string> logs(300, "XAVSCENELOG 1 1\n0\tA\n");
  const std::string session = WriteSession("failing.session", logs);
  Result joined = Run({"join", session});
  ASSERT_EQ(joined.Status, 0) << joined.Err;
  const std::vector<std::string> lines = Lines(joined.Err);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& iLine) {
                            return iLine.find(" failed: E_FAIL") != std::string::npos;
                          }),
            10)
      << joined.Err;
  EXPECT_LE(lines.size(), 24u) << joined.Err;
  EXPECT_LE(joined.Err.size(), 4096u);
  EXPECT_EQ(
      lines.back(),
      "joined " + session + ": 300 logs replayed into a new window (300 failed), 0 nodes expanded");
}

// On a terminal the bar is redrawn in place, at most ten times a second; TERM=dumb, or no TERM,
// gets the lines of a file.
TEST_F(BoundsTest, TheProgressBarIsForTerminalsThatRedraw) {
  std::vector<std::string> logs(2000, "ZAVSCENELOG 1 1\n0\tA\n");
  const std::string session = WriteSession("many.session", logs);
  for (const char* term : {"xterm", "dumb", ""}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    int master = -1;
    int terminal = -1;
    std::string why;
    ASSERT_TRUE(OpenPseudoTerminal(master, terminal, &why)) << why;
    Invocation run;
    run.Args = {"join", session};
    run.StderrFd = terminal;
    run.Env = {{"TERM", term}};
    Result result = Run(run);
    ::close(terminal);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
      shown.append(buffer, size_t(got));
    ::close(master);
    ASSERT_EQ(result.Status, 0) << shown;
    // A terminal turns each newline into "\r\n".
    const size_t redraws = Occurrences(shown, "\r") - Occurrences(shown, "\n");
    if (std::string(term) == "xterm") {
      EXPECT_GE(redraws, 1u) << shown;
      EXPECT_LE(redraws, size_t(result.Seconds * 10) + 2) << shown;
      EXPECT_NE(shown.find("2000/2000 ended"), std::string::npos) << shown;
    } else {
      EXPECT_EQ(redraws, 0u) << shown;
      EXPECT_NE(shown.find("replays: 2000 of 2000 ended"), std::string::npos) << shown;
    }
  }
}

// Memory that runs out is told in one line with status 2: standard input is read into a buffer
// as large as the largest session, which the limit leaves no room for.
TEST_F(BoundsTest, NoMemoryLeftIsToldAsSuch) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more than any limit";
  // Longer than a header, so that the rest is read into that buffer.
  const std::string session =
      WriteSession("small.session", {"ZAVSCENELOG 1 1\n0\t" + std::string(1000, 'A') + "\n"});
  Invocation fromFile;
  fromFile.Args = {"dump", session};
  const long least = LeastAddressSpaceKiB(fromFile);
  ASSERT_GT(least, 0);
  Invocation piped;
  piped.Args = {"dump", "-"};
  piped.StdinData = ReadFile(session);
  piped.Limits = "ulimit -v " + std::to_string(least + (16 << 10));
  Result result = Run(piped);
  EXPECT_EQ(result.Status, 2);
  EXPECT_EQ(result.Err, "collab-host: out of memory\n");
  EXPECT_EQ(result.Out, "");
}

}  // namespace
