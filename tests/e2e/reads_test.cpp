// SPDX-License-Identifier: Apache-2.0
// What collab-host reads: sessions from a path or standard input, the header line before
// anything else, the largest session, and scenes that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HostRun.h"

namespace {

using namespace HostRun;

// The largest session file, as docs/session-format.md gives it.
constexpr size_t kMaxSessionSize = size_t(64) << 20;
const std::string kHeader = "collab-session 1 UNICollab\n";
const std::string kNotASession = ": byte 0: not a session file (no \"collab-session\" header)";
const std::string kTooLarge =
    ": byte 67108864: the session is larger than 64 MiB, the largest session file";

class ReadsTest : public HostTest {
 protected:
  // A file of iSize bytes that begins with iStart; the rest is a hole that reads as zeros.
  std::string Sparse(const std::string& iName, const std::string& iStart, off_t iSize) {
    WriteFile(Path(iName), iStart);
    EXPECT_EQ(::truncate(Path(iName).c_str(), iSize), 0) << std::strerror(errno);
    return Path(iName);
  }

  struct Rejection {
    const char* Name;
    Invocation Run;
    std::string Says;  // the one line on stderr
  };
  // Each ends at once with exit 2, one line, and without taking the input into memory.
  void ExpectRejectedAtOnce(std::vector<Rejection> iCases) {
    for (Rejection& c : iCases) {
      SCOPED_TRACE(c.Name);
      c.Run.TimeLimit = 20;
      Result result = Run(c.Run);
      EXPECT_EQ(result.Status, 2) << "signal " << result.Signal;
      EXPECT_EQ(result.Err, "collab-host: " + c.Says + "\n");
      EXPECT_LT(result.Seconds, 10.0);
      EXPECT_LT(result.MaxResidentKiB, 256L << 10);
    }
  }
};

Invocation Args(std::vector<std::string> iArgs) {
  Invocation run;
  run.Args = std::move(iArgs);
  return run;
}

Invocation FromStdin(std::vector<std::string> iArgs, const std::string& iStdin) {
  Invocation run = Args(std::move(iArgs));
  run.Stdin = iStdin;
  return run;
}

TEST_F(ReadsTest, LargeFilesAreJudgedByTheirHeaderAndSizeBeforeTheyAreRead) {
  const off_t k2GiB = off_t(2) << 30;
  const std::string zeros = Sparse("zeros", "", k2GiB);
  const std::string large = Sparse("large.session", kHeader + "ZBBS", k2GiB);
  ExpectRejectedAtOnce({
      {"join, 2 GiB of zeros", Args({"join", zeros}), zeros + kNotASession},
      {"dump, 2 GiB of zeros", Args({"dump", zeros}), zeros + kNotASession},
      {"join -, 2 GiB of zeros", FromStdin({"join", "-"}, zeros), "standard input" + kNotASession},
      {"join, a 2 GiB session", Args({"join", large}), large + kTooLarge},
      {"dump, a 2 GiB session", Args({"dump", large}), large + kTooLarge},
      {"share, 2 GiB of zeros", Args({"share", zeros, "-o", Path("out")}),
       zeros + ": the scene is larger than 64 MiB, the largest scene file"},
  });
  EXPECT_FALSE(fs::exists(Path("out")));
}

// A zero-filled device never ends: only the header decides.
TEST_F(ReadsTest, AnEndlessDeviceIsRejectedAtItsFirstByte) {
  std::string reason;
  if (!MakeDevice(Path("zero"), 1, 5, &reason)) GTEST_SKIP() << reason;
  const std::string zero = Path("zero");
  ExpectRejectedAtOnce({
      {"join", Args({"join", zero}), zero + kNotASession},
      {"dump", Args({"dump", zero}), zero + kNotASession},
      {"join -", FromStdin({"join", "-"}, zero), "standard input" + kNotASession},
      {"dump -", FromStdin({"dump", "-"}, zero), "standard input" + kNotASession},
      // A scene is read up to the limit, then refused.
      {"share", Args({"share", zero, "-o", Path("out")}),
       zero + ": the scene is larger than 64 MiB, the largest scene file"},
      {"demo", Args({"demo", zero}),
       zero + ": the scene is larger than 64 MiB, the largest scene file"},
  });
  EXPECT_FALSE(fs::exists(Path("out")));
}

// A session of exactly the largest size is read, from a file and from a pipe; one byte more is
// refused either way.
TEST_F(ReadsTest, TheLargestSessionIsReadAndOneByteMoreIsNot) {
  const std::string shared = ReadFile(Share(kExamples + "three-roots.scene"));
  const std::string streamerHeader = shared.substr(kHeader.size(), 8);
  // One text item fills the file: its tag, its 4-byte count, then the text and its NUL.
  const size_t count = kMaxSessionSize - kHeader.size() - 8 - 5;
  std::string largest = kHeader + streamerHeader + "T";
  for (int shift = 0; shift < 32; shift += 8) largest += char((count >> shift) & 0xFF);
  largest += std::string(count - 1, 'a') + '\0';
  ASSERT_EQ(largest.size(), kMaxSessionSize);
  WriteFile(Path("largest.session"), largest);
  WriteFile(Path("larger.session"), largest + "I");

  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "through a pipe" : "from the file");
    for (const char* name : {"largest.session", "larger.session"}) {
      SCOPED_TRACE(name);
      const bool fits = std::string(name) == "largest.session";
      // join, whose output stays small: the stream holds no log count, so nothing is restored.
      Invocation run = Args({"join", piped ? "-" : Path(name)});
      if (piped) run.StdinData = fits ? largest : largest + "I";
      Result result = Run(run);
      if (fits) {
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_NE(result.Err.find(": nothing to restore"), std::string::npos) << result.Err;
      } else {
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(result.Err,
                  "collab-host: " + (piped ? std::string("standard input") : Path(name)) +
                      kTooLarge + "\n");
      }
    }
  }
}

// Every path record repeats the labels above its node: a deep chain of expanded nodes gives a
// session far larger than its scene.
TEST_F(ReadsTest, ShareWritesNoSessionThatJoinWouldRefuse) {
  std::string scene;
  const std::string label(140, 'n');
  for (int depth = 0; depth < 1000; ++depth)
    scene += std::string(size_t(depth) * 2, ' ') + "+ " + label + "\n";
  WriteFile(Path("deep.scene"), scene);
  WriteFile(Path("out"), "kept");
  Result result = Run({"share", Path("deep.scene"), "-o", Path("out")});
  EXPECT_EQ(result.Status, 2);
  EXPECT_NE(result.Err.find(Path("out") + ": cannot write: the session would be "),
            std::string::npos)
      << result.Err;
  EXPECT_NE(result.Err.find(" bytes, larger than 64 MiB, the largest session file\n"),
            std::string::npos)
      << result.Err;
  EXPECT_EQ(ReadFile(Path("out")), "kept");
}

TEST_F(ReadsTest, JoinAndDumpReadStandardInputForADash) {
  const std::string session = Share(kExamples + "three-roots.scene");
  const std::string bytes = ReadFile(session);
  // A file named "-" is reached by a path that says so.
  WriteFile(Path("-"), bytes);
  for (const char* command : {"join", "dump"}) {
    SCOPED_TRACE(command);
    Result byPath = Run({command, session});
    ASSERT_EQ(byPath.Status, 0) << byPath.Err;
    Invocation piped = Args({command, "-"});
    piped.StdinData = bytes;
    Invocation redirected = FromStdin({command, "-"}, session);
    Invocation dashFile = Args({command, "./-"});
    dashFile.WorkingDir = _Dir.string();
    for (const Invocation& run : {piped, redirected, dashFile}) {
      Result result = Run(run);
      EXPECT_EQ(result.Status, 0) << result.Err;
      EXPECT_EQ(result.Out, byPath.Out);
    }
  }
  Invocation piped = Args({"join", "-"});
  piped.StdinData = bytes;
  Result joined = Run(piped);
  EXPECT_EQ(Lines(joined.Err).back(),
            "joined standard input: 2 logs replayed into a new window, 3 nodes expanded");
}

// Scenes fail as sessions do: exit 2 and one line with the reason.
TEST_F(ReadsTest, ScenesAndSessionsThatCannotBeReadSayWhy) {
  fs::create_directory(Path("folder"));
  WriteFile(Path("locked.scene"), "+ Bike\n");
  ::chmod(Path("locked.scene").c_str(), 0);
  // A socket cannot be opened as a file.
  ASSERT_TRUE(MakeSocketNode(Path("socket")));
  ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);

  struct Case {
    std::string Path;
    std::string Reason;
  } inputs[] = {
      {Path("folder"), "Is a directory"},
      {Path("missing"), "No such file or directory"},
      {Path("socket"), "No such device or address"},
      {Path("loop"), "Too many levels of symbolic links"},
      {Path("locked.scene"), "Permission denied"},
  };
  const bool denied = DeniedWithoutOverride(Path("locked.scene"));
  for (const Case& c : inputs) {
    if (c.Reason == "Permission denied" && !denied) continue;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"share", c.Path, "-o", Path("out")},
                                               {"demo", c.Path},
                                               {"join", c.Path},
                                               {"dump", c.Path}}) {
      SCOPED_TRACE(args[0] + " " + c.Path);
      Invocation run = Args(args);
      run.KeepPermissions = denied;
      Result result = Run(run);
      EXPECT_EQ(result.Status, 2);
      EXPECT_EQ(result.Err, "collab-host: " + c.Path + ": cannot read: " + c.Reason + "\n");
    }
  }
  EXPECT_FALSE(fs::exists(Path("out")));
  if (!denied) GTEST_SKIP() << "this process reads files whatever their permissions";
}

}  // namespace
