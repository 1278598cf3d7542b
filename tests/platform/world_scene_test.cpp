// SPDX-License-Identifier: Apache-2.0
// Scene format: parsing with line-precise errors, escapes, the builder, and the round trip
// through a window's navigation tree.
#include <cstdio>
#include <fstream>
#include <random>

#include "WorldTestSupport.h"
#include "ZAVStandInScene.h"

using namespace ZAVStandIn;

namespace {

struct BadScene {
  const char* Name;
  std::string Text;
  // Counted from 1, with comment lines included.
  int Line;
  // A part of the message is enough; the test searches for it.
  const char* Message;
};

// Chain(3) gives levels 0, 1 and 2, each two spaces deeper. Chain(kMaxSceneDepth + 1) therefore
// just reaches the limit, and one level more fails on its last line.
std::string Chain(int iLevels) {
  std::string text;
  for (int i = 0; i < iLevels; ++i) text += std::string(size_t(i) * 2, ' ') + "+ N\n";
  return text;
}

TEST(SceneParseTest, RejectsBadScenesNamingLineAndFault) {
  // Two spaces make a level: 3 spaces fit none, while 6 are level 3, which cannot follow level 1.
  const BadScene kBad[] = {
      {"odd indentation", "+ A\n   - B\n", 2, "bad indentation: 3 spaces"},
      {"tab", "+ A\n\t- B\n", 2, "tab in indentation"},
      {"level skipped", "+ A\n  + B\n      - C\n", 3, "level skipped: level 3 below level 1"},
      {"indented first node", "# c\n  + A\n", 2, "the first node must be a root"},
      {"missing marker", "+ A\n  B\n", 2, "missing + or -"},
      {"marker glued to text", "+A\n", 1, "missing space after '+'"},
      {"unknown flag", "+ A {hidden}\n", 1, "unknown flag {hidden}"},
      {"flag on a non-root", "+ A\n  - B {refuse}\n", 2, "flag {refuse} on a non-root node"},
      {"unopened flag", "+ A}\n", 1, "'}' without '{'"},
      {"flag glued to text", "+ A{fail}\n", 1, "separated from the text"},
      {"too deep", Chain(kMaxSceneDepth + 2), kMaxSceneDepth + 2, "nesting deeper than"},
      {"escaped NUL", "+ A\n  - B\\x00C\n", 2, "NUL byte in the node text"},
  };
  for (const BadScene& bad : kBad) {
    SCOPED_TRACE(bad.Name);
    Scene scene;
    SceneError error;
    EXPECT_FALSE(ParseScene(bad.Text, scene, &error));
    EXPECT_EQ(error.Line, bad.Line);
    EXPECT_NE(error.Message.find(bad.Message), std::string::npos) << error.Message;
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(error.ToString().rfind("line " + std::to_string(bad.Line) + ": ", 0), 0u);
  }
}

TEST(SceneParseTest, ReadsLinesFlagsAndExpansion) {
  Scene scene;
  SceneError error;
  // Comments, blank lines, the \r of a CRLF ending and spaces after the flags must leave no trace
  // in the nodes.
  ASSERT_TRUE(
      ParseScene("# header\n\n+ Bolt | M8\r\n  -\n    # inner comment\n"
                 "- Trailer {refuse} {empty}   \n",
                 scene, &error))
      << error.ToString();
  ASSERT_EQ(scene.Nodes.size(), 3u);
  EXPECT_EQ(scene.Nodes[0].Lines, (std::vector<std::string>{"Bolt", "M8"}));
  EXPECT_EQ(scene.Nodes[0].Label(), "BoltM8");
  EXPECT_TRUE(scene.Nodes[0].Expanded);
  EXPECT_EQ(scene.Nodes[1].Depth, 1);
  // A bare marker gives no lines at all, which differs from one empty line.
  EXPECT_TRUE(scene.Nodes[1].Lines.empty());
  EXPECT_FALSE(scene.Nodes[1].Expanded);
  EXPECT_EQ(scene.Nodes[2].Flags, unsigned(kSceneRefuse | kSceneEmpty));
  EXPECT_EQ(scene.RootCount(), 2);
  // The deepest level allowed still parses.
  EXPECT_TRUE(ParseScene(Chain(kMaxSceneDepth + 1), scene, &error)) << error.ToString();
}

// One node each: the scene text, the lines it stands for, and how FormatScene writes them.
struct EscapeCase {
  const char* Name;
  std::string Text;
  std::vector<std::string> Lines;
  // Set only where the text is not in the form that FormatScene writes, such as \x1b for \x1B.
  std::string Printed;  // "": the text itself
};

TEST(SceneEscapeTest, EveryLabelPrintsAsItReadsBack) {
  // A bar separates only with a space on each side, and further spaces belong to the lines: "A  |
  // B " gives "A " and " B ". The escape \& stands for nothing; at the end of a text it keeps
  // outer spaces, a closing brace or an empty line from being lost or read as a flag. A backslash
  // is doubled only where the next characters would make it an escape, so \xZZ stays as it is.
  const EscapeCase kCases[] = {
      {"newline", "+ A\\n- forged", {"A\n- forged"}, ""},
      {"tab and carriage return", "+ A\\tB\\r", {"A\tB\r"}, ""},
      {"a control byte of an escape sequence", "+ \\x1B[2Jx\\x7F", {"\x1B[2Jx\x7F"}, ""},
      {"hex digits in either case", "+ \\x1b\\x0a", {"\x1B\n"}, "+ \\x1B\\n"},
      {"a flag of the text's own", "- R {refuse}\\&", {"R {refuse}"}, ""},
      {"a brace that ends the text", "+ x}\\&", {"x}"}, ""},
      {"a separator inside a line", "+ A \\| B", {"A | B"}, ""},
      {"a bar that would end a line before the next", "+ A \\| | B", {"A |", "B"}, ""},
      {"a bar at the end of the text", "+ A |", {"A |"}, ""},
      {"bars that separate nothing", "+ A|B |C| D", {"A|B |C| D"}, ""},
      {"outer spaces", "+   A  \\&", {"  A  "}, ""},
      {"spaces around a separator", "+ A  |  B \\&", {"A ", " B "}, ""},
      {"one empty line", "+ \\&", {""}, ""},
      {"no line", "+", {}, ""},
      {"an empty last line", "+ A | \\&", {"A", ""}, ""},
      {"empty lines only", "+  |  | \\&", {"", "", ""}, ""},
      {"an empty first line", "+  | B", {"", "B"}, ""},
      {"a leading #, + or -", "- # x | + y | - z", {"# x", "+ y", "- z"}, ""},
      {"a backslash before an escape letter", "+ \\\\n\\\\x41\\\\\\", {"\\n\\x41\\\\"}, ""},
      {"a backslash before a byte written as an escape", "+ \\\\\\n", {"\\\n"}, ""},
      {"a backslash that starts no escape", "+ C:\\Temp \\ x\\xZZ\\", {"C:\\Temp \\ x\\xZZ\\"}, ""},
      {"a backslash before the separator", "+ A\\ | B\\", {"A\\", "B\\"}, ""},
      {"nothing in the middle", "+ A\\&B", {"AB"}, "+ AB"},
      {"bytes above 0x7F as they are", "+ \xC3\xA9\xFF", {"\xC3\xA9\xFF"}, ""},
  };
  for (const EscapeCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    Scene scene;
    SceneError error;
    ASSERT_TRUE(ParseScene(c.Text + "\n", scene, &error)) << error.ToString();
    ASSERT_EQ(scene.Nodes.size(), 1u);
    EXPECT_EQ(scene.Nodes[0].Lines, c.Lines);
    const std::string printed = FormatScene(scene);
    EXPECT_EQ(printed, (c.Printed.empty() ? c.Text : c.Printed) + "\n");
    Scene reparsed;
    ASSERT_TRUE(ParseScene(printed, reparsed, &error)) << error.ToString();
    // Comparing scenes as well as texts shows that the printed form loses nothing.
    EXPECT_EQ(reparsed, scene);
  }
}

TEST(SceneRoundTripTest, RandomLabelsOfAnyBytesComeBackFromTheTextAndTheWindow) {
  // The fixed seed gives the same scenes on every run, so a failing round can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Scene scene = JORSupport::RandomLabelScene(random, 1 + size_t(round % 12), true);
    const std::string text = FormatScene(scene);
    // One line per node, and nothing that a terminal acts on.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(scene.Nodes.size()));
    // Read as unsigned char: bytes from 0x80 up would be negative in a signed char and fail the
    // range.
    for (unsigned char c : text) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
    Scene parsed;
    SceneError error;
    ASSERT_TRUE(ParseScene(text, parsed, &error)) << error.ToString() << "\n" << text;
    ASSERT_EQ(parsed, scene) << text;

    // A new Desktop for each round, so no window of an earlier scene is left.
    Desktop desktop;
    ZAVFrmNavigGraphicWindow* window = OpenScene(scene);
    EXPECT_EQ(FormatWindow(window), text);
    EXPECT_EQ(SceneOfWindow(window), scene);
  }
}

TEST(SceneBuildTest, NestedBuilderEqualsTheParsedText) {
  // Depth comes from the nesting, while marker, separator and flags are written in the string as
  // in the text.
  Scene built =
      BuildScene({Node("+ Bike", {Node("+ Frame | Steel", {Node("- Tube.1")}), Node("- Wheel.1")}),
                  Node("- Trailer {fail}")});
  Scene parsed;
  ASSERT_TRUE(ParseScene("+ Bike\n  + Frame | Steel\n    - Tube.1\n  - Wheel.1\n- Trailer {fail}\n",
                         parsed, nullptr));
  EXPECT_EQ(built, parsed);
  // The builder keeps the parser's rules but throws where ParseScene returns false: a flag below
  // the root, then a missing marker.
  EXPECT_THROW(BuildScene({Node("+ A", {Node("- B {refuse}")})}), std::invalid_argument);
  EXPECT_THROW(BuildScene({Node("A")}), std::invalid_argument);
}

TEST(SceneRoundTripTest, ParseOpenPrintGivesTheCanonicalTextBack) {
  // Wheel.1 is collapsed and still has children, so printing must go below collapsed nodes too.
  // Flags, a node without lines and several roots are covered as well.
  const std::string kCanonical =
      "+ Bike\n"
      "  + Frame | Steel\n"
      "    - Tube.1\n"
      "    + Tube.2\n"
      "      - Weld\n"
      "  - Wheel.1\n"
      "    + Spoke\n"
      "  -\n"
      "- Trailer {refuse}\n"
      "+ Crate {fail} {empty}\n";
  Scene scene;
  ASSERT_TRUE(ParseScene(kCanonical, scene, nullptr));
  EXPECT_EQ(FormatScene(scene), kCanonical);
  Desktop desktop;
  ZAVFrmNavigGraphicWindow* window = OpenScene(scene);
  EXPECT_EQ(FormatWindow(window), kCanonical);
  EXPECT_EQ(SceneOfWindow(window), scene);
}

TEST(SceneRoundTripTest, GeneratedSceneHasTheAskedShape) {
  Scene scene = GenerateScene(2, 3, 2, 2);
  // Each of the 2 roots has 3 children and 9 grandchildren: 2 * 13 = 26 nodes.
  EXPECT_EQ(scene.Nodes.size(), 2u * (1 + 3 + 9));
  EXPECT_EQ(scene.RootCount(), 2);
  // Names follow the position in the node list, so index 1 is N1.
  EXPECT_EQ(scene.Nodes[1].Lines, std::vector<std::string>{"N1"});
  EXPECT_TRUE(scene.Nodes[0].Expanded);
  EXPECT_FALSE(scene.Nodes[1].Expanded);
  Scene reparsed;
  ASSERT_TRUE(ParseScene(FormatScene(scene), reparsed, nullptr));
  EXPECT_EQ(reparsed, scene);
}

TEST(SceneFileTest, ErrorsNameTheFileAndLine) {
  std::string path = ::testing::TempDir() + "world_scene_test.scene";
  {
    // The inner scope closes the stream, which flushes the text before the file is loaded.
    std::ofstream out(path);
    out << "+ A\n  * B\n";
  }
  Scene scene;
  std::string error;
  EXPECT_FALSE(LoadSceneFile(path, scene, &error));
  // The indentation of "  * B" is right, so the parser gets as far as the marker. The path goes in
  // front of the parser's own message.
  EXPECT_EQ(error, path + ": line 2: missing + or - before the node text");
  std::remove(path.c_str());
  EXPECT_FALSE(LoadSceneFile(path, scene, &error));
  // The old message is replaced, not added to, and an unreadable file has no line to name.
  EXPECT_EQ(error, path + ": cannot read");
}

}  // namespace
