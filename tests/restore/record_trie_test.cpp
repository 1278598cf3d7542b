// SPDX-License-Identifier: Apache-2.0
// The record trie: what the reading makes of a section, and each check of a trie pass sending the
// pass to the entry engine, with the plain walk's tree, answer and requests either way.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "RestoreTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "literal_restore.h"
#include "restore/JORRecordTrie.h"
#include "restore/JORRestoreBudget.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using JORSupport::Items;
using JORSupport::Record;
using Check = JORTrieWalk::Check;

// The trie a reading of iRecords made, as "label:end:continuation" in pre-order (the
// continuation's label, "first" for the first record's node, "-" for a node no record ends at).
std::vector<std::string> TrieOf(ZAVEUNIDataStructureFromStream& iRestorer) {
  const JORRecordTrie& trie = iRestorer.RestoreForTests().Records();
  std::vector<std::string> nodes;
  nodes.reserve(trie.Nodes());
  for (uint32_t node = 0; node < trie.Nodes(); ++node) {
    const uint32_t cont = trie.Continuation(node);
    nodes.push_back(std::string(trie.LabelOf(node)) + ":" + std::to_string(trie.End(node)) + ":" +
                    (cont == JORRecordTrie::kNotRecorded   ? std::string("-")
                     : cont == JORRecordTrie::kFirstRecord ? std::string("first")
                                                           : std::string(trie.LabelOf(cont))));
  }
  return nodes;
}

// Records of 70 children of R whose labels all have the same home in their family's table: its
// searches go past their limit, and the trie is given up.
Items CollidingFamily() {
  std::vector<Record> records;
  const uint32_t home = (JORRecordTrie::LabelHash("L0") >> 1) & 255;
  for (uint32_t k = 0; records.size() < 70; ++k) {
    const std::string label = "L" + std::to_string(k);
    if (((JORRecordTrie::LabelHash(label) >> 1) & 255) == home) records.push_back({label, "R"});
  }
  return JORSupport::Section(records);
}

TEST(RecordTrieTest, ASectionIsReadIntoOneNodePerPathPrefix) {
  struct Case {
    const char* About;
    Items Section;
    bool Holds;
    std::vector<std::string> Nodes;
    std::function<void(ZAVStandIn::Streamer&)> Knob = nullptr;
  };
  const Case kCases[] = {
      {"a captured tree, in pre-order",
       JORSupport::Section({{"R"}, {"A", "R"}, {"C", "A", "R"}, {"B", "R"}, {"S"}}),
       true,
       {"R:4:first", "A:3:R", "C:3:R", "B:4:R", "S:5:R"}},
      {"a record that names an ancestor of the record before",
       JORSupport::Section({{"C", "A", "R"}, {"A", "R"}}),
       true,
       {"R:3:-", "A:3:R", "C:3:first"}},
      // The second record's middle text announces no bytes: its labels are B and R.
      {"a text of no bytes is no label; the record is compared from its root",
       Items{JORSupport::Int(2), JORSupport::Text("A"), JORSupport::Text("R"), JORSupport::Int(3),
             JORSupport::Text("B"), JORSupport::Text("R"), JORSupport::Int(-1)},
       true,
       {"R:3:-", "A:2:first", "B:3:R"},
       [](ZAVStandIn::Streamer& ioStreamer) { ioStreamer.AnnounceNthLength(4, 0); }},
      {"the empty label", JORSupport::Section({{""}, {"A", ""}}), true, {":2:first", "A:2:"}},
      // C, the second record's first text, is compared at the place it would have with every
      // text a label, where the record before has a C too: the record is compared from its root.
      {"a text of no bytes below a label that the record before bears deeper",
       Items{JORSupport::Int(4), JORSupport::Text("C"), JORSupport::Text("X"),
             JORSupport::Text("A"), JORSupport::Text("R"), JORSupport::Int(4),
             JORSupport::Text("C"), JORSupport::Text("A"), JORSupport::Text("R"),
             JORSupport::Int(-1)},
       true,
       {"R:5:-", "A:5:-", "X:4:-", "C:4:first", "C:5:R"},
       [](ZAVStandIn::Streamer& ioStreamer) { ioStreamer.AnnounceNthLength(6, 0); }},
      {"siblings whose labels all hash to one slot", CollidingFamily(), false, {}},
      {"the same node recorded twice", JORSupport::Section({{"A", "R"}, {"A", "R"}}), false, {}},
      {"a record that comes back to a label among siblings it left",
       JORSupport::Section({{"A", "R"}, {"B", "R"}, {"C", "A", "R"}}),
       false,
       {}},
      {"many siblings, one label twice far apart",
       [] {
         std::vector<Record> records;
         records.reserve(41);
         for (int k = 0; k < 40; ++k) records.push_back({"N" + std::to_string(k), "R"});
         records.push_back({"N3", "R"});
         return JORSupport::Section(records);
       }(),
       false,
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.About);
    ZAVStandIn::Desktop desktop;
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
    ZAVStandIn::Streamer_var streamer = JORSupport::StreamOf(c.Section);
    if (c.Knob) c.Knob(*streamer);
    ZAVIBBStreamer_var handle = JORSupport::HandleOf(streamer);
    EXPECT_EQ(restorer->ReadExpandedPaths(handle), S_OK);
    EXPECT_EQ(restorer->RestoreForTests().Records().Holds(restorer->GetExpandedPaths()), c.Holds);
    if (c.Holds) {
      EXPECT_EQ(TrieOf(*restorer), c.Nodes);
    }
  }
}

TEST(RecordTrieTest, AReadingCutInsideARecordLeavesNoTrie) {
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  // The second record's root label never comes: its last label read is no root's.
  const Items section = {JORSupport::Int(1), JORSupport::Text("R"), JORSupport::Int(2),
                         JORSupport::Text("A")};
  EXPECT_EQ(JORRestoreTest::ReadSection(*restorer, section), E_FAIL);
  EXPECT_EQ(restorer->GetExpandedPaths().Size(), 2);
  EXPECT_FALSE(restorer->RestoreForTests().Records().Holds(restorer->GetExpandedPaths()));
}

TEST(RecordTrieTest, AListChangedSinceTheReadingIsNotTheTries) {
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  JORRestoreTest::ReadSection(*restorer, JORSupport::Section({{"A", "R"}}));
  const ZAVListValZAVUnicodeString& list = restorer->GetExpandedPaths();
  EXPECT_TRUE(restorer->RestoreForTests().Records().Holds(list));
  const_cast<ZAVListValZAVUnicodeString&>(list).Append(ZAVUnicodeString("S"));
  EXPECT_FALSE(restorer->RestoreForTests().Records().Holds(list));
}

// Root labels that the filter of labels at other places than last lets through: the table made
// then holds no root's label.
TEST(RecordTrieTest, NoRootLabelIsTakenForOneAtAnotherPlace) {
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  std::vector<Record> records;
  records.reserve(4000);
  for (int k = 0; k < 2000; ++k) {
    records.push_back({"Q" + std::to_string(k)});
    records.push_back({"C" + std::to_string(k), "Q" + std::to_string(k)});
  }
  JORRestoreTest::ReadSection(*restorer, JORSupport::Section(records));
  JORRecordTrie& trie = restorer->RestoreForTests().Records();
  JORRestoreBudget budget;
  for (int k = 0; k < 2000; ++k) {
    EXPECT_FALSE(trie.InnerLabel("Q" + std::to_string(k), budget)) << k;
    EXPECT_TRUE(trie.InnerLabel("C" + std::to_string(k), budget)) << k;
  }
}

TEST(RecordTrieTest, LabelsAtOtherPlacesThanLastAndRootsAreLookedUp) {
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  std::vector<Record> records = {{"R"}, {"A", "R"}, {"S"}};
  records.reserve(records.size() + 20);
  // Many children, so that a node's children are looked up in a table.
  for (int k = 0; k < 20; ++k) records.push_back({"C" + std::to_string(k), "S"});
  JORRestoreTest::ReadSection(*restorer, JORSupport::Section(records));
  JORRecordTrie& trie = restorer->RestoreForTests().Records();
  JORRestoreBudget budget;
  EXPECT_TRUE(trie.InnerLabel("A", budget));
  EXPECT_TRUE(trie.InnerLabel("C19", budget));
  EXPECT_FALSE(trie.InnerLabel("R", budget));
  EXPECT_FALSE(trie.InnerLabel("C20", budget));
  EXPECT_EQ(trie.RootBearing("S", budget), 2u);
  EXPECT_EQ(trie.RootBearing("A", budget), JORRecordTrie::kNone);
  EXPECT_EQ(trie.ChildBears(2, "C7", budget), 10u);
  EXPECT_EQ(trie.ChildBears(2, "C", budget), JORRecordTrie::kNone);
  EXPECT_EQ(trie.ChildBears(0, "A", budget), 1u);
  EXPECT_EQ(trie.ChildBears(0, "S", budget), JORRecordTrie::kNone);
  EXPECT_GT(budget.Work(), 0u);
}

// A join of one pass over iScene along iRecords: the tree, the answer and the requests.
struct Pass {
  std::string Tree;
  HRESULT Answer = E_FAIL;
  long Requests = 0;
  uint32_t TriePasses = 0;
  Check LeftFor = Check::None;
};
// iFaulty: the path of a node given iFaults for the pass.
Pass PassOver(const char* iScene, const std::vector<Record>& iRecords, bool iLiteral,
              const char* iFaulty = nullptr, unsigned iFaults = 0) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(iScene);
  std::optional<ZAVStandIn::ScopedNodeFault> fault;
  if (iFaulty) fault.emplace(ZAVStandIn::FindNode(window, iFaulty), iFaults);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  JORRestoreTest::ReadSection(*restorer, JORSupport::Section(iRecords));
  const long before = ZAVStandIn::ExpandRequestCount();
  Pass pass;
  pass.Answer = iLiteral ? JORLiteralRestore::RestoreExpansion(restorer->GetExpandedPaths(),
                                                               window->GetEditor())
                         : restorer->RestoreExpansion(window->GetEditor());
  pass.Requests = ZAVStandIn::ExpandRequestCount() - before;
  pass.Tree = ZAVStandIn::FormatWindow(window);
  pass.TriePasses = restorer->GetRestore().TriePasses();
  pass.LeftFor = restorer->GetRestore().TrieLeftFor();
  return pass;
}

TEST(RecordTrieTest, EachCheckSendsThePassToTheEntryEngine) {
  struct Case {
    const char* About;
    const char* Scene;
    std::vector<Record> Records;
    Check LeftFor;
    const char* NoGraph = nullptr;  // the path of a node without graph node
  };
  const Case kCases[] = {
      {"a captured tree: the trie makes the pass",
       "- R\n  - A\n    - C\n    - D\n  - B\n- Q\n",
       {{"R"}, {"A", "R"}, {"C", "A", "R"}},
       Check::None},
      {"children in another order, one missing: matched further on",
       "- R\n  - B\n  - X\n",
       {{"R"}, {"A", "R"}, {"B", "R"}},
       Check::None},
      {"a child without graph node matches no label, the empty one included",
       "- R\n  - X\n",
       {{"", "R"}},
       Check::None,
       "R/X"},
      // Entry 1 (A), tried as a root label, finds the root A and expands it.
      {"a root bears a label found at a place other than last",
       "- R\n  - A\n- A\n",
       {{"A", "R"}},
       Check::RootBearsInnerLabel},
      {"a root of the empty label without graph node, the empty label inside a record",
       "- R\n  - A\n",
       {{"A", "R"}, {"", "A", "R"}},
       Check::None},
      // The descent of the second record goes on below A with the first record's root label.
      {"a child of a recorded node bears the label of the entry before",
       "- R\n  - A\n    - R\n",
       {{"R"}, {"A", "R"}},
       Check::ChildBearsNextRoot},
      // No root bears Q; below A, the descent of the second record tries Q, the first's root.
      {"a trie child that bears the label of the entry before",
       "- R\n  - A\n    - Q\n",
       {{"Q"}, {"A", "R"}, {"Q", "A", "R"}},
       Check::ChildBearsNextRoot},
      // The first record's descent stops at the first A; the second stays collapsed.
      {"same-label siblings on the first record's path",
       "- R\n  - A\n  - A\n",
       {{"A", "R"}},
       Check::ChildOutOfOrder},
      {"a child bears the label of a trie child passed over",
       "- R\n  - B\n  - A\n",
       {{"R"}, {"A", "R"}, {"B", "R"}},
       Check::ChildOutOfOrder},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.About);
    const Pass plugin = PassOver(c.Scene, c.Records, false, c.NoGraph, ZAVStandIn::kNoGraphNode);
    const Pass literal = PassOver(c.Scene, c.Records, true, c.NoGraph, ZAVStandIn::kNoGraphNode);
    EXPECT_EQ(plugin.LeftFor, c.LeftFor);
    EXPECT_EQ(plugin.TriePasses, c.LeftFor == Check::None ? 1u : 0u);
    EXPECT_EQ(plugin.Tree, literal.Tree);
    EXPECT_EQ(plugin.Answer, literal.Answer);
    EXPECT_EQ(plugin.Requests, literal.Requests);
  }
}

// A node that a host leaves collapsed when asked to expand: each descent that reaches it asks
// again while it is collapsed, one a record below it, and the trie's pass asks as often.
TEST(RecordTrieTest, ANodeLeftCollapsedIsAskedOnceARecordBelowIt) {
  const char* const scene = "- R\n  - A\n    - B\n    - C\n  - D\n";
  const std::vector<Record> records = {
      {"R"}, {"A", "R"}, {"B", "A", "R"}, {"C", "A", "R"}, {"D", "R"}};
  struct Case {
    unsigned Fault;
    long Requests;  // R, A, then B, C and D once each
    const char* Tree;
  };
  const Case kCases[] = {
      {ZAVStandIn::kExpandIgnored, 1 + 3 + 3, "+ R\n  - A\n    + B\n    + C\n  + D\n"},
      {ZAVStandIn::kExpandIgnoredOnce, 1 + 2 + 3, "+ R\n  + A\n    + B\n    + C\n  + D\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("fault " + std::to_string(c.Fault));
    const Pass plugin = PassOver(scene, records, false, "R/A", c.Fault);
    const Pass literal = PassOver(scene, records, true, "R/A", c.Fault);
    EXPECT_EQ(literal.Requests, c.Requests);
    EXPECT_EQ(literal.Tree, c.Tree);
    EXPECT_EQ(plugin.Requests, literal.Requests);
    EXPECT_EQ(plugin.Tree, literal.Tree);
    EXPECT_EQ(plugin.TriePasses, 1u);
  }
}

// A host whose Compare ignores letter case: labels match by folded keys, which the trie does not
// hold, so the entry engine makes every pass.
TEST(RecordTrieTest, AHostThatFoldsCaseLeavesTheTrie) {
  const ZAVStandIn::ScopedCompareIgnoresCase folds;
  const Pass plugin = PassOver("- r\n  - a\n", {{"A", "R"}}, false);
  const Pass literal = PassOver("- r\n  - a\n", {{"A", "R"}}, true);
  EXPECT_EQ(plugin.TriePasses, 0u);
  EXPECT_EQ(plugin.Tree, literal.Tree);
  EXPECT_EQ(plugin.Requests, literal.Requests);
}

}  // namespace
