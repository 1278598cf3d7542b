// SPDX-License-Identifier: Apache-2.0
// The work limit of the expansion restore: no session that a share writes is cut short, whatever
// its shape; sessions made to work the restore hard end within the limit; a cut-short restore
// keeps its expansions, answers E_FAIL from then on, tells the user once, and the next join starts
// afresh.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "JORHostileSessions.h"
#include "JORModuleSupport.h"
#include "JORTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using JORSupport::HostileFamily;
using JORSupport::NewRestorer;
using JORSupport::StreamOf;
using ZAVStandIn::CompletionMode;
using ZAVStandIn::Scene;
using ZAVStandIn::SceneNode;

struct Joined {
  bool CutShort = false;
  double WorkPerByte = 0;
  uint64_t Work = 0;
  uint64_t Limit = 0;
  size_t Notifications = 0;
  long Expanded = 0;
};

long ExpandedNodes(ZAVFrmWindow* iWindow) {
  return long(ZAVStandIn::ExpandedNodes(iWindow).size());
}

// A join on a desktop of its own, deferred completions drained; iFresh hands out new root
// wrappers on every list, as a host may.
Joined Join(const JORSupport::Items& iSession, CompletionMode iMode, bool iFresh = false) {
  ZAVStandIn::Desktop desktop(iMode);
  Joined joined;
  {
    std::optional<ZAVStandIn::ScopedHoldCompletions> hold;
    if (iFresh) hold.emplace();
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ZAVStandIn::Streamer_var streamer = StreamOf(iSession);
    ZAVIBBStreamer_var handle(streamer);
    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    std::optional<ZAVStandIn::ScopedFreshRootWrappers> fresh;
    if (iFresh && ZAVStandIn::CurrentWindow()) fresh.emplace(ZAVStandIn::CurrentWindow());
    while (ZAVStandIn::ReleaseNextCompletion()) {
    }
    while (ZAVStandIn::Pump() > 0) {
    }
    const JORExpansionRestore& restore = restorer->GetRestore();
    joined.CutShort = restore.CutShort();
    joined.Work = restore.Work();
    joined.Limit = restore.WorkLimit();
    joined.WorkPerByte =
        double(restore.Work()) / double(std::max<uint64_t>(1, restore.SessionBytes()));
    joined.Notifications = ZAVStandIn::Notifications().size();
    if (ZAVStandIn::CurrentWindow()) joined.Expanded = ExpandedNodes(ZAVStandIn::CurrentWindow());
  }
  return joined;
}

void Add(Scene& ioScene, int iDepth, std::string iLabel, bool iExpanded) {
  ioScene.Nodes.push_back(SceneNode{iDepth, iExpanded, 0, {std::move(iLabel)}});
}

// A complete binary tree of one label, each node with a collapsed leaf of another.
void OneLabelTree(Scene& ioScene, int iDepth, int iLevels) {
  Add(ioScene, iDepth, "A", true);
  Add(ioScene, iDepth + 1, "B", false);
  if (iLevels == 1) return;
  OneLabelTree(ioScene, iDepth + 1, iLevels - 1);
  OneLabelTree(ioScene, iDepth + 1, iLevels - 1);
}

struct Shape {
  const char* Name;
  std::function<Scene()> Make;
  // Labels tell every recorded node apart: the join restores each one.
  bool Unique = true;
  bool Fresh = false;  // joined on a host that hands out new root wrappers on every list
};

// Shares the shape, with the exact-paths trailer or without, and joins it three ways: synchronous,
// deferred, and deferred on a host whose Compare ignores letter case. None may be cut short, and
// each restores what was recorded; the work a byte of each is printed for the calibration.
void ExpectRestoredWithinTheLimit(const Shape& iShape, bool iExact) {
  SCOPED_TRACE(std::string(iShape.Name) + (iExact ? ", exact paths" : ""));
  JORSupport::Shared shared;
  {
    const JORSupport::ScopedExactPaths trailer(iExact);
    shared = JORSupport::ShareScene(iShape.Make());
  }
  ASSERT_EQ(shared.Answer, S_OK);
  const std::pair<CompletionMode, bool> kJoins[] = {{CompletionMode::Synchronous, false},
                                                    {CompletionMode::Deferred, false},
                                                    {CompletionMode::Deferred, true}};
  for (const auto& [mode, folding] : kJoins) {
    std::optional<ZAVStandIn::ScopedCompareIgnoresCase> ignoringCase;
    if (folding) ignoringCase.emplace();
    const Joined joined = Join(shared.Written, mode, iShape.Fresh);
    EXPECT_FALSE(joined.CutShort) << joined.Work << " of " << joined.Limit;
    EXPECT_EQ(joined.Notifications, 0u);
    // The exact-paths trailer restores every recorded node, labels shared or not.
    if (iShape.Unique || iExact) {
      EXPECT_EQ(joined.Expanded, long(shared.ExpandedPaths.size()));
    }
    const std::string name = std::string(iShape.Name) + (iExact ? ", exact paths" : "") +
                             (folding ? ", case ignored" : "");
    ::testing::Test::RecordProperty(name + (mode == CompletionMode::Deferred ? " deferred" : ""),
                                    std::to_string(joined.WorkPerByte));
    const std::string cut = joined.CutShort
                                ? ", cut short: " + std::to_string(joined.Expanded) + " of " +
                                      std::to_string(shared.ExpandedPaths.size()) + " expanded"
                                : std::string();
    std::printf("%-75s %-12s %8.2f units a byte, %5.1f%% of the limit%s\n", name.c_str(),
                mode == CompletionMode::Deferred ? "deferred" : "synchronous", joined.WorkPerByte,
                100.0 * double(joined.Work) / double(joined.Limit), cut.c_str());
  }
}

// Shapes of captured sessions that stress one part of the restore each.
TEST(WorkLimitTest, NoCapturedShapeIsCutShort) {
  const Shape kShapes[] = {
      {"3,000 expanded one-node roots",
       [] {
         Scene scene;
         for (int r = 0; r < 3000; ++r) Add(scene, 0, "R" + std::to_string(r), true);
         return scene;
       }},
      {"1,000 expanded roots of 300-byte labels",
       [] {
         Scene scene;
         for (int r = 0; r < 1000; ++r)
           Add(scene, 0, std::to_string(r) + std::string(300, 'x'), true);
         return scene;
       }},
      {"3,000 roots of one label",
       [] {
         Scene scene;
         for (int r = 0; r < 3000; ++r) Add(scene, 0, "A", true);
         return scene;
       },
       false},
      {"a binary tree of one label with collapsed leaves of another, then a root",
       [] {
         Scene scene;
         OneLabelTree(scene, 0, 7);
         Add(scene, 0, "Z", true);
         Add(scene, 1, "Y", true);
         return scene;
       },
       false},
      {"a chain of 1,000 of one label",
       [] {
         Scene scene;
         for (int d = 0; d < 1000; ++d) Add(scene, d, "A", true);
         return scene;
       },
       false},
      {"a node of 20,000 children",
       [] {
         Scene scene;
         Add(scene, 0, "W", true);
         for (int c = 0; c < 20000; ++c) Add(scene, 1, "C" + std::to_string(c), c % 2 == 0);
         return scene;
       }},
      {"a node of 10,000 children of one label, half collapsed",
       [] {
         Scene scene;
         Add(scene, 0, "W", true);
         for (int c = 0; c < 10000; ++c) {
           Add(scene, 1, "C", c % 2 == 0);
           Add(scene, 2, "C", true);
         }
         return scene;
       },
       false},
      {"100 roots of 150 nodes on a host of fresh root wrappers",
       [] { return ZAVStandIn::GenerateScene(100, 12, 2, 1); }, true, true},
  };
  for (const Shape& shape : kShapes)
    for (bool exact : {false, true}) ExpectRestoredWithinTheLimit(shape, exact);
}

// Expanded roots, each with expanded children of its own labels.
Scene RootsWithChildren(int iRoots, int iChildren) {
  Scene scene;
  for (int r = 0; r < iRoots; ++r) {
    Add(scene, 0, "R" + std::to_string(r), true);
    for (int c = 0; c < iChildren; ++c) Add(scene, 1, "C" + std::to_string(c), true);
  }
  return scene;
}

// A chain of one label, every level with an expanded leaf of another label before the chain goes
// on. Its label paths are told apart, but restoring them costs more than linear in its bytes.
Shape ChainWithLeaves() {
  return {"a chain of 240 of one label, each level with an expanded leaf of another", [] {
            Scene scene;
            for (int d = 0; d < 240; ++d) {
              Add(scene, d, "A", true);
              Add(scene, d + 1, "B", true);
            }
            return scene;
          }};
}

// Sessions that a share writes of many roots that each bring a log, and of a deep chain of one
// label.
TEST(WorkLimitTest, NoCapturedShapeOfManyRootsOrOfADeepChainIsCutShort) {
  const Shape kShapes[] = {
      {"300 roots of 50 expanded children", [] { return RootsWithChildren(300, 50); }},
      {"1,000 roots of 20 expanded children", [] { return RootsWithChildren(1000, 20); }},
      {"3,000 roots of 10 expanded children", [] { return RootsWithChildren(3000, 10); }},
      {"20,000 expanded one-node roots", [] { return RootsWithChildren(20000, 0); }},
  };
  for (const Shape& shape : kShapes)
    for (bool exact : {false, true}) ExpectRestoredWithinTheLimit(shape, exact);
  // The chain with label paths is the test below.
  ExpectRestoredWithinTheLimit(ChainWithLeaves(), true);
}

// The chain with leaves by label paths alone: its records hold about n^2 / 2 entries for n
// levels, and the descents from them go down the chain again and again, about n^3 in all. The
// limit stops it, and the notice says why and what to share instead; the same scene shared with
// exact paths is restored in full, in the table above.
TEST(WorkLimitTest, AChainOfOneLabelWithLeavesIsStoppedByLabelPathsAndToldSo) {
  const JORSupport::Shared shared = JORSupport::ShareScene(ChainWithLeaves().Make());
  ASSERT_EQ(shared.Answer, S_OK);
  ZAVStandIn::Desktop desktop(CompletionMode::Deferred);
  {
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ZAVStandIn::Streamer_var streamer = StreamOf(shared.Written);
    ZAVIBBStreamer_var handle(streamer);
    restorer->UnstreamDataStructure(handle);
    while (ZAVStandIn::Pump() > 0) {
    }
    EXPECT_TRUE(restorer->GetRestore().CutShort());
  }
  // Most of it restored before the limit.
  EXPECT_GT(ExpandedNodes(ZAVStandIn::CurrentWindow()) * 10, long(shared.ExpandedPaths.size()) * 9);
  ASSERT_EQ(ZAVStandIn::Notifications().size(), 1u);
  const std::string& text = ZAVStandIn::Notifications()[0].Text;
  EXPECT_NE(text.find("repeat labels along them"), std::string::npos) << text;
  EXPECT_NE(text.find("exact paths restores such a tree in full"), std::string::npos) << text;
}

// The session with an exact-paths trailer after its end marker: every node the first of its
// siblings of that label, so that the trailer is valid wherever the records were read whole.
JORSupport::Items WithFirstOrdinals(JORSupport::Items iSession) {
  size_t at = size_t(std::max(iSession.front().Int, 0)) + 1;
  std::vector<std::vector<int32_t>> ordinals;
  while (at < iSession.size() && iSession[at].Int != -1) {
    const int32_t count = iSession[at].Int;
    ordinals.emplace_back(size_t(std::max(count, 0)), 1);
    at += size_t(std::max(count, 0)) + 1;
  }
  if (at >= iSession.size()) return iSession;
  iSession.resize(at + 1);
  return JORSupport::Concat(iSession, JORSupport::Trailer(ordinals));
}

TEST(WorkLimitTest, HostileSessionsEndWithinTheLimit) {
  constexpr size_t kBytes = size_t{256} << 10;
  for (const JORSupport::Hostile& family : JORSupport::HostileFamilies()) {
    for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
      SCOPED_TRACE(std::string(family.Name) +
                   (mode == CompletionMode::Deferred ? ", deferred" : ", synchronous"));
      // Exact paths along the same records stay within the limit too.
      const Joined exact =
          Join(WithFirstOrdinals(JORSupport::HostileSession(family.Kind, kBytes)), mode);
      EXPECT_LE(exact.Work, exact.Limit + kBytes / 16 + 1000);
      EXPECT_EQ(exact.Notifications, exact.CutShort ? 1u : 0u);
      const Joined joined = Join(JORSupport::HostileSession(family.Kind, kBytes), mode);
      // Work is checked against the limit as it is spent: one charge past it at most, a label's
      // bytes at the most.
      EXPECT_LE(joined.Work, joined.Limit + kBytes / 16 + 1000);
      EXPECT_EQ(joined.Notifications, joined.CutShort ? 1u : 0u);
      // Passes at many ends list the roots only as their ends double, so no family of many
      // passes over few nodes reaches the limit: those that do are the ones whose entries match
      // without end (a wide node or a chain of one label), and they stop there.
      const bool matchesWithoutEnd = family.Kind == HostileFamily::WideEmpty ||
                                     family.Kind == HostileFamily::WideUnsettled ||
                                     family.Kind == HostileFamily::Chain;
      if (!matchesWithoutEnd) {
        EXPECT_FALSE(joined.CutShort);
      }
      std::printf("%-20s %-12s %8.2f units a byte%s\n", family.Name,
                  mode == CompletionMode::Deferred ? "deferred" : "synchronous", joined.WorkPerByte,
                  joined.CutShort ? ", cut short" : "");
    }
  }
}

TEST(WorkLimitTest, ACutShortRestoreKeepsItsExpansionsAnswersEFailTellsOnceAndEndsWithItsJoin) {
  const JORSupport::Shared small = JORSupport::ShareScene("+ P\n  + Q\n");
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  // Well past the limit: a root of many children that every entry matches, and logs that
  // replay nothing, each one pass more.
  ZAVStandIn::Streamer_var streamer =
      StreamOf(JORSupport::HostileSession(HostileFamily::WideEmpty, size_t{1} << 20));
  ZAVIBBStreamer_var handle(streamer);
  {
    ZAVStandIn::ScopedCompletionMode deferred(CompletionMode::Deferred);
    restorer->UnstreamDataStructure(handle);
    while (ZAVStandIn::Pump() > 0) {
    }
  }
  ASSERT_TRUE(restorer->GetRestore().CutShort());
  ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
  const std::string tree = ZAVStandIn::FormatWindow(window);
  // The root, expanded by a pass before the limit, stays expanded.
  EXPECT_EQ(tree.rfind('+', 0), 0u) << tree.substr(0, 40);
  const long requests = ZAVStandIn::ExpandRequestCount();
  EXPECT_EQ(restorer->RestoreExpansion(window->GetEditor()), E_FAIL);
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), requests);
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), tree);
  ASSERT_EQ(ZAVStandIn::Notifications().size(), 1u);
  const ZAVStandIn::Notification& shown = ZAVStandIn::Notifications()[0];
  EXPECT_EQ(shown.Title, "Session restore stopped early");
  // Told in a person's words: the session's size, the reason and what to do; no step count.
  EXPECT_NE(shown.Text.find(" KB names could not all be expanded"), std::string::npos)
      << shown.Text;
  EXPECT_NE(shown.Text.find("exact paths"), std::string::npos) << shown.Text;
  EXPECT_EQ(shown.Text.find(std::to_string(restorer->GetRestore().WorkLimit())), std::string::npos)
      << shown.Text;

  // The same extension joins a small session: a budget of its own, all restored.
  ZAVStandIn::Streamer_var next = StreamOf(small.Written);
  ZAVIBBStreamer_var nextHandle(next);
  restorer->UnstreamDataStructure(nextHandle);
  EXPECT_FALSE(restorer->GetRestore().CutShort());
  EXPECT_EQ(ZAVStandIn::ExpandedPaths(ZAVStandIn::CurrentWindow()),
            (std::vector<std::string>{"P", "P/Q"}));
  EXPECT_EQ(ZAVStandIn::Notifications().size(), 1u);
}

// A pass that relies on a settled root pays, for each child it listed, what verifying costs: the
// child asked whether it is expanded and how many children it has, its label's one line read and
// its bytes, and a step for each of the two looks. Priced from the table, so that a charge left
// out shows.
TEST(WorkLimitTest, AVerifyingPassPaysEachListedChildItsCalls) {
  const auto lastPassWork = [](int iChildren) {
    std::string scene = "+ R\n";
    for (int k = 0; k < iChildren; ++k) scene += "  + C" + std::to_string(k % 10) + "\n";
    const JORSupport::Shared shared = JORSupport::ShareScene(scene);
    ZAVStandIn::Desktop desktop;
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ZAVStandIn::Streamer_var streamer = StreamOf(shared.Written);
    ZAVIBBStreamer_var handle(streamer);
    restorer->UnstreamDataStructure(handle);
    ZAVStandIn::Pump();
    const uint64_t before = restorer->GetRestore().Work();
    EXPECT_EQ(restorer->RestoreExpansion(ZAVStandIn::CurrentWindow()->GetEditor()), S_OK);
    return restorer->GetRestore().Work() - before;
  };
  const auto price = [](JORCost iCost) { return uint64_t(JORRestoreBudget::Price(iCost)); };
  const uint64_t perChild = 2 * price(JORCost::Step) + 2 * price(JORCost::NodeCheck) +
                            2 * price(JORCost::LabelLine) + price(JORCost::Bytes16);
  EXPECT_EQ(lastPassWork(30) - lastPassWork(20), 10 * perChild);
}

}  // namespace
