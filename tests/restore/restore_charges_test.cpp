// SPDX-License-Identifier: Apache-2.0
// What the restore charges, pinned to the price table: each priced tree call, a pass of the plain
// walk over a known tree, and the roots of a pass of the label-paths engine. The limit tests only
// see work that is too large; these see work that is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInNodes.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "hostaccess/JORNavigationTree.h"
#include "restore/JORRestoreBudget.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using JORSupport::Items;

uint64_t Price(JORCost iCost) {
  return JORRestoreBudget::Price(iCost);
}

// A label read whose lines hold iLineBytes each: the line count and each line asked, and the
// bytes of each line that is not empty.
uint64_t LabelPrice(const std::vector<size_t>& iLineBytes) {
  uint64_t price = Price(JORCost::LabelLine) * (iLineBytes.size() + 1);
  for (size_t bytes : iLineBytes)
    if (bytes > 0) price += Price(JORCost::Bytes16) * (bytes / 16 + 1);
  return price;
}

// Each call of the priced tree costs its price, whatever the host answers.
TEST(RestoreChargesTest, EachTreeCallCostsItsPrice) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(
      "- R\n"
      "  - ab | cdefghijklmnopqrs\n"
      "  - y\n"
      "  + B\n");
  ZAVGRNode* root = ZAVStandIn::FindNode(window, "R");
  ZAVGRNode* b = ZAVStandIn::FindNode(window, "R/B");
  ASSERT_TRUE(root && b);
  const ZAVStandIn::ScopedLines lines(ZAVStandIn::FindNode(window, "R/y"), {"", "x"});
  JORNavigationTree found;
  ASSERT_TRUE(JORFindCurrentNavigationTree(found));
  JORRestoreBudget budget;
  JORBudgetedTree tree(budget);
  const auto costOf = [&](auto iCall) {
    const uint64_t before = budget.Work();
    iCall();
    return budget.Work() - before;
  };
  ZAVGRNode* long2 = nullptr;
  ZAVGRNode* empty1 = nullptr;
  EXPECT_EQ(costOf([&] { EXPECT_EQ(tree.RootNode(found.Controller, (*found.Roots)[1]), root); }),
            Price(JORCost::RootLookup));
  EXPECT_EQ(costOf([&] { EXPECT_FALSE(tree.IsExpanded(root)); }), Price(JORCost::NodeCheck));
  EXPECT_EQ(costOf([&] { EXPECT_EQ(tree.ChildCount(root), 3); }), Price(JORCost::NodeCheck));
  EXPECT_EQ(costOf([&] { EXPECT_NE(long2 = tree.Child(root, 1), nullptr); }),
            Price(JORCost::ChildFetch));
  EXPECT_EQ(costOf([&] { EXPECT_NE(empty1 = tree.Child(root, 2), nullptr); }),
            Price(JORCost::ChildFetch));
  EXPECT_EQ(costOf([&] { EXPECT_EQ(tree.Child(root, 4), nullptr); }), Price(JORCost::ChildFetch));
  std::string label;
  EXPECT_EQ(costOf([&] { EXPECT_TRUE(tree.Label(long2, label)); }), LabelPrice({2, 17}));
  EXPECT_EQ(label, "abcdefghijklmnopqrs");
  EXPECT_EQ(costOf([&] { EXPECT_TRUE(tree.AppendLabel(empty1, label)); }), LabelPrice({0, 1}));
  EXPECT_EQ(label, "abcdefghijklmnopqrsx");
  bool hasGraph = false;
  EXPECT_EQ(costOf([&] { EXPECT_TRUE(tree.LabelIs(long2, "abcdefghijklmnopqrs", hasGraph)); }),
            LabelPrice({2, 17}));
  EXPECT_TRUE(hasGraph);
  // A label that differs in its first line is not read further.
  EXPECT_EQ(costOf([&] { EXPECT_FALSE(tree.LabelIs(long2, "xbcdefghijklmnopqrs", hasGraph)); }),
            LabelPrice({2}) + Price(JORCost::LabelLine));
  EXPECT_EQ(costOf([&] { tree.RequestExpansion(root); }), Price(JORCost::ExpandRequest));
  EXPECT_EQ(costOf([&] { tree.RequestExpansion(b); }), Price(JORCost::ExpandRequest));
  {
    const ZAVStandIn::ScopedNodeFault noGraph(b, ZAVStandIn::kNoGraphNode);
    EXPECT_EQ(costOf([&] { EXPECT_FALSE(tree.Label(b, label)); }), 0u);
  }
}

// The restorer of a window that shows iScene, after iPasses passes along iSection; its work. The
// entry engine makes the passes unless iTrie says otherwise.
using TrieUse = JORExpansionRestore::TrieUse;
uint64_t WorkOfPasses(const char* iScene, const Items& iSection, int iPasses,
                      TrieUse iTrie = TrieUse::Never) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(iScene);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  restorer->RestoreForTests().UseTrie(iTrie);
  ZAVStandIn::Streamer_var streamer = JORSupport::StreamOf(iSection);
  ZAVIBBStreamer_var handle(streamer);
  EXPECT_EQ(restorer->ReadExpandedPaths(handle), S_OK);
  for (int p = 0; p < iPasses; ++p)
    EXPECT_EQ(restorer->RestoreExpansion(window->GetEditor()), S_OK);
  return restorer->GetRestore().Work();
}

// A pass of the plain walk over R{a, b} along the record (a, R), by its host calls: entry 1 scans
// the roots for a and finds none; entry 2 finds R, and its descent expands R, then a, where it
// reaches entry 1. Each label is 16 bytes long, so that its bytes and the entry's cost 3 units
// together and 2 alone.
TEST(RestoreChargesTest, APassOfThePlainWalkCostsItsCalls) {
  const ZAVStandIn::ScopedCompareFoldsAccents accents;
  const std::string a(16, 'a'), r(16, 'R');
  const std::string scene = "- " + r + "\n  - " + a + "\n  - b\n";
  const Items section = {JORSupport::Int(2), JORSupport::Text(a), JORSupport::Text(r),
                         JORSupport::Int(-1)};
  // A label of one line: the line count and the line asked, then its bytes and the entry's
  // compared.
  const uint64_t match = 2 * Price(JORCost::LabelLine) + 3 * Price(JORCost::Bytes16);
  const uint64_t entry1 = 8 * Price(JORCost::Step) + Price(JORCost::RootLookup) + match;
  const uint64_t descent =
      match +  // R, once more
      Price(JORCost::Step) + Price(JORCost::NodeCheck) + Price(JORCost::ExpandRequest) +  // R
      Price(JORCost::NodeCheck) + Price(JORCost::ChildFetch) + match +  // child 1, a
      Price(JORCost::Step) + Price(JORCost::NodeCheck) + Price(JORCost::ExpandRequest);  // a
  const uint64_t entry2 = 8 * Price(JORCost::Step) + Price(JORCost::RootLookup) + match + descent;
  EXPECT_EQ(WorkOfPasses(scene.c_str(), section, 1), entry1 + entry2);
  // A second pass asks again what the first did, but expands nothing.
  EXPECT_EQ(WorkOfPasses(scene.c_str(), section, 2),
            2 * (entry1 + entry2) - 2 * Price(JORCost::ExpandRequest));
}

// Roots that no entry names, after the one that bears the record's root label: at a pass that
// knows them already, each costs its look-up and its label checked, and nothing more.
TEST(RestoreChargesTest, EachRootOfAPassCostsItsLookUpAndItsLabel) {
  const Items section = {JORSupport::Int(2), JORSupport::Text("a"), JORSupport::Text("R"),
                         JORSupport::Int(-1)};
  const auto secondPass = [&](int iOthers) {
    std::string scene = "- R\n  - a\n  - b\n";
    for (int k = 0; k < iOthers; ++k) scene += "- Q" + std::to_string(k % 10) + "\n";
    return WorkOfPasses(scene.c_str(), section, 2) - WorkOfPasses(scene.c_str(), section, 1);
  };
  const uint64_t alone = secondPass(0);
  const uint64_t root = Price(JORCost::RootLookup) + LabelPrice({2});
  for (int others : {1, 2, 7, 20}) EXPECT_EQ(secondPass(others), alone + others * root) << others;
}

// A pass of the record trie over R{a, b} along the record (a, R), by its host calls and steps:
// the roots listed, each label looked up among the labels at other places than last and among the
// record roots; R expanded and its children listed, a matched in place, b compared with R's trie
// children; a expanded, its descent ending there (the first record's node, a leaf of the trie, so
// not asked again whether it expanded).
TEST(RestoreChargesTest, APassOfTheRecordTrieCostsItsCalls) {
  const std::string a(16, 'a'), r(16, 'R');
  const std::string scene = "- " + r + "\n  - " + a + "\n  - b\n";
  const Items section = {JORSupport::Int(2), JORSupport::Text(a), JORSupport::Text(r),
                         JORSupport::Int(-1)};
  const uint64_t step = Price(JORCost::Step), bytes = Price(JORCost::Bytes16);
  // A 16-byte label read: the line count and the line, then its 16 bytes (two blocks).
  const uint64_t label16 = LabelPrice({16});
  const uint64_t roots = 8 * step + Price(JORCost::RootLookup) + label16 + 2 * bytes +  // filter
                         2 * bytes + step +  // the roots' table made (one root)
                         2 * bytes +         // R found in it
                         step;               // the roots taken
  const uint64_t expand = 2 * Price(JORCost::NodeCheck) + Price(JORCost::ExpandRequest);
  const uint64_t nodeR = step + expand + Price(JORCost::NodeCheck) +            // R, its count
                         step + Price(JORCost::ChildFetch) + label16 +          // a, in place
                         step + Price(JORCost::ChildFetch) + LabelPrice({1}) +  // b, read
                         step + bytes;                                          // among R's
  const uint64_t nodeA = step + Price(JORCost::NodeCheck) + Price(JORCost::ExpandRequest);
  EXPECT_EQ(WorkOfPasses(scene.c_str(), section, 1, TrieUse::Always), roots + nodeR + nodeA);
}

// The price table of restore/README.md is the budget's, row by row in the order of JORCost.
TEST(RestoreChargesTest, PricesAreTheTableOfTheReadme) {
  std::ifstream readme(std::string(JOR_SOURCE_DIR) + "/restore/README.md");
  ASSERT_TRUE(readme) << "restore/README.md";
  std::vector<uint64_t> units;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| Work | Units |") {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    if (line.rfind("|---", 0) == 0) continue;
    const size_t end = line.find_last_not_of(" |");
    const size_t begin = line.find_last_of(" |", end) + 1;
    units.push_back(std::stoull(line.substr(begin, end + 1 - begin)));
  }
  std::vector<uint64_t> prices;
  for (size_t k = 0; k < size_t(JORCost::Count); ++k) prices.push_back(Price(JORCost(k)));
  EXPECT_EQ(units, prices);
}

}  // namespace
