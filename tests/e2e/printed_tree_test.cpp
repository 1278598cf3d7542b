// SPDX-License-Identifier: Apache-2.0
// The tree join and demo print: every label escaped so that the printed tree, shared again,
// gives the session's logs, and nothing on standard output that a terminal acts on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "HostRun.h"
#include "JORWorldSupport.h"
#include "ZAVStandInScene.h"

namespace {

using namespace HostRun;

// The value of every "log k" row of a dump: a log's text as dump quotes it.
std::vector<std::string> LogRows(const std::string& iDump) {
  std::vector<std::string> logs;
  for (const std::string& line : Lines(iDump)) {
    const size_t role = line.rfind("  log ");
    if (line.find("  text  ") == std::string::npos || role == std::string::npos) continue;
    const size_t open = line.find('"');
    const size_t close = line.rfind('"', role);
    logs.push_back(line.substr(open, close + 1 - open));
  }
  return logs;
}

// The first byte below 0x20 other than a newline, or 0x7F; -1 when there is none.
int FirstControlByte(const std::string& iText) {
  for (unsigned char c : iText)
    if ((c < 0x20 && c != '\n') || c == 0x7F) return c;
  return -1;
}

class PrintedTreeTest : public HostTest {
 protected:
  // Shares the scene text, joins the session and shares the printed tree again: both sessions
  // must hold the same logs, and the printed tree must be the scene as its logs replay it.
  void ExpectSharedAgainGivesTheSameLogs(const std::string& iSceneText) {
    WriteFile(Path("first.scene"), iSceneText);
    const std::string first = Share(Path("first.scene"), "first.session");
    Result joined = Run({"join", first});
    ASSERT_EQ(joined.Status, 0) << joined.Err;
    EXPECT_EQ(FirstControlByte(joined.Out), -1) << joined.Out;
    ZAVStandIn::Scene shared, printed;
    ZAVStandIn::SceneError error;
    ASSERT_TRUE(ZAVStandIn::ParseScene(iSceneText, shared, &error)) << error.ToString();
    ASSERT_TRUE(ZAVStandIn::ParseScene(joined.Out, printed, &error)) << error.ToString() << "\n"
                                                                     << joined.Out;
    EXPECT_EQ(JORSupport::Collapsed(printed), JORSupport::Collapsed(shared)) << joined.Out;

    WriteFile(Path("again.scene"), joined.Out);
    const std::string again = Share(Path("again.scene"), "again.session");
    Result firstDump = Run({"dump", first});
    Result againDump = Run({"dump", again});
    ASSERT_EQ(firstDump.Status, 0) << firstDump.Err;
    ASSERT_EQ(againDump.Status, 0) << againDump.Err;
    EXPECT_FALSE(LogRows(firstDump.Out).empty()) << firstDump.Out;
    EXPECT_EQ(LogRows(againDump.Out), LogRows(firstDump.Out));
  }
};

TEST_F(PrintedTreeTest, LabelsThatLookLikeSceneSyntaxComeBackAsTheyWere) {
  struct Case {
    const char* Name;
    std::vector<std::string> Lines;
  } cases[] = {
      {"a newline that would forge a node", {"A\n- forged"}},
      {"a flag of the label's own", {"R {refuse}"}},
      {"a separator inside a line", {"A | B"}},
      {"a bar before the next line", {"A |", "B"}},
      {"outer spaces", {"  A  "}},
      {"one empty line", {""}},
      {"no line", {}},
      {"empty lines around one", {"", "A", ""}},
      {"a leading #, + or -", {"# x", "+ y", "- z"}},
      {"tab and backslashes", {"a\tb\\n\\"}},
      {"control bytes of an escape sequence", {"\x1B]0;title\x07\x1B[2J\r\x7F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Below a plain root and as a root of its own, where a flag would be read.
    ZAVStandIn::Scene scene;
    ZAVStandIn::SceneNode node;
    node.Lines = c.Lines;
    scene.Nodes.push_back(node);
    node.Depth = 1;
    scene.Nodes.push_back(node);
    ExpectSharedAgainGivesTheSameLogs(ZAVStandIn::FormatScene(scene));
  }
}

TEST_F(PrintedTreeTest, RandomLabelsOfAnyBytesComeBackFromTheirPrintedTree) {
  std::mt19937 random(7411);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSharedAgainGivesTheSameLogs(
        ZAVStandIn::FormatScene(JORSupport::RandomLabelScene(random, 40, false)));
  }
}

TEST_F(PrintedTreeTest, DemoShowsBothTreesEscapedOneLineANode) {
  const std::string kScene = "+ R\n  - A\\nB | \\x1B[31m\n  - C\n";
  WriteFile(Path("odd.scene"), kScene);
  Result demo = Run({"demo", Path("odd.scene")});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  EXPECT_EQ(FirstControlByte(demo.Out), -1) << demo.Out;
  // Each node is one row, the same text on both sides.
  const std::vector<std::string> rows = Lines(demo.Out);
  for (const std::string& line : Lines(kScene)) {
    size_t paired = 0;
    for (const std::string& row : rows) {
      if (row.size() <= line.size() || row.compare(0, line.size(), line) != 0) continue;
      // The left column, spaces, then the same text as the right column.
      const size_t right = row.size() - line.size();
      if (right >= line.size() + 4 && row.compare(right, line.size(), line) == 0 &&
          row.find_first_not_of(' ', line.size()) == right + line.find_first_not_of(' '))
        ++paired;
    }
    EXPECT_EQ(paired, 1u) << line << "\n" << demo.Out;
  }
}

}  // namespace
