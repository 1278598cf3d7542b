// SPDX-License-Identifier: Apache-2.0
// The restore report: join --report from the session alone, demo's summary made of the same
// report, and demo's pairing of the two trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostRun.h"
#include "ZAVStandInScene.h"

namespace {

using namespace HostRun;

class RestoreReportTest : public HostTest {
 protected:
  // A scene of the cases below, by name in the temporary folder, or an example.
  std::string Scene(const std::string& iText) {
    if (iText.rfind(kExamples, 0) == 0) return iText;
    WriteFile(Path("case.scene"), iText);
    return Path("case.scene");
  }
};

std::vector<std::string> CommentLines(const std::string& iText) {
  std::vector<std::string> comments;
  for (const std::string& line : Lines(iText))
    if (line.rfind('#', 0) == 0) comments.push_back(line);
  return comments;
}

// The label paths of a scene's recorded nodes expand in order; the record of a node after a
// root or sibling of the same label cannot be told apart from it.
const std::string kFirstRootOnly = "- Bike\n  - Seat\n+ Bike\n  + Wheel\n    - Tube\n";
// The record P/A goes on with the labels of the record before it: P below A is expanded too.
const std::string kChained = "+ P\n  + A\n    - P\n      - X\n";
// The record's inner label A is tried as a root label: the root A and its child P expand.
const std::string kInnerLabelAsRoot = "+ P\n  + A\n- A\n  - P\n";

std::string Totals(int iExpanded, int iCollapsed, int iNotRestored, int iUnknown, int iApart,
                   int iUnnamed) {
  return "# totals: " + std::to_string(iExpanded) + " ended expanded, " +
         std::to_string(iCollapsed) + " collapsed, " + std::to_string(iNotRestored) +
         " not restored, " + std::to_string(iUnknown) + " unknown; " + std::to_string(iApart) +
         " that label paths cannot tell apart; " + std::to_string(iUnnamed) +
         " expanded nodes that no record names";
}

const std::string kLabelPaths = "# restored by label paths";

TEST_F(RestoreReportTest, JoinReportTellsHowEveryRecordEnded) {
  const std::string kTwoOfThem = " (label paths cannot tell it apart: 2 nodes have this path, ";
  struct Case {
    const char* Name;
    std::string Scene;
    std::vector<std::string> Report;
  } cases[] = {
      {"every record expanded",
       kExamples + "three-roots.scene",
       {"# restore report: 3 path records", kLabelPaths, "#   expanded      P",
        "#   expanded      P/A", "#   expanded      P/A/C", Totals(3, 0, 0, 0, 0, 0)}},
      {"same labels",
       kExamples + "same-labels.scene",
       {"# restore report: 4 path records", kLabelPaths, "#   expanded      Cart",
        "#   expanded      Cart/Box" + kTwoOfThem + "2 of them expanded)",
        "#   unknown       Bike" + kTwoOfThem + "1 of them expanded)",
        "#   unknown       Bike/Wheel" + kTwoOfThem + "1 of them expanded)",
        Totals(2, 0, 0, 2, 3, 0)}},
      {"only the first root is descended into",
       kFirstRootOnly,
       {"# restore report: 2 path records", kLabelPaths,
        "#   unknown       Bike" + kTwoOfThem + "1 of them expanded)",
        "#   collapsed     Bike/Wheel", Totals(0, 1, 0, 1, 1, 0)}},
      {"a record expands below its node",
       kChained,
       {"# restore report: 2 path records", kLabelPaths, "#   expanded      P",
        "#   expanded      P/A (label paths cannot tell it apart: also expanded P/A/P)",
        Totals(2, 0, 0, 0, 1, 1)}},
      {"an inner label matches a root",
       kInnerLabelAsRoot,
       {"# restore report: 2 path records", kLabelPaths, "#   expanded      P",
        "#   expanded      P/A", "#   also expanded A (no record names it)",
        "#   also expanded A/P (no record names it)", Totals(2, 0, 0, 0, 0, 2)}},
      {"a root without a log",
       kExamples + "empty-root.scene",
       {"# restore report: 4 path records", kLabelPaths, "#   expanded      Bike",
        "#   expanded      Bike/Frame", "#   not restored  Placeholder",
        "#   expanded      Trailer", Totals(3, 0, 1, 0, 0, 0)}},
      {"no window",
       "+ Bike {empty}\n  + Frame\n",
       {"# restore report: 2 path records", kLabelPaths, "#   not restored  Bike",
        "#   not restored  Bike/Frame", Totals(0, 0, 2, 0, 0, 0)}},
      {"labels shown escaped",
       "+ A\\B\x7F\n  + C\n",
       {"# restore report: 2 path records", kLabelPaths, "#   expanded      A\\\\B\\x7F",
        "#   expanded      A\\\\B\\x7F/C", Totals(2, 0, 0, 0, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string session = Share(Scene(c.Scene));
    // Nothing but the session: the scene is gone when it is joined.
    if (c.Scene.rfind(kExamples, 0) != 0) fs::remove(Path("case.scene"));
    Result plain = Run({"join", session});
    Result reported = Run({"join", "--report", session});
    ASSERT_EQ(reported.Status, 0) << reported.Err;
    EXPECT_EQ(CommentLines(reported.Out), c.Report) << reported.Out;
    // The tree comes first and as without the report, which is comments only: the output is
    // still a scene, the same one.
    EXPECT_EQ(reported.Out.substr(0, plain.Out.size()), plain.Out);
    ZAVStandIn::Scene withReport, without;
    ZAVStandIn::SceneError error;
    EXPECT_TRUE(ZAVStandIn::ParseScene(reported.Out, withReport, &error)) << error.ToString();
    EXPECT_TRUE(ZAVStandIn::ParseScene(plain.Out, without, &error)) << error.ToString();
    EXPECT_TRUE(withReport == without);
    EXPECT_EQ(reported.Err, plain.Err);
  }
}

// demo knows from the shared tree which node each record names, and lists the records that did
// not end expanded or that label paths cannot tell apart.
TEST_F(RestoreReportTest, DemoSummaryIsMadeOfTheReport) {
  const std::string kTwoOfThem = "label paths cannot tell it apart: 2 nodes have this path, ";
  struct Case {
    const char* Name;
    std::string Scene;
    std::vector<std::string> Summary;  // after "summary" and the logs replayed
  } cases[] = {
      {"the sample",
       kExamples + "assembly.scene",
       {"  recorded nodes:  11 (expanded, under expanded parents only)",
        "  ended expanded:  11 of 11"}},
      {"same labels",
       kExamples + "same-labels.scene",
       {"  recorded nodes:  4 (expanded, under expanded parents only)", "  ended expanded:  2 of 4",
        "  ambiguous:       Cart/Box#2 (ended expanded; " + kTwoOfThem +
            "2 of them expanded; also expanded Cart/Box)",
        "  not expanded:    Bike#2 (collapsed; " + kTwoOfThem +
            "1 of them expanded; also expanded Bike)",
        "  not expanded:    Bike#2/Wheel (collapsed; " + kTwoOfThem +
            "1 of them expanded; also expanded Bike/Wheel)"}},
      {"only the first root is descended into",
       kFirstRootOnly,
       {"  recorded nodes:  2 (expanded, under expanded parents only)", "  ended expanded:  0 of 2",
        "  not expanded:    Bike#2 (collapsed; " + kTwoOfThem +
            "1 of them expanded; also expanded Bike)",
        "  not expanded:    Bike#2/Wheel (collapsed)"}},
      {"a record expands below its node",
       kChained,
       {"  recorded nodes:  2 (expanded, under expanded parents only)", "  ended expanded:  2 of 2",
        "  ambiguous:       P/A (ended expanded; label paths cannot tell it apart: also expanded "
        "P/A/P)"}},
      {"an inner label matches a root",
       kInnerLabelAsRoot,
       {"  recorded nodes:  2 (expanded, under expanded parents only)", "  ended expanded:  2 of 2",
        "  also expanded:   A (not recorded)", "  also expanded:   A/P (not recorded)"}},
      {"a root without a log",
       kExamples + "empty-root.scene",
       {"  recorded nodes:  4 (expanded, under expanded parents only)", "  ended expanded:  3 of 4",
        "  not expanded:    Placeholder (not restored)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Result demo = Run({"demo", Scene(c.Scene)});
    ASSERT_EQ(demo.Status, 0) << demo.Err;
    std::vector<std::string> lines = Lines(demo.Out);
    auto summary = std::find(lines.begin(), lines.end(), "summary");
    ASSERT_LT(summary + 3, lines.end()) << demo.Out;
    EXPECT_EQ(summary[2], "  restored by:     label paths");
    EXPECT_EQ(std::vector<std::string>(summary + 3, lines.end()), c.Summary) << demo.Out;
  }
}

// share --exact-paths adds the trailer and nothing else; join --report and demo say that such a
// session was restored by exact paths, each record naming one node, and count the recorded nodes
// that were not found.
TEST_F(RestoreReportTest, ExactPathsSessionsTellTheirRule) {
  const std::string kTwoOfThem = " (label paths cannot tell it apart: 2 nodes have this path, ";
  const std::string scene = kExamples + "same-labels.scene";
  const std::string plain = Share(scene, "plain.session");
  Result shared = Run({"share", "--exact-paths", scene, "-o", Path("exact.session")});
  ASSERT_EQ(shared.Status, 0) << shared.Err;
  EXPECT_NE(shared.Err.find("4 path records with their exact paths"), std::string::npos);
  const std::string plainBytes = ReadFile(plain);
  const std::string exactBytes = ReadFile(Path("exact.session"));
  // The marker, version, count, six ordinals and -1: ten integers of five bytes each.
  EXPECT_EQ(exactBytes.size(), plainBytes.size() + 50);
  EXPECT_EQ(exactBytes.compare(0, plainBytes.size(), plainBytes), 0);

  struct Case {
    const char* Name;
    std::string Session;
    std::vector<std::string> Report;
  } cases[] = {
      {"same labels told apart",
       Path("exact.session"),
       {"# restore report: 4 path records", "# restored by exact paths, 0 recorded nodes not found",
        "#   expanded      Cart", "#   expanded      Cart/Box#2", "#   expanded      Bike#2",
        "#   expanded      Bike#2/Wheel", Totals(4, 0, 0, 0, 0, 0)}},
      {"a recorded root without a log",
       "",
       {"# restore report: 4 path records", "# restored by exact paths, 1 recorded node not found",
        "#   expanded      Bike", "#   expanded      Bike/Frame", "#   not restored  Placeholder",
        "#   expanded      Trailer", Totals(3, 0, 1, 0, 0, 0)}},
      {"an item after the trailer",
       "",
       {"# restore report: 4 path records", kLabelPaths, "#   expanded      Cart",
        "#   expanded      Cart/Box" + kTwoOfThem + "2 of them expanded)",
        "#   unknown       Bike" + kTwoOfThem + "1 of them expanded)",
        "#   unknown       Bike/Wheel" + kTwoOfThem + "1 of them expanded)",
        Totals(2, 0, 0, 2, 3, 0)}},
  };
  ASSERT_EQ(
      Run({"share", "--exact-paths", kExamples + "empty-root.scene", "-o", Path("empty.session")})
          .Status,
      0);
  cases[1].Session = Path("empty.session");
  // Anything after the trailer's end makes it one the plug-in does not restore by.
  WriteFile(Path("after.session"), exactBytes + std::string("I\x01\x00\x00\x00", 5));
  cases[2].Session = Path("after.session");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Result reported = Run({"join", "--report", c.Session});
    ASSERT_EQ(reported.Status, 0) << reported.Err;
    EXPECT_EQ(CommentLines(reported.Out), c.Report) << reported.Out;
  }

  Result demo = Run({"demo", "--exact-paths", scene});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  std::vector<std::string> lines = Lines(demo.Out);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& iLine) {
                           return iLine.rfind("by label paths: new window", 0) == 0 &&
                                  iLine.find("by exact paths: new window") != std::string::npos;
                         }),
            lines.end())
      << demo.Out;
  auto summary = std::find(lines.begin(), lines.end(), "summary");
  ASSERT_LT(summary + 2, lines.end()) << demo.Out;
  EXPECT_EQ(std::vector<std::string>(summary + 2, lines.end()),
            (std::vector<std::string>{
                "  restored by:     exact paths, 0 recorded nodes not found",
                "  recorded nodes:  4 (expanded, under expanded parents only)",
                "  ended expanded:  4 of 4",
                "  by label paths:  2 of 4 ended expanded, 3 nodes expanded that no record names"}))
      << demo.Out;
}

// The two sides of demo's trees, row by row, cut at the column of the restored heading.
std::vector<std::pair<std::string, std::string>> Rows(const std::string& iDemo) {
  std::vector<std::string> lines = Lines(iDemo);
  auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string& iLine) {
    return iLine.rfind("shared: ", 0) == 0;
  });
  std::vector<std::pair<std::string, std::string>> rows;
  if (heading == lines.end()) return rows;
  const size_t column = heading->find("restored: ");
  for (auto at = heading + 2; at != lines.end() && !at->empty(); ++at) {
    std::string left = at->substr(0, std::min(column, at->size()));
    left.erase(left.find_last_not_of(' ') + 1);
    rows.emplace_back(left, at->size() > column ? at->substr(column) : "");
  }
  return rows;
}

TEST_F(RestoreReportTest, DemoPairsTheLinesOfTheSameNode) {
  struct Case {
    const char* Name;
    std::string Scene;
    std::vector<std::pair<std::string, std::string>> Rows;
  } cases[] = {
      // Q gave no log: its line stands alone, and S pairs with S.
      {"a root left out",
       kExamples + "three-roots.scene",
       {{"+ P", "+ P"},
        {"  + A", "  + A"},
        {"    + C", "    + C"},
        {"    - D", "    - D"},
        {"  - B", "  - B"},
        {"    + E", "    - E"},
        {"- Q {fail}", ""},
        {"- S", "- S"},
        {"  - R2", "  - R2"}}},
      // The first root gave no log: its lines stand alone above the pairs.
      {"the first root left out",
       "- Gone {empty}\n  - L\n+ R\n  - L\n",
       {{"- Gone {empty}", ""}, {"  - L", ""}, {"+ R", "+ R"}, {"  - L", "  - L"}}},
      // Siblings of one label pair by their place among them.
      {"same labels",
       "+ R\n  - L\n    - X\n  - L\n- Gone {empty}\n  - L\n+ T\n  - L\n",
       {{"+ R", "+ R"},
        {"  - L", "  - L"},
        {"    - X", "    - X"},
        {"  - L", "  - L"},
        {"- Gone {empty}", ""},
        {"  - L", ""},
        {"+ T", "+ T"},
        {"  - L", "  - L"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Result demo = Run({"demo", Scene(c.Scene)});
    ASSERT_EQ(demo.Status, 0) << demo.Err;
    EXPECT_EQ(Rows(demo.Out), c.Rows) << demo.Out;
  }
}

// Long labels that differ only at their ends, below a deep chain, where pairing them by comparing
// whole label paths took many times what sharing and joining the scene take: every row is shown.
// What it costs against a share and a join is `demo_vs_share_and_join_*` in make bench.
TEST_F(RestoreReportTest, DemoShowsLongLabelsThatDifferOnlyAtTheirEnds) {
  std::string scene;
  const int chain = 60;
  for (int depth = 0; depth < chain; ++depth)
    scene += std::string(size_t(depth) * 2, ' ') + "+ " + std::string(200, 'c') + "\n";
  for (int leaf = 0; leaf < 1900; ++leaf)
    scene += std::string(size_t(chain) * 2, ' ') + "- " + std::string(200, 'l') +
             std::to_string(10000 + leaf) + "\n";
  WriteFile(Path("long.scene"), scene);
  Result demo = Run({"demo", Path("long.scene")});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  EXPECT_EQ(Rows(demo.Out).size(), size_t(chain + 1900));
}

}  // namespace

namespace {

using namespace HostRun;

std::string Repeat(const std::string& iLine, int iTimes) {
  std::string text;
  for (int i = 0; i < iTimes; ++i) text += iLine;
  return text;
}

size_t CountPrefixed(const std::vector<std::string>& iLines, const std::string& iPrefix) {
  return size_t(std::count_if(iLines.begin(), iLines.end(), [&](const std::string& iLine) {
    return iLine.rfind(iPrefix, 0) == 0;
  }));
}

// One label on many nodes, at sizes where records matched to nodes pair by pair took minutes:
// one root over 90,000 children (every third collapsed), and 1,500 roots over 60 children each.
// Every record is reported, by its label path or, with exact paths, by its place.
class OneLabelShapesTest : public HostTest {
 protected:
  static constexpr int kChildren = 90000;
  static constexpr int kRoots = 1500;
  static constexpr int kRootChildren = 60;
  static constexpr int kFanRecords = 1 + kChildren - kChildren / 3;
  static constexpr int kRootRecords = kRoots * (1 + kRootChildren);

  void SetUp() override {
    HostTest::SetUp();
    std::string fan = "+ R\n";
    for (int c = 1; c <= kChildren; ++c) fan += c % 3 == 0 ? "  - L\n" : "  + L\n";
    WriteFile(Path("fan.scene"), fan);
    WriteFile(Path("roots.scene"), Repeat("+ R\n" + Repeat("  + L\n", kRootChildren), kRoots));
  }
};

TEST_F(OneLabelShapesTest, JoinReportTellsEveryRecord) {
  const std::string kApart = " (label paths cannot tell it apart: ";
  const std::string kExact = "# restored by exact paths, 0 recorded nodes not found";
  struct Case {
    const char* Scene;
    bool Exact;
    int Records;
    std::string Rule;
    std::vector<std::pair<size_t, std::string>> Rows;  // record lines by position, from 0
    std::string Totals;
  } cases[] = {
      {"fan",
       false,
       kFanRecords,
       kLabelPaths,
       {{0, "#   expanded      R"},
        {1,
         "#   expanded      R/L" + kApart + "90000 nodes have this path, 90000 of them expanded)"},
        {kFanRecords - 1,
         "#   expanded      R/L" + kApart + "90000 nodes have this path, 90000 of them expanded)"}},
       Totals(kFanRecords, 0, 0, 0, kFanRecords - 1, 0)},
      {"fan",
       true,
       kFanRecords,
       kExact,
       {{1, "#   expanded      R/L"},
        {2, "#   expanded      R/L#2"},
        {3, "#   expanded      R/L#4"},
        {kFanRecords - 1, "#   expanded      R/L#89999"}},
       Totals(kFanRecords, 0, 0, 0, 0, 0)},
      // Label paths take the first root of the label: of the others, nothing is expanded.
      {"roots",
       false,
       kRootRecords,
       kLabelPaths,
       {{0, "#   unknown       R" + kApart + "1500 nodes have this path, 1 of them expanded)"},
        {1, "#   unknown       R/L" + kApart + "90000 nodes have this path, 60 of them expanded)"},
        {kRootRecords - 1,
         "#   unknown       R/L" + kApart + "90000 nodes have this path, 60 of them expanded)"}},
       Totals(0, 0, 0, kRootRecords, kRootRecords, 0)},
      // The restore of so many roots may reach its work limit and stop: the records it did not
      // come to ended collapsed, and the report's count is the tree's.
      {"roots",
       true,
       kRootRecords,
       kExact,
       {{0, "#   expanded      R"}, {kRootChildren, "#   expanded      R/L#60"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Scene) + (c.Exact ? " with exact paths" : ""));
    std::vector<std::string> args = {"share", Path(std::string(c.Scene) + ".scene"), "-o",
                                     Path("shape.session")};
    if (c.Exact) args.insert(args.begin() + 1, "--exact-paths");
    ASSERT_EQ(Run(args).Status, 0);
    Result reported = Run({"join", "--report", Path("shape.session")});
    ASSERT_EQ(reported.Status, 0) << reported.Err;
    const std::vector<std::string> comments = CommentLines(reported.Out);
    ASSERT_FALSE(comments.empty());
    EXPECT_EQ(comments[0], "# restore report: " + std::to_string(c.Records) + " path records");
    EXPECT_NE(std::find(comments.begin(), comments.end(), c.Rule), comments.end());
    std::vector<std::string> rows;
    for (const std::string& line : comments)
      if (line.rfind("#   ", 0) == 0) rows.push_back(line);
    ASSERT_EQ(rows.size(), size_t(c.Records));
    for (const auto& [at, row] : c.Rows) EXPECT_EQ(rows[at], row) << "record " << at;
    auto totals = std::find_if(comments.begin(), comments.end(), [](const std::string& iLine) {
      return iLine.rfind("# totals: ", 0) == 0;
    });
    ASSERT_NE(totals, comments.end());
    if (!c.Totals.empty()) {
      EXPECT_EQ(*totals, c.Totals);
      continue;
    }
    // As many records ended expanded as the printed tree has expanded nodes, the others
    // collapsed.
    int expanded = 0;
    for (const std::string& line : Lines(reported.Out)) {
      const size_t mark = line.find_first_not_of(' ');
      expanded += line[0] != '#' && mark != std::string::npos && line[mark] == '+' ? 1 : 0;
    }
    EXPECT_EQ(*totals, Totals(expanded, c.Records - expanded, 0, 0, 0, 0));
  }
}

TEST_F(OneLabelShapesTest, DemoPairsAndSummarisesEveryNode) {
  const std::string kApart = "label paths cannot tell it apart: ";
  struct Case {
    const char* Scene;
    size_t Nodes;
    std::vector<std::string> Summary;  // the lines after "restored by"
    size_t Ambiguous, NotExpanded;
  } cases[] = {
      // The collapsed children come back expanded, laid to the first record of their path.
      {"fan",
       kChildren + 1,
       {"  recorded nodes:  60001 (expanded, under expanded parents only)",
        "  ended expanded:  60001 of 60001",
        "  ambiguous:       R/L (ended expanded; " + kApart +
            "90000 nodes have this path, 90000 of them expanded; also expanded R/L#3, R/L#6, "
            "R/L#9 and 29997 more)",
        "  ambiguous:       R/L#2 (ended expanded; " + kApart +
            "90000 nodes have this path, 90000 of them expanded)"},
       kFanRecords - 1,
       0},
      {"roots",
       size_t(kRoots) * (1 + kRootChildren),
       {"  recorded nodes:  91500 (expanded, under expanded parents only)",
        "  ended expanded:  61 of 91500",
        "  ambiguous:       R (ended expanded; " + kApart +
            "1500 nodes have this path, 1 of them expanded)"},
       1 + kRootChildren,
       kRootRecords - 1 - kRootChildren},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scene);
    Result demo = Run({"demo", "--width", "80", Path(std::string(c.Scene) + ".scene")});
    ASSERT_EQ(demo.Status, 0) << demo.Err;
    const std::vector<std::string> lines = Lines(demo.Out);
    auto summary = std::find(lines.begin(), lines.end(), "summary");
    ASSERT_LT(summary + 3 + long(c.Summary.size()), lines.end());
    EXPECT_EQ(summary[2], "  restored by:     label paths");
    EXPECT_EQ(std::vector<std::string>(summary + 3, summary + 3 + long(c.Summary.size())),
              c.Summary);
    EXPECT_EQ(CountPrefixed(lines, "  ambiguous:       "), c.Ambiguous);
    EXPECT_EQ(CountPrefixed(lines, "  not expanded:    "), c.NotExpanded);
    // Every node of the shared tree has its restored one beside it.
    const std::vector<std::pair<std::string, std::string>> rows = Rows(demo.Out);
    ASSERT_EQ(rows.size(), c.Nodes);
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(),
                      [](const auto& iRow) { return iRow.first.empty() || iRow.second.empty(); }),
        0);
  }
}

// The reports and demos of the example scenes, and of a scene of repeated labels, are those the
// program printed before their matching of records was made linear (tests/e2e/expected/).
TEST_F(RestoreReportTest, OutputsAreThoseKeptForTheExampleScenes) {
  const std::string expected = std::string(JOR_SOURCE_DIR) + "/tests/e2e/expected/";
  const std::vector<std::string> scenes = {
      "examples/assembly.scene", "examples/empty-root.scene", "examples/same-labels.scene",
      "examples/three-roots.scene", "tests/e2e/expected/many-same.scene"};
  for (const std::string& scene : scenes) {
    const std::string name = fs::path(scene).stem().string();
    for (const bool exact : {false, true}) {
      const std::string mode = exact ? "exact" : "plain";
      SCOPED_TRACE(name + " " + mode);
      Invocation share, demo;
      share.Args = {"share", scene, "-o", Path("kept.session")};
      demo.Args = {"demo", "--width", "100", scene};
      if (exact) {
        share.Args.insert(share.Args.begin() + 1, "--exact-paths");
        demo.Args.insert(demo.Args.begin() + 1, "--exact-paths");
      }
      // From the source tree, so that demo shows the scene's path as it was kept.
      share.WorkingDir = demo.WorkingDir = JOR_SOURCE_DIR;
      ASSERT_EQ(Run(share).Status, 0);
      Result reported = Run({"join", "--report", Path("kept.session")});
      EXPECT_EQ(reported.Out, ReadFile(expected + "report-" + name + "-" + mode + ".txt"));
      Result shown = Run(demo);
      EXPECT_EQ(shown.Status, 0) << shown.Err;
      EXPECT_EQ(shown.Out, ReadFile(expected + "demo-" + name + "-" + mode + ".txt"));
    }
  }
  // A scene whose capture fails: demo shows the shared tree, its flags with it.
  Invocation refused;
  refused.Args = {"demo", "--width", "100", "examples/refuse.scene"};
  refused.WorkingDir = JOR_SOURCE_DIR;
  Result shown = Run(refused);
  EXPECT_EQ(shown.Status, 1);
  EXPECT_EQ(shown.Out, ReadFile(expected + "demo-refuse-plain.txt"));
}

}  // namespace
