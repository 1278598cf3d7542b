// SPDX-License-Identifier: Apache-2.0
// Passes of the restore over a tree that the host changes between them, each against the plain
// walk: small trees where one rule of the engine decides the outcome.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "RestoreTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInNodes.h"
#include "ZAVStandInWorld.h"
#include "literal_restore.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using ZAVStandIn::NodeView;

// A node by its places among its siblings, from the first root: {0, 1, 0} is the first child of
// the second child of the first root.
NodeView At(ZAVFrmWindow* iWindow, const std::vector<int>& iPlaces) {
  NodeView node = ZAVStandIn::TreeRoots(iWindow)[size_t(iPlaces[0])];
  for (size_t k = 1; k < iPlaces.size(); ++k) node = node.Child(iPlaces[k]);
  return node;
}

struct Row {
  const char* About;
  const char* Scene;
  std::vector<JORSupport::Record> Records;
  // What the host does before each pass after the first; scoped changes kept in ioHeld stay
  // until the passes end.
  std::function<void(ZAVFrmWindow*, std::vector<std::unique_ptr<ZAVStandIn::ScopedRestore>>&,
                     int iPass)>
      Between;
  int Passes;
  int LazyEnds = -1;  // children listed this many ticks after the expansion; -1: at once
  // What the host does before the first pass, kept in the same way.
  std::function<void(ZAVFrmWindow*, std::vector<std::unique_ptr<ZAVStandIn::ScopedRestore>>&)>
      First = nullptr;
};

struct Result {
  std::vector<HRESULT> Answers;
  std::vector<std::string> Trees;
  long Requests = 0;
};

Result RunPasses(const Row& iRow, bool iLiteral) {
  ZAVStandIn::Desktop desktop;
  std::optional<ZAVStandIn::ScopedLazyChildren> lazy;
  if (iRow.LazyEnds >= 0) lazy.emplace(iRow.LazyEnds);
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(iRow.Scene);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  JORRestoreTest::ReadSection(*restorer, JORSupport::Section(iRow.Records));
  const long before = ZAVStandIn::ExpandRequestCount();
  Result result;
  std::vector<std::unique_ptr<ZAVStandIn::ScopedRestore>> held;
  for (int p = 0; p < iRow.Passes; ++p) {
    if (p == 0 && iRow.First) iRow.First(window, held);
    if (p > 0) iRow.Between(window, held, p);
    result.Answers.push_back(iLiteral ? JORLiteralRestore::RestoreExpansion(
                                            restorer->GetExpandedPaths(), window->GetEditor())
                                      : restorer->RestoreExpansion(window->GetEditor()));
    result.Trees.push_back(ZAVStandIn::FormatWindow(window));
  }
  result.Requests = ZAVStandIn::ExpandRequestCount() - before;
  held.clear();
  return result;
}

TEST(ChangingHostTest, PassesAsThePlainWalk) {
  const char* const kTwins = "- R\n  - X\n    - Y\n  - X\n    - Y\n";
  const std::vector<JORSupport::Record> kTwinRecords = {
      {"Y", "X", "R"}, {"X", "R"}, {"Y", "X", "R"}};
  const Row kRows[] = {
      // The first X settles with its Y; once the second Y is collapsed, a descent that the first
      // X answers must not go on to the second.
      // The first X settles in a descent from R that fails; once the root is labelled S and the
      // second X collapsed, a descent from S that the settled X answers must stop there.
      {"a settled sibling deep enough succeeds before a collapsed one",
       "- R\n  - X\n    - Y\n  - X\n",
       {{"Y", "X", "S"}, {"Q", "Y", "X", "R"}},
       [](ZAVFrmWindow* iWindow, auto& ioHeld, int) {
         At(iWindow, {0, 1}).SetExpanded(false);
         ioHeld.push_back(std::make_unique<ZAVStandIn::ScopedLines>(
             ZAVStandIn::FindNode(iWindow, "R"), std::vector<std::string>{"S"}));
       },
       2},
      // B settles empty while its children are held back; they come, then A settles under a
      // root labelled anew: the root is no more settled than B was seen to be.
      {"a root settled by children seen at different passes",
       "- C\n  - A\n  - B\n    - Z\n",
       {{"X", "B", "C"}, {"Y", "A", "D"}, {"Z", "B", "D"}},
       [](ZAVFrmWindow* iWindow, auto& ioHeld, int iPass) {
         if (iPass == 2)
           ioHeld.push_back(std::make_unique<ZAVStandIn::ScopedLines>(
               ZAVStandIn::FindNode(iWindow, "C"), std::vector<std::string>{"D"}));
         ZAVStandIn::LazyChildrenTick();
       },
       4,
       1},
      {"a node collapsed inside a settled subtree", kTwins, kTwinRecords,
       [](ZAVFrmWindow* iWindow, auto&, int) {
         At(iWindow, {0, 1, 0}).SetExpanded(false);
       },
       2},
      {"a node collapsed inside a settled subtree is expanded again", kTwins, kTwinRecords,
       [](ZAVFrmWindow* iWindow, auto&, int) {
         At(iWindow, {0, 0, 0}).SetExpanded(false);
       },
       3},
      {"the root collapsed", kTwins, kTwinRecords,
       [](ZAVFrmWindow* iWindow, auto&, int) { At(iWindow, {0}).SetExpanded(false); }, 2},
      {"a root appended between passes",
       kTwins,
       {{"Y", "X", "S"}, {"S"}},
       [](ZAVFrmWindow* iWindow, auto&, int) {
         ZAVStandIn::AppendRoots(iWindow, "- S\n  - X\n    - Y\n");
       },
       3},
      {"the first root of a label moved behind another",
       "- R\n  - X\n- R\n  - X\n",
       {{"X", "R"}},
       [](ZAVFrmWindow* iWindow, auto&, int) { ZAVStandIn::MoveRoot(iWindow, 1, 2); },
       3},
      {"the first root of a label removed",
       "- R\n  - X\n- R\n  - X\n",
       {{"X", "R"}},
       [](ZAVFrmWindow* iWindow, auto&, int) {
         if (ZAVStandIn::TreeRoots(iWindow).size() > 1) ZAVStandIn::RemoveRoot(iWindow, 1);
       },
       3},
      {"a root replaced by one of the same label",
       "- R\n  - X\n",
       {{"X", "R"}},
       [](ZAVFrmWindow* iWindow, auto&, int) { ZAVStandIn::ReplaceRoot(iWindow, 1); },
       3},
      // Nodes below the roots given other labels: a child no entry's label bore comes to bear
      // one, a recorded child comes to bear none, and a node deep in a settled subtree changes.
      {"a child of no entry's label relabelled as a recorded one",
       "+ R\n  + X\n  - W\n  - P\n",
       {{"R"}, {"X", "R"}},
       [](ZAVFrmWindow* iWindow, auto& ioHeld, int) {
         ioHeld.push_back(std::make_unique<ZAVStandIn::ScopedLines>(
             ZAVStandIn::FindNode(iWindow, "R/W"), std::vector<std::string>{"X"}));
       },
       2},
      {"a recorded child relabelled, its sibling of the same label then the first",
       "- R\n  - X\n  - X\n    - Y\n",
       {{"Y", "X", "R"}},
       [](ZAVFrmWindow* iWindow, auto& ioHeld, int) {
         ioHeld.push_back(std::make_unique<ZAVStandIn::ScopedLines>(
             ZAVStandIn::FindNode(iWindow, "R/X"), std::vector<std::string>{"V"}));
       },
       2},
      // X, collapsed by its user, lists no children once asked again and settles so; its child
      // comes back one tick later, and the pass after must list X again to reach it.
      {"children back under a node settled without them",
       "+ R\n  + X\n    - Y\n",
       {{"Y", "X", "R"}},
       [](ZAVFrmWindow* iWindow, auto&, int iPass) {
         if (iPass == 1) {
           ZAVStandIn::NodeView::Of(ZAVStandIn::FindNode(iWindow, "R/X/Y")).SetExpanded(false);
           ZAVStandIn::NodeView::Of(ZAVStandIn::FindNode(iWindow, "R/X")).SetExpanded(false);
         } else {
           ZAVStandIn::LazyChildrenTick();
         }
       },
       3,
       1},
      // Nodes without a graph node at the first pass that have one at the second.
      {"a child that gains its graph node",
       "+ R\n  - X\n  - X\n",
       {{"X", "R"}},
       [](ZAVFrmWindow*, auto& ioHeld, int) { ioHeld.clear(); },
       2,
       -1,
       [](ZAVFrmWindow* iWindow, auto& ioHeld) {
         ioHeld.push_back(std::make_unique<ZAVStandIn::ScopedNodeFault>(
             ZAVStandIn::FindNode(iWindow, "R/X"), ZAVStandIn::kNoGraphNode));
       }},
      {"a root of the empty label that gains its graph node",
       "- R\n  - X\n",
       {{"X", ""}},
       [](ZAVFrmWindow* iWindow, auto& ioHeld, int) {
         ioHeld.erase(ioHeld.begin() + 1);
         (void)iWindow;
       },
       2,
       -1,
       [](ZAVFrmWindow* iWindow, auto& ioHeld) {
         ZAVGRNode* root = ZAVStandIn::FindNode(iWindow, "R");
         ioHeld.push_back(
             std::make_unique<ZAVStandIn::ScopedLines>(root, std::vector<std::string>{}));
         ioHeld.push_back(
             std::make_unique<ZAVStandIn::ScopedNodeFault>(root, ZAVStandIn::kNoGraphNode));
       }},
      {"a leaf deep in a settled subtree given a label that an entry bears",
       kTwins,
       {{"Y", "X", "R"}, {"Z", "X", "R"}},
       [](ZAVFrmWindow* iWindow, auto& ioHeld, int iPass) {
         if (iPass == 2)
           ioHeld.push_back(std::make_unique<ZAVStandIn::ScopedLines>(
               ZAVStandIn::FindNode(iWindow, "R/X/Y"), std::vector<std::string>{"Z"}));
       },
       3},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.About);
    const Result plugin = RunPasses(row, false);
    const Result literal = RunPasses(row, true);
    EXPECT_EQ(plugin.Trees, literal.Trees);
    EXPECT_EQ(plugin.Answers, literal.Answers);
    EXPECT_EQ(plugin.Requests, literal.Requests);
  }
}

}  // namespace
