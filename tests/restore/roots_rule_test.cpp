// SPDX-License-Identifier: Apache-2.0
// Joins of many roots that each bring a log, ended one at a time, against the plain walk run at
// every end: below the share of the limit that roots lists may take every pass lists them, past
// it the passes between listings follow up the nodes that wait for children, and the last end
// lists them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInNodes.h"
#include "ZAVStandInWorld.h"
#include "literal_restore.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using JORSupport::Items;

// iRoots roots R0, R1, ... each expanded over a few nodes of labels a, b and c (the same label
// often on siblings and along a path), some of them expanded; with iBig, a first root of
// about iBig expanded nodes.
std::string ManyRootsScene(uint32_t iSeed, int iRoots, int iBig) {
  std::mt19937 random(iSeed * 2654435761u + 5);
  const auto below = [&](int iBound) { return int(random() % uint32_t(iBound)); };
  std::string scene;
  if (iBig > 0) {
    scene += "+ Big\n";
    for (int k = 0; k < iBig / 11; ++k) {
      scene += "  + G" + std::to_string(k) + "\n";
      for (int j = 0; j < 10; ++j) scene += "    - L" + std::to_string(j) + "\n";
    }
  }
  const char* const kLabels[] = {"a", "b", "c"};
  for (int r = 0; r < iRoots; ++r) {
    scene += "+ R" + std::to_string(r) + "\n";
    // Depth first, each node of up to three children.
    struct Open {
      int Depth;
      int Left;
    };
    std::vector<Open> open{{1, 1 + below(2)}};
    while (!open.empty()) {
      if (open.back().Left-- == 0) {
        open.pop_back();
        continue;
      }
      const int depth = open.back().Depth;
      const bool expanded = below(3) != 0;
      scene +=
          std::string(size_t(2 * depth), ' ') + (expanded ? "+ " : "- ") + kLabels[below(3)] + "\n";
      if (depth < 3 && below(3) == 0) open.push_back(Open{depth + 1, 1 + below(2)});
    }
  }
  return scene;
}

struct JoinRun {
  std::vector<std::string> Trees;  // after each end
  std::vector<HRESULT> Answers;    // at each end
  std::vector<std::string> Expanded;
  uint32_t Unlisted = 0;
  uint32_t Trusted = 0;
  uint32_t Waiting = 0;
  bool CutShort = false;
  int RootsAtFirstUnlisted = -1;  // roots of the window when a pass first listed none
};

// Joins iSession ending its replays one at a time. With iLiteral the plug-in reads no section
// and the plain walk runs where it would restore.
// The label list a join of iSession reads.
ZAVListValZAVUnicodeString ListOf(const Items& iSession) {
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> reader = JORSupport::NewRestorer();
  ZAVStandIn::Streamer_var streamer = JORSupport::StreamOf(iSession);
  ZAVIBBStreamer_var handle(streamer);
  reader->UnstreamDataStructure(handle);
  ZAVStandIn::Pump();
  return reader->GetExpandedPaths();
}

// What the host does before end iEnd (from 1).
using Between = std::function<void(ZAVFrmWindow*, int iEnd)>;

// iDone, when given, runs before the join's desktop ends: for what the host's changes hold.
JoinRun Join(const Items& iSession, bool iLiteral, int iLazyEnds, const Between& iBetween = {},
             const std::function<void()>& iDone = {}) {
  const ZAVListValZAVUnicodeString list =
      iLiteral ? ListOf(iSession) : ZAVListValZAVUnicodeString();
  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  std::optional<ZAVStandIn::ScopedLazyChildren> lazy;
  if (iLazyEnds >= 0) lazy.emplace(iLazyEnds);
  Items session = iSession;
  JoinRun run;
  ZAVStandIn::ScopedHoldCompletions hold;
  if (iLiteral) {
    session.resize(size_t(session.front().Int) + 1);
    session.push_back(JORSupport::Int(-1));
  }
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = JORSupport::NewRestorer();
  ZAVStandIn::Streamer_var streamer = JORSupport::StreamOf(session);
  ZAVIBBStreamer_var handle(streamer);
  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
  ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
  if (!window) return run;
  ZAVFrmEditor* editor = window->GetEditor();
  if (iLiteral) JORLiteralRestore::RestoreExpansion(list, editor);
  for (int end = 1; ZAVStandIn::HeldCompletions() > 0; ++end) {
    if (iBetween) iBetween(window, end);
    const int roots = int(ZAVStandIn::TreeRoots(window).size());
    ZAVStandIn::ReleaseNextCompletion();
    if (iLiteral) {
      run.Answers.push_back(JORLiteralRestore::RestoreExpansion(list, editor));
    } else {
      run.Answers.push_back(ZAVStandIn::ReplayEnds().back().Answer);
      if (run.RootsAtFirstUnlisted < 0 && restorer->GetRestore().UnlistedPasses() > 0)
        run.RootsAtFirstUnlisted = roots;
    }
    run.Trees.push_back(ZAVStandIn::FormatWindow(window));
    if (!iLiteral) {
      EXPECT_EQ(restorer->GetRestore().CacheForTests().CheckInvariants(), "");
    }
  }
  run.Expanded = ZAVStandIn::ExpandedPaths(window);
  run.Unlisted = restorer->GetRestore().UnlistedPasses();
  run.Trusted = restorer->GetRestore().TrustedPasses();
  run.Waiting = restorer->GetRestore().WaitingNodes();
  run.CutShort = restorer->GetRestore().CutShort();
  if (iDone) iDone();
  return run;
}

// The index of the root a path R<k>/... starts at; -1 for the big root.
int RootOf(const std::string& iPath) {
  if (iPath.rfind("Big", 0) == 0) return -1;
  return std::stoi(iPath.substr(1, iPath.find('/') - 1));
}

// Both sides of the roots threshold, on a host that only appends roots (each replay brings one):
// until a pass first lists none, every tree is the plain walk's; after it, the trees in between
// may lag, and the tree and answer after the last end are the plain walk's. With the threshold
// crossed, passes between listings do not list the roots.
TEST(RootsRuleTest, OnAHostThatAppendsRootsTheLastEndIsThePlainWalks) {
  struct Size {
    int Roots;
    bool Crosses;
  };
  for (const Size size : {Size{40, false}, Size{160, true}}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(size.Roots) + " roots, seed " + std::to_string(seed));
      const JORSupport::Shared shared = JORSupport::ShareScene(ManyRootsScene(seed, size.Roots, 0));
      ASSERT_EQ(shared.Answer, S_OK);
      const JoinRun plugin = Join(shared.Written, false, -1);
      const JoinRun literal = Join(shared.Written, true, -1);
      ASSERT_EQ(plugin.Trees.size(), literal.Trees.size());
      EXPECT_FALSE(plugin.CutShort);
      EXPECT_EQ(plugin.Unlisted > 0, size.Crosses);
      // Nodes waiting for children are kept only once a pass needs them.
      EXPECT_EQ(plugin.Waiting > 0, size.Crosses);
      const size_t exactUntil =
          size.Crosses ? size_t(plugin.RootsAtFirstUnlisted) : plugin.Trees.size();
      for (size_t k = 0; k < exactUntil; ++k) {
        ASSERT_EQ(plugin.Trees[k], literal.Trees[k]) << "end " << k + 1;
        ASSERT_EQ(plugin.Answers[k], literal.Answers[k]) << "end " << k + 1;
      }
      EXPECT_EQ(plugin.Trees.back(), literal.Trees.back());
      EXPECT_EQ(plugin.Answers.back(), literal.Answers.back());
    }
  }
}

// Past the roots threshold, on a host that replaces the first root before every end (new nodes,
// its old ones taken apart): the passes that list no roots still hold the old one, and must not
// reach below it; the last end lists the new one and leaves the plain walk's tree.
TEST(RootsRuleTest, ARootReplacedBetweenListingsIsSeenAtTheNext) {
  const JORSupport::Shared shared = JORSupport::ShareScene(ManyRootsScene(4, 160, 0));
  const Between replace = [](ZAVFrmWindow* iWindow, int iEnd) {
    if (iEnd > 40) ZAVStandIn::ReplaceRoot(iWindow, 1);
  };
  const JoinRun plugin = Join(shared.Written, false, 1, replace);
  const JoinRun literal = Join(shared.Written, true, 1, replace);
  ASSERT_GT(plugin.Unlisted, 0u);
  EXPECT_FALSE(plugin.CutShort);
  EXPECT_EQ(plugin.Answers.back(), literal.Answers.back());
  // The replaced root's subtree is collapsed at the last end and expanded by that pass alone.
  const auto notR0 = [](std::vector<std::string> iPaths) {
    iPaths.erase(std::remove_if(iPaths.begin(), iPaths.end(),
                                [](const std::string& iPath) { return RootOf(iPath) == 0; }),
                 iPaths.end());
    return iPaths;
  };
  const std::set<std::string> plain(literal.Expanded.begin(), literal.Expanded.end());
  for (const std::string& path : notR0(plugin.Expanded)) EXPECT_EQ(plain.count(path), 1u) << path;
}

// Past the roots threshold, on hosts that change their roots between ends (labels given and
// taken back, roots that lead to no "ZAVGRNode" for a while, moved, appended, new wrappers on
// every list): the passes in between answer as the last listing did, and the last end, which
// lists them, answers as the plain walk's last pass.
TEST(RootsRuleTest, OnHostsThatChangeTheirRootsTheLastAnswerIsThePlainWalks) {
  const JORSupport::Shared shared = JORSupport::ShareScene(ManyRootsScene(5, 160, 0));
  for (const bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "fresh wrappers" : "the same wrappers");
    const auto run = [&](bool iLiteral) {
      struct Held {
        std::unique_ptr<ZAVStandIn::ScopedRestore> Change;
        int Until;
      };
      std::vector<Held> held;
      std::optional<ZAVStandIn::ScopedFreshRootWrappers> wrappers;
      const Between change = [&](ZAVFrmWindow* iWindow, int iEnd) {
        if (fresh && !wrappers) wrappers.emplace(iWindow);
        held.erase(std::remove_if(held.begin(), held.end(),
                                  [&](const Held& iHeld) { return iHeld.Until <= iEnd; }),
                   held.end());
        const auto root = [&](int iIndex) {
          return ZAVStandIn::FindNode(iWindow, "R" + std::to_string(iIndex));
        };
        if (iEnd % 7 == 0 && root(iEnd / 7))
          held.push_back(Held{std::make_unique<ZAVStandIn::ScopedLines>(
                                  root(iEnd / 7), std::vector<std::string>{"R0"}),
                              iEnd + 3});
        if (iEnd % 11 == 0 && root(iEnd / 11 + 2))
          held.push_back(Held{std::make_unique<ZAVStandIn::ScopedNodeFault>(root(iEnd / 11 + 2),
                                                                            ZAVStandIn::kImplNull),
                              iEnd + 2});
        const int roots = int(ZAVStandIn::TreeRoots(iWindow).size());
        if (iEnd % 13 == 0 && roots > 1) ZAVStandIn::MoveRoot(iWindow, 1 + iEnd % roots, 1);
        if (iEnd % 17 == 0) ZAVStandIn::AppendRoots(iWindow, "- R3\n  - a\n");
      };
      return Join(shared.Written, iLiteral, -1, change, [&] {
        held.clear();
        wrappers.reset();
      });
    };
    const JoinRun plugin = run(false);
    const JoinRun literal = run(true);
    ASSERT_GT(plugin.Unlisted, 0u);
    EXPECT_FALSE(plugin.CutShort);
    EXPECT_EQ(plugin.Answers.back(), literal.Answers.back());
  }
}

// On a host that lists children some ends after their expansion, past the roots threshold: a
// node found keeps getting its levels at the ends that follow, so the plug-in expands nothing
// the plain walk does not, and what it misses lies only below roots that came after the
// threshold, whose first descent waited for a pass that lists the roots.
TEST(RootsRuleTest, OnAHostThatListsChildrenLateOnlyRootsThatCameLateLoseLevels) {
  for (const int lazyEnds : {1, 3}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("lazy " + std::to_string(lazyEnds) + ", seed " + std::to_string(seed));
      const JORSupport::Shared shared = JORSupport::ShareScene(ManyRootsScene(seed, 160, 0));
      const JoinRun plugin = Join(shared.Written, false, lazyEnds);
      const JoinRun literal = Join(shared.Written, true, lazyEnds);
      ASSERT_GT(plugin.Unlisted, 0u);
      EXPECT_FALSE(plugin.CutShort);
      EXPECT_EQ(plugin.Answers.back(), literal.Answers.back());
      const std::set<std::string> mine(plugin.Expanded.begin(), plugin.Expanded.end());
      const std::set<std::string> plain(literal.Expanded.begin(), literal.Expanded.end());
      for (const std::string& path : mine) EXPECT_EQ(plain.count(path), 1u) << path;
      for (const std::string& path : plain) {
        if (mine.count(path) == 0) {
          EXPECT_GE(RootOf(path), plugin.RootsAtFirstUnlisted) << path;
        }
      }
    }
  }
}

// A large settled tree beside roots of chains that a host lists a level some ends late: the
// verifying threshold is crossed (and not the roots one), so passes trust the settled tree, yet
// every node waiting for its children is asked again, and the chains get every level the plain walk
// gives.
TEST(RootsRuleTest, TrustingPassesStillAskTheNodesThatWaitForChildren) {
  std::string scene = ManyRootsScene(1, 0, 6000);
  for (int r = 0; r < 40; ++r) scene += "+ R" + std::to_string(r) + "\n  + a\n    + b\n      + c\n";
  const JORSupport::Shared shared = JORSupport::ShareScene(scene);
  // Children one end late, found at the first follow-up; three ends late, at the later ones.
  for (const int lazyEnds : {1, 3}) {
    SCOPED_TRACE("lazy " + std::to_string(lazyEnds));
    const JoinRun plugin = Join(shared.Written, false, lazyEnds);
    const JoinRun literal = Join(shared.Written, true, lazyEnds);
    EXPECT_GT(plugin.Trusted, 0u);
    EXPECT_EQ(plugin.Unlisted, 0u);
    EXPECT_FALSE(plugin.CutShort);
    EXPECT_EQ(plugin.Expanded, literal.Expanded);
    EXPECT_EQ(plugin.Answers, literal.Answers);
  }
}

// Past the verifying threshold, reached by a large settled tree, on a host whose user collapses
// nodes between ends (in it and below the other roots): passes trust the settled tree and do not
// see the collapses there, and the last end, which trusts nothing, leaves the plain walk's tree.
TEST(RootsRuleTest, PastTheVerifyingThresholdTheLastEndIsThePlainWalks) {
  std::string scene = ManyRootsScene(2, 0, 6000);
  for (int r = 0; r < 40; ++r) scene += "+ R" + std::to_string(r) + "\n  + a\n    + b\n";
  const JORSupport::Shared shared = JORSupport::ShareScene(scene);
  const Between collapse = [](ZAVFrmWindow* iWindow, int iEnd) {
    for (const std::string& path : {"Big/G" + std::to_string(iEnd * 7 % 545),
                                    "R" + std::to_string(iEnd / 2) + "/a", std::string("Big")})
      if (ZAVGRNode* node = ZAVStandIn::FindNode(iWindow, path); node && iEnd % 5 != 0)
        ZAVStandIn::NodeView::Of(node).SetExpanded(false);
  };
  const JoinRun plugin = Join(shared.Written, false, -1, collapse);
  const JoinRun literal = Join(shared.Written, true, -1, collapse);
  EXPECT_GT(plugin.Trusted, 0u);
  EXPECT_FALSE(plugin.CutShort);
  // Trees too large to print whole: the expanded paths tell a difference.
  EXPECT_TRUE(plugin.Trees.back() == literal.Trees.back());
  EXPECT_EQ(plugin.Expanded, literal.Expanded);
  EXPECT_EQ(plugin.Answers.back(), literal.Answers.back());
}

}  // namespace
