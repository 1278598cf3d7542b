// SPDX-License-Identifier: Apache-2.0
// ExpandAlongPath against the plain walk: from any node of a tree, with any entry, the same
// answer, the same expansions and the same expansion requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "RestoreTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInWorld.h"
#include "literal_restore.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

// One starting point for a descent: the walk is called on Node with the label at Entry and uses
// the entry before it for each level further down.
struct Row {
  const char* About;
  const char* Scene;
  std::vector<JORSupport::Record> Records;
  const char* Node;  // label path of the start node
  // Counts from 1 in the flattened list. The records {R1}, {A, R1}, {C, A, R1} become R1, A, R1,
  // C, A, R1, so a descent from entry 6 uses entries 6, 5 and 4 for R1, A and C.
  int Entry;
};

struct Result {
  HRESULT Answer;
  std::string Tree;
  // Separates walks that leave the same tree but ask a different number of times.
  long Requests;
};

// Each call opens its own desktop and scene, because nodes expanded by one walk would otherwise
// change what the other has to request.
Result Descend(const Row& iRow, bool iLiteral) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(iRow.Scene);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  JORRestoreTest::ReadSection(*restorer, JORSupport::Section(iRow.Records));
  ZAVGRNode* node = ZAVStandIn::FindNode(window, iRow.Node);
  const long before = ZAVStandIn::ExpandRequestCount();
  Result result;
  result.Answer =
      iLiteral ? JORLiteralRestore::ExpandAlongPath(restorer->GetExpandedPaths(), node, iRow.Entry)
               : restorer->ExpandAlongPath(node, iRow.Entry);
  result.Tree = ZAVStandIn::FormatWindow(window);
  result.Requests = ZAVStandIn::ExpandRequestCount() - before;
  return result;
}

TEST(ExpandAlongPathTest, AnswersAndExpandsAsThePlainWalk) {
  const char* const kExample = "- R1\n  - A\n    - C\n    - D\n  - B\n    - E\n- R2\n  - A\n";
  // Every label is A and the deepest path has four nodes, under the second child. Four entries can
  // therefore be matched only after the first child's branch has failed, and five entries cannot
  // be matched.
  const char* const kOneLabel = "- A\n  - A\n    - A\n    - A\n  + A\n    - A\n      - A\n";
  const Row kRows[] = {
      {"the example's last entry from the root",
       kExample,
       {{"R1"}, {"A", "R1"}, {"C", "A", "R1"}},
       "R1",
       6},
      {"entry 1 at its node", kExample, {{"R1"}, {"A", "R1"}, {"C", "A", "R1"}}, "R1", 1},
      {"a node that does not bear the entry", kExample, {{"R1"}, {"A", "R1"}}, "R1", 2},
      {"an inner node", kExample, {{"C", "A", "R1"}}, "R1/A", 2},
      {"an entry past the list", kExample, {{"R1"}}, "R1", 2},
      {"entry 0", kExample, {{"R1"}}, "R1", 0},
      {"a null node", kExample, {{"R1"}}, "nowhere", 1},
      {"one label, a descent that fails below every node",
       kOneLabel,
       {{"A", "A", "A", "A", "A"}},
       "A",
       5},
      {"one label, deep enough", kOneLabel, {{"A", "A", "A", "A"}}, "A", 4},
      {"one label, from an inner node", kOneLabel, {{"A", "A", "A", "A"}}, "A/A", 3},
      {"siblings of one label, the first too shallow",
       "- R\n  - X\n  - X\n    - Y\n",
       {{"Y", "X", "R"}},
       "R",
       3},
  };
  // The rows hold no expected values; the literal walk's result is the reference for each.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.About);
    const Result plugin = Descend(row, false);
    const Result literal = Descend(row, true);
    EXPECT_EQ(plugin.Answer, literal.Answer);
    EXPECT_EQ(plugin.Tree, literal.Tree);
    EXPECT_EQ(plugin.Requests, literal.Requests);
  }
}

}  // namespace
