// SPDX-License-Identifier: Apache-2.0
// A session built to make the expansion restore work without end: collab-host join stops the
// restore at its work limit, tells why on stderr, and still shows the window and exits 0.
#include <gtest/gtest.h>

#include <string>

#include "HostRun.h"
#include "JORHostileSessions.h"
#include "ZAVStandInStreamer.h"

namespace {

// Hostile sessions are made about this size.
constexpr size_t kSessionBytes = size_t{256} << 10;

class RestoreLimitTest : public HostRun::HostTest {
 protected:
  // The session file of iItems, as share writes it.
  std::string WriteSession(const JORSupport::Items& iItems) {
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    EXPECT_EQ(JORSupport::WriteItems(*streamer, iItems), S_OK);
    const std::vector<uint8_t> bytes = streamer->Save();
    HostRun::WriteFile(Path("hostile.session"),
                       "collab-session 1 UNICollab\n" + std::string(bytes.begin(), bytes.end()));
    return Path("hostile.session");
  }
};

TEST_F(RestoreLimitTest, JoinSaysTheRestoreWasCutShortAndWhy) {
  const std::string session =
      WriteSession(JORSupport::HostileSession(JORSupport::HostileFamily::WideEmpty, kSessionBytes));
  const HostRun::Result run = Run(std::vector<std::string>{"join", session});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("Session restore stopped early"), std::string::npos) << run.Err;
  // The frame wraps the text: read it as one line of words.
  std::string words;
  for (const std::string& line : HostRun::Lines(run.Err)) {
    if (line.size() < 4 || line[0] != '|') continue;
    std::string text = line.substr(2, line.size() - 4);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    words += (words.empty() ? "" : " ") + text;
  }
  // Why in a person's words, and what to do about it.
  EXPECT_NE(words.find("labels along them"), std::string::npos) << words;
  EXPECT_NE(words.find("restore stopped there."), std::string::npos) << words;
  EXPECT_NE(words.find("exact paths restores such a tree in full."), std::string::npos) << words;
  EXPECT_EQ(HostRun::Occurrences(run.Err, "Session restore stopped early"), 1u);
  // And the last line counts it with the join's other outcomes.
  const std::vector<std::string> lines = HostRun::Lines(run.Err);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("expansion restore cut short)"), std::string::npos) << lines.back();
  // The window is printed, with the root that a pass expanded before the restore stopped.
  EXPECT_EQ(run.Out.rfind('+', 0), 0u) << run.Out.substr(0, 40);
}

// The report says when the restore stopped and why, and what to share instead; a join that was
// not stopped says nothing of it.
TEST_F(RestoreLimitTest, ReportSaysWhenTheRestoreStoppedAndWhy) {
  // The "# stopped:" line of a join --report of iSession, empty when there is none.
  const auto stoppedLine = [&](const std::string& iSession) {
    const HostRun::Result run = Run(std::vector<std::string>{"join", "--report", iSession});
    EXPECT_EQ(run.Status, 0) << run.Err;
    for (const std::string& line : HostRun::Lines(run.Out))
      if (line.rfind("# stopped: ", 0) == 0) return line;
    return std::string();
  };
  // A wide node that every entry matches, and logs that replay nothing: it stops at a later end.
  const std::string wide = stoppedLine(WriteSession(
      JORSupport::HostileSession(JORSupport::HostileFamily::WideEmpty, kSessionBytes)));
  const std::string kWith = "reached its work limit with ";
  ASSERT_NE(wide.find(kWith), std::string::npos) << wide;
  EXPECT_GT(std::stol(wide.substr(wide.find(kWith) + kWith.size())), 0) << wide;
  EXPECT_NE(wide.find(" replays ended, and expanded nothing more"), std::string::npos) << wide;
  EXPECT_NE(wide.find("repeat labels along their paths"), std::string::npos) << wide;
  EXPECT_NE(wide.find("--exact-paths"), std::string::npos) << wide;

  // A chain of one label with a leaf of another at every level, one log: it stops in the pass
  // made as the section is read, before its replay ends.
  std::string chain;
  for (int level = 0; level < 240; ++level)
    chain += std::string(size_t(2 * level), ' ') + "+ a\n" +
             std::string(size_t(2 * level + 2), ' ') + "+ b\n";
  HostRun::WriteFile(Path("chain.scene"), chain);
  ASSERT_EQ(Run(std::vector<std::string>{"share", Path("chain.scene"), "-o", Path("chain.session")})
                .Status,
            0);
  EXPECT_NE(stoppedLine(Path("chain.session")).find(kWith + "0 of 1 replay ended"),
            std::string::npos);

  HostRun::WriteFile(Path("small.scene"), "+ P\n  + Q\n");
  ASSERT_EQ(Run(std::vector<std::string>{"share", Path("small.scene"), "-o", Path("small.session")})
                .Status,
            0);
  EXPECT_EQ(stoppedLine(Path("small.session")), "");
}

}  // namespace
