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
  const std::string session =
      WriteSession(JORSupport::HostileSession(JORSupport::HostileFamily::WideEmpty, kSessionBytes));
  const HostRun::Result run = Run(std::vector<std::string>{"join", "--report", session});
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::string stopped;
  for (const std::string& line : HostRun::Lines(run.Out))
    if (line.rfind("# stopped: ", 0) == 0) stopped = line;
  EXPECT_NE(stopped.find("reached its work limit with "), std::string::npos) << stopped;
  EXPECT_NE(stopped.find(" replays ended, and expanded nothing more"), std::string::npos)
      << stopped;
  EXPECT_NE(stopped.find("repeat labels along their paths"), std::string::npos) << stopped;
  EXPECT_NE(stopped.find("--exact-paths"), std::string::npos) << stopped;

  HostRun::WriteFile(Path("small.scene"), "+ P\n  + Q\n");
  ASSERT_EQ(Run(std::vector<std::string>{"share", Path("small.scene"), "-o", Path("small.session")})
                .Status,
            0);
  const HostRun::Result small =
      Run(std::vector<std::string>{"join", "--report", Path("small.session")});
  EXPECT_EQ(small.Out.find("# stopped"), std::string::npos) << small.Out;
}

}  // namespace
