// SPDX-License-Identifier: Apache-2.0
// The plug-in's expansion restore against the plain one (literal_restore), on seeded random
// trees and sessions: same restored tree, same expansion requests, in both completion modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInNodes.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "hostaccess/JORNavigationTree.h"
#include "literal_restore.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using JORSupport::Item;
using JORSupport::Items;
using JORSupport::NewRestorer;
using JORSupport::StreamOf;
using ZAVStandIn::CompletionMode;
using ZAVStandIn::Scene;
using ZAVStandIn::SceneNode;

// Two labels that differ in one byte: the restore must tell them apart by their bytes.
const std::pair<std::string, std::string>& CollidingLabels() {
  static const std::pair<std::string, std::string> pair("L0", "L1");
  return pair;
}

// Few labels, so that siblings, levels and roots share them; "AB" also as the lines A and B;
// two that collide; à and É, which a host that folds accents matches with a, A, e and E.
const std::vector<std::vector<std::string>> kLineSets = {{},
                                                         {""},
                                                         {"A"},
                                                         {"B"},
                                                         {"AB"},
                                                         {"A", "B"},
                                                         {"B", "A"},
                                                         {"A", ""},
                                                         {"C"},
                                                         {"a"},
                                                         {"Ab"},
                                                         {CollidingLabels().first},
                                                         {CollidingLabels().second},
                                                         {"\xc3\xa0"},
                                                         {"\xc3\x89"}};
const std::vector<std::string> kEntryLabels = {"",
                                               "A",
                                               "B",
                                               "AB",
                                               "BA",
                                               "C",
                                               "Z",
                                               "a",
                                               "ab",
                                               CollidingLabels().first,
                                               CollidingLabels().second,
                                               "e",
                                               "\xc3\x80"};

struct Case {
  Scene Shared;       // what the sharing side shows, expansions included
  Items Session;      // the whole collaboration stream
  std::string About;  // how it was made, for failures
};

class Generator {
 public:
  explicit Generator(uint32_t iSeed) : _Random(iSeed) {}

  int Below(int iBound) { return int(_Random() % uint32_t(iBound)); }
  bool Chance(int iPercent) { return Below(100) < iPercent; }
  // Whether the last scene made bears one label everywhere.
  bool OneLabel() const { return _OneLabel; }
  // A, B, or one of the two labels that collide.
  std::string FewLabels() {
    const int pick = Below(10);
    return pick < 5   ? "A"
           : pick < 7 ? "B"
           : pick < 9 ? CollidingLabels().first
                      : CollidingLabels().second;
  }

  Scene MakeScene() {
    Scene scene;
    const int shape = Below(7);
    _OneLabel = shape == 5;
    if (shape == 6) {
      // Many siblings of few labels, their children of few labels: large label groups.
      AddNode(scene, 0, {"A"});
      const int children = 8 + Below(24);
      for (int c = 0; c < children; ++c) {
        AddNode(scene, 1, {FewLabels()});
        const int below = Below(3);
        for (int g = 0; g < below; ++g) {
          AddNode(scene, 2, {FewLabels()});
          if (Chance(30)) AddNode(scene, 3, {FewLabels()});
        }
      }
      return scene;
    }
    if (shape == 5) {
      // One label everywhere, mostly expanded: descents of every depth fit somewhere.
      AddSubtree(scene, 0, 3);
      return scene;
    }
    if (shape == 4) {
      // Chains of one label side by side under one root: same-label siblings of every height.
      AddNode(scene, 0, {"A"});
      const int chains = 2 + Below(3);
      for (int c = 0; c < chains; ++c) {
        const int length = 1 + Below(5);
        for (int d = 1; d <= length; ++d) AddNode(scene, d, {"A"});
      }
      return scene;
    }
    const int roots = shape == 3 ? 8 + Below(24) : 1 + Below(4);
    for (int r = 0; r < roots; ++r) {
      if (shape == 2 && r == 0) {
        // A chain of one label, with a branch or two.
        const int length = 4 + Below(12);
        for (int d = 0; d < length; ++d) {
          AddNode(scene, d, {"A"});
          if (Chance(15)) AddNode(scene, d + 1, kLineSets[size_t(Below(int(kLineSets.size())))]);
        }
        continue;
      }
      AddSubtree(scene, 0, shape == 3 ? 1 : 4);
    }
    return scene;
  }

  // A stream as a share writes it: the scene's logs, then its expansion section.
  Items Captured(const Scene& iScene) {
    const JORSupport::Shared shared = JORSupport::ShareScene(iScene);
    EXPECT_EQ(shared.Answer, S_OK);
    return shared.Written;
  }

  // The scene's logs, extra logs that replay nothing, and a random expansion section.
  Items Synthesized(const Scene& iScene) {
    std::vector<std::string> logs;
    for (size_t i = 0; i < iScene.Nodes.size(); ++i)
      if (iScene.Nodes[i].Depth == 0) logs.push_back(ZAVStandIn::FormatSceneLog(iScene, i));
    const int extra = Below(4);
    for (int k = 0; k < extra; ++k)
      logs.insert(logs.begin() + Below(int(logs.size()) + 1), "not a log");
    Items items = JORSupport::LogSection(logs);
    const int records = _OneLabel ? 1 + Below(3) : Below(16);
    for (int r = 0; r < records; ++r) {
      const int kind = _OneLabel ? 9 : Below(10);
      if (kind >= 5) {
        // The path of a node of the scene, as a capture would record it.
        std::vector<std::string> path;
        size_t at = size_t(Below(int(iScene.Nodes.size())));
        for (int depth = iScene.Nodes[at].Depth;; --at) {
          if (iScene.Nodes[at].Depth != depth) continue;
          path.push_back(iScene.Nodes[at].Label());
          if (depth-- == 0) break;
        }
        items.push_back(JORSupport::Int(int32_t(path.size())));
        for (const std::string& label : path) items.push_back(JORSupport::Text(label));
        continue;
      }
      const int count = kind == 0   ? 0
                        : kind == 1 ? -1 - Below(3)
                        : kind == 2 ? 10 + Below(20)
                                    : 1 + Below(5);
      items.push_back(JORSupport::Int(count));
      for (int j = 0; j < count; ++j)
        items.push_back(JORSupport::Text(kEntryLabels[size_t(Below(int(kEntryLabels.size())))]));
    }
    items.push_back(JORSupport::Int(-1));
    return items;
  }

 private:
  void AddNode(Scene& ioScene, int iDepth, const std::vector<std::string>& iLines) {
    SceneNode node;
    node.Depth = iDepth;
    node.Lines = _OneLabel ? std::vector<std::string>{"A"} : iLines;
    node.Expanded = Chance(_OneLabel ? 85 : 60);
    ioScene.Nodes.push_back(node);
  }

  void AddSubtree(Scene& ioScene, int iDepth, int iMaxFanout) {
    AddNode(ioScene, iDepth, kLineSets[size_t(Below(int(kLineSets.size())))]);
    if (iDepth >= (_OneLabel ? 6 : 4)) return;
    const int children = Below(iMaxFanout + 1);
    for (int c = 0; c < children; ++c) AddSubtree(ioScene, iDepth + 1, iMaxFanout);
  }

  std::mt19937 _Random;
  bool _OneLabel = false;
};

// The engine's check of its node records, after every pass of a restorer: at each replay end
// (the stand-in tells of it once EndOperation has answered) and where the test asks.
class RecordsChecked {
 public:
  explicit RecordsChecked(const ZAVEUNIDataStructureFromStream& iRestorer) : _Restorer(iRestorer) {
    ZAVStandIn::SetReplayEndSink([this](const ZAVStandIn::ReplayEnd&) { Check(); });
  }
  ~RecordsChecked() { ZAVStandIn::SetReplayEndSink(nullptr); }
  RecordsChecked(const RecordsChecked&) = delete;
  RecordsChecked& operator=(const RecordsChecked&) = delete;

  void Check() const { EXPECT_EQ(_Restorer.GetRestore().CacheForTests().CheckInvariants(), ""); }

 private:
  const ZAVEUNIDataStructureFromStream& _Restorer;
};

// Which passes the record trie makes in the plug-in's runs: each comparison with the plain walk
// is made with the engine as a whole, with the trie making every pass it can (the fast path), and
// with the entry engine alone (the fallback).
using TrieUse = JORExpansionRestore::TrieUse;
TrieUse gTrieUse = TrieUse::Bounded;
const TrieUse kTrieUses[] = {TrieUse::Bounded, TrieUse::Always, TrieUse::Never};
std::string AboutTrieUse(TrieUse iUse) {
  return iUse == TrieUse::Bounded  ? "whole engine"
         : iUse == TrieUse::Always ? "trie for every pass"
                                   : "entry engine alone";
}
class ScopedTrieUse {
 public:
  explicit ScopedTrieUse(TrieUse iUse) : _Before(gTrieUse) { gTrieUse = iUse; }
  ~ScopedTrieUse() { gTrieUse = _Before; }
  ScopedTrieUse(const ScopedTrieUse&) = delete;
  ScopedTrieUse& operator=(const ScopedTrieUse&) = delete;

 private:
  const TrieUse _Before;
};
// What the trie did in the runs with it making every pass it can: joins it made whole, and those
// it left at each check.
struct TrieTally {
  uint32_t Whole = 0;
  uint32_t LeftFor[4] = {};
};
TrieTally gTrieTally;
void TallyTrie(const ZAVEUNIDataStructureFromStream& iRestorer) {
  if (gTrieUse != TrieUse::Always) return;
  const JORExpansionRestore& restore = iRestorer.GetRestore();
  if (restore.TrieLeftFor() != JORTrieWalk::Check::None)
    ++gTrieTally.LeftFor[size_t(restore.TrieLeftFor())];
  else if (restore.TriePasses() > 0)
    ++gTrieTally.Whole;
}
ZAVVar<ZAVEUNIDataStructureFromStream> TestRestorer() {
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  if (!!restorer) restorer->RestoreForTests().UseTrie(gTrieUse);
  return restorer;
}

// How the host's Compare matches labels: by their bytes, with ASCII letter case ignored (the
// entry index keys them folded), with the accents of Latin-1 letters folded too, or with case
// folded over a byte more than the letters, '@' or '[' (both the plain walk).
enum class Matching { Bytes, Case, Accents, CaseAndAt, CaseAndBracket };
class ScopedMatching {
 public:
  explicit ScopedMatching(Matching iMatching) : _Matching(iMatching) {
    if (iMatching == Matching::Case) _Case.emplace();
    if (iMatching == Matching::Accents) _Accents.emplace();
    if (iMatching == Matching::CaseAndAt) _Range.emplace('@', 'Z');
    if (iMatching == Matching::CaseAndBracket) _Range.emplace('A', '[');
  }
  std::string About() const {
    switch (_Matching) {
      case Matching::Bytes:
        return "bytes";
      case Matching::Case:
        return "case ignored";
      case Matching::Accents:
        return "accents folded";
      case Matching::CaseAndAt:
        return "case and @ folded";
      case Matching::CaseAndBracket:
        return "case and [ folded";
    }
    return "";
  }

 private:
  Matching _Matching;
  std::optional<ZAVStandIn::ScopedCompareIgnoresCase> _Case;
  std::optional<ZAVStandIn::ScopedCompareFoldsAccents> _Accents;
  std::optional<ZAVStandIn::ScopedCompareFoldsRange> _Range;
};

// iMatching, but bytes in place of folded accents for a scene of one label: the plain walk tries
// every matching child, and in such a tree its work passes the limit (restore/README.md).
Matching Affordable(Matching iMatching, const Generator& iGenerator) {
  return iMatching == Matching::Accents && iGenerator.OneLabel() ? Matching::Bytes : iMatching;
}

// Every fourth seed ignores case, every fourth from the second folds accents.
Matching MatchingOfSeed(uint32_t iSeed, const Generator& iGenerator) {
  return Affordable(iSeed % 4 == 0   ? Matching::Case
                    : iSeed % 4 == 2 ? Matching::Accents
                                     : Matching::Bytes,
                    iGenerator);
}

struct Outcome {
  std::string Tree;  // the restore window in the scene format, expansions included
  long ExpandRequests = 0;
  std::vector<HRESULT> Answers;  // of the restores at replay ends, in order
  bool CutShort = false;
};

// A join of iSession. With iLiteral the plug-in reads and replays an empty expansion section,
// and the plain restore runs, along iSession's list, at each point where the plug-in would
// have restored: after the reading, and after every replay that ends later.
Outcome Join(const Items& iSession, CompletionMode iMode, bool iLiteral,
             const ZAVListValZAVUnicodeString& iList) {
  ZAVStandIn::Desktop desktop(iMode);
  Items session = iSession;
  if (iLiteral) {
    // Cut the stream after its log section and end it with the end marker alone.
    size_t logs = size_t(session.front().Int > 0 ? session.front().Int : 0);
    session.resize(std::min(session.size(), logs + 1));
    session.push_back(JORSupport::Int(-1));
  }
  Outcome outcome;
  const long requestsBefore = ZAVStandIn::ExpandRequestCount();
  {
    // Deferred replays end one at a time, each followed by its restore.
    std::optional<ZAVStandIn::ScopedHoldCompletions> hold;
    if (iMode == CompletionMode::Deferred) hold.emplace();
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = TestRestorer();
    const RecordsChecked checked(*restorer);
    ZAVStandIn::Streamer_var streamer = StreamOf(session);
    ZAVIBBStreamer_var handle(streamer);
    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    checked.Check();
    ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
    ZAVFrmEditor* editor = window ? window->GetEditor() : nullptr;
    const bool restored = iSession.front().Int >= 1 && editor;
    if (iLiteral && restored && iList.Size() > 0)
      JORLiteralRestore::RestoreExpansion(iList, editor);
    // The plug-in's answers are its callbacks'; in synchronous mode the replays end before the
    // list is read, so those answer for an empty list on both sides.
    const bool literalAnswers = iLiteral && iMode == CompletionMode::Deferred;
    while (ZAVStandIn::ReleaseNextCompletion()) {
      if (literalAnswers)
        outcome.Answers.push_back(
            iList.Size() > 0 ? JORLiteralRestore::RestoreExpansion(iList, editor) : E_INVALIDARG);
    }
    if (!literalAnswers)
      for (const ZAVStandIn::ReplayEnd& end : ZAVStandIn::ReplayEnds())
        outcome.Answers.push_back(end.Answer);
    outcome.CutShort = restorer->GetRestore().CutShort();
    if (window) outcome.Tree = ZAVStandIn::FormatWindow(window);
    outcome.ExpandRequests = ZAVStandIn::ExpandRequestCount() - requestsBefore;
    if (!iLiteral) TallyTrie(*restorer);
  }
  return outcome;
}

// The label list a join of iSession reads.
ZAVListValZAVUnicodeString ListOf(const Items& iSession) {
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ZAVStandIn::Streamer_var streamer = StreamOf(iSession);
  ZAVIBBStreamer_var handle(streamer);
  restorer->UnstreamDataStructure(handle);
  ZAVStandIn::Pump();
  return restorer->GetExpandedPaths();
}

struct Passes {
  std::vector<HRESULT> Answers;
  std::string Tree;
  long ExpandRequests = 0;
};

// Host changes made to a window before the passes, undone after them.
using HostChanges =
    std::function<std::vector<std::unique_ptr<ZAVStandIn::ScopedRestore>>(ZAVFrmWindow*)>;

// Passes of the restore, one after the other, over a window that shows iScene with its
// expansions and iChanges; the plug-in's or the plain one.
Passes RunPasses(const Scene& iScene, const Items& iSection, int iPasses, bool iLiteral,
                 const HostChanges& iChanges = nullptr) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(iScene);
  const std::vector<std::unique_ptr<ZAVStandIn::ScopedRestore>> changes =
      iChanges ? iChanges(window) : std::vector<std::unique_ptr<ZAVStandIn::ScopedRestore>>();
  ZAVFrmEditor* editor = window->GetEditor();
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = TestRestorer();
  ZAVStandIn::Streamer_var streamer = StreamOf(iSection);
  ZAVIBBStreamer_var handle(streamer);
  restorer->ReadExpandedPaths(handle);
  const long requestsBefore = ZAVStandIn::ExpandRequestCount();
  const RecordsChecked checked(*restorer);
  Passes passes;
  for (int p = 0; p < iPasses; ++p) {
    passes.Answers.push_back(
        iLiteral ? JORLiteralRestore::RestoreExpansion(restorer->GetExpandedPaths(), editor)
                 : restorer->RestoreExpansion(editor));
    checked.Check();
  }
  passes.Tree = ZAVStandIn::FormatWindow(window);
  passes.ExpandRequests = ZAVStandIn::ExpandRequestCount() - requestsBefore;
  if (!iLiteral) TallyTrie(*restorer);
  return passes;
}

// The expansion section of a session: what follows its log section.
Items SectionOf(const Items& iSession) {
  const size_t logs = size_t(std::max(iSession.front().Int, 0));
  return Items(iSession.begin() + long(std::min(iSession.size(), logs + 1)), iSession.end());
}

// iPasses passes of the plug-in and of the plain restore over iScene along iSection agree.
void ExpectPassesAgree(const Scene& iScene, const Items& iSection, int iPasses,
                       const HostChanges& iChanges = nullptr) {
  const Passes literal = RunPasses(iScene, iSection, iPasses, true, iChanges);
  for (TrieUse use : kTrieUses) {
    SCOPED_TRACE(AboutTrieUse(use));
    const ScopedTrieUse trieUse(use);
    const Passes plugin = RunPasses(iScene, iSection, iPasses, false, iChanges);
    EXPECT_EQ(plugin.Answers, literal.Answers);
    EXPECT_EQ(plugin.Tree, literal.Tree);
    EXPECT_EQ(plugin.ExpandRequests, literal.ExpandRequests);
  }
}

// Joins of iSession (whose label list is iList) by the plug-in and by the plain restore agree,
// in both completion modes, and the plug-in's is not cut short.
void ExpectJoinsAgree(const Items& iSession, const ZAVListValZAVUnicodeString& iList) {
  for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
    SCOPED_TRACE(mode == CompletionMode::Deferred ? "deferred" : "synchronous");
    const Outcome literal = Join(iSession, mode, true, iList);
    for (TrieUse use : kTrieUses) {
      SCOPED_TRACE(AboutTrieUse(use));
      const ScopedTrieUse trieUse(use);
      const Outcome plugin = Join(iSession, mode, false, iList);
      EXPECT_FALSE(plugin.CutShort);
      EXPECT_EQ(plugin.Tree, literal.Tree);
      EXPECT_EQ(plugin.ExpandRequests, literal.ExpandRequests);
      EXPECT_EQ(plugin.Answers, literal.Answers);
    }
  }
}

TEST(RestorePropertyTest, PassesOverAPartlyExpandedTreeAsThePlainRestore) {
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    Generator generator(seed);
    const Scene scene = generator.MakeScene();
    const Items section = SectionOf(generator.Synthesized(scene));
    const int passes = 1 + generator.Below(3);
    const ScopedMatching matching(MatchingOfSeed(seed, generator));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + matching.About() + ", " +
                 std::to_string(passes) + " passes over\n" + ZAVStandIn::FormatScene(scene));
    ExpectPassesAgree(scene, section, passes);
  }
}

// The ends of both letter ranges and the bytes just outside them ('@' 'A' 'Z' '[', '`' 'a' 'z'
// '{'), each the label of a root's one child and each the entry looked for there: on every host
// (bytes, case, accents, case folded a byte past either end of the letters), the child is
// expanded exactly when the host's Compare matches the two.
TEST(RestorePropertyTest, LettersAtTheEndsOfTheRangesFoldAsTheHostCompares) {
  const char* const kLabels[] = {"@", "A", "Z",      "[",      "`",     "a",
                                 "z", "{", "Node.Z", "node.[", "NODE.@"};
  for (Matching matching : {Matching::Bytes, Matching::Case, Matching::Accents, Matching::CaseAndAt,
                            Matching::CaseAndBracket}) {
    const ScopedMatching scoped(matching);
    for (const char* child : kLabels) {
      for (const char* entry : kLabels) {
        Scene scene;
        for (const auto& [depth, label] :
             {std::pair<int, const char*>(0, "R"), {1, child}, {2, "x"}}) {
          SceneNode node;
          node.Depth = depth;
          node.Lines = {label};
          scene.Nodes.push_back(node);
        }
        const Items section = {JORSupport::Int(2), JORSupport::Text(entry), JORSupport::Text("R"),
                               JORSupport::Int(-1)};
        SCOPED_TRACE(scoped.About() + ": child " + child + ", entry " + entry);
        ExpectPassesAgree(scene, section, 1);
      }
    }
  }
}

// Roots of the empty label, one without a graph node: it is the first root of that label, so the
// one after it that has a graph node is never descended into, and entries of other labels go on
// past it. Records (c, "") and (c, X) on every host, the first root with and without the fault.
TEST(RestorePropertyTest, ARootWithoutGraphNodeBearsTheEmptyLabel) {
  Scene scene;
  for (const auto& [depth, label] :
       {std::pair<int, const char*>(0, "E"), {1, "c"}, {0, ""}, {1, "c"}, {0, "X"}, {1, "c"}}) {
    SceneNode node;
    node.Depth = depth;
    if (*label) node.Lines = {label};
    scene.Nodes.push_back(node);
  }
  for (const char* root : {"", "X"}) {
    const Items section = {JORSupport::Int(2), JORSupport::Text("c"), JORSupport::Text(root),
                           JORSupport::Int(-1)};
    for (Matching matching : {Matching::Bytes, Matching::Case, Matching::Accents}) {
      for (bool fault : {false, true}) {
        const ScopedMatching scoped(matching);
        SCOPED_TRACE(scoped.About() + ", root " + root +
                     (fault ? ", first without graph node" : ""));
        ExpectPassesAgree(scene, section, 2, [&](ZAVFrmWindow* iWindow) {
          std::vector<std::unique_ptr<ZAVStandIn::ScopedRestore>> changes;
          if (fault)
            changes.push_back(std::make_unique<ZAVStandIn::ScopedNodeFault>(
                ZAVStandIn::FindNode(iWindow, "E"), ZAVStandIn::kNoGraphNode));
          return changes;
        });
      }
    }
  }
}

TEST(RestorePropertyTest, SameTreeAndRequestsAsThePlainRestore) {
  gTrieTally = TrieTally();
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    Generator generator(seed);
    Case c;
    c.Shared = generator.MakeScene();
    const bool captured = generator.Chance(50);
    c.Session = captured ? generator.Captured(c.Shared) : generator.Synthesized(c.Shared);
    c.About = std::string(captured ? "captured" : "synthesized") + " session of\n" +
              ZAVStandIn::FormatScene(c.Shared);
    if (c.Session.empty() || c.Session.front().ItemKind != ZAVStandIn::Streamer::Kind::Int)
      continue;
    const ScopedMatching matching(MatchingOfSeed(seed, generator));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + matching.About() + ", " + c.About);
    ExpectJoinsAgree(c.Session, ListOf(c.Session));
  }
  // The cases fall on both sides of every check of the trie.
  std::printf("[ trie ] whole %u, left for a root %u, the entry before %u, order %u\n",
              gTrieTally.Whole, gTrieTally.LeftFor[1], gTrieTally.LeftFor[2],
              gTrieTally.LeftFor[3]);
  EXPECT_GT(gTrieTally.Whole, 0u);
  for (size_t check = 1; check < 4; ++check) EXPECT_GT(gTrieTally.LeftFor[check], 0u) << check;
}

// Wide nodes: a root of 100 children (every tenth bearing an earlier label), each with 50
// children of labels mostly its own index. Groups of more than a few dozen, and the groups of
// one node that cross from one block of the engine's records into the next.
TEST(RestorePropertyTest, WideNodesAsThePlainRestore) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    Generator generator(seed);
    Scene scene;
    auto add = [&](int iDepth, const std::string& iLabel, bool iExpanded) {
      SceneNode node;
      node.Depth = iDepth;
      node.Lines = {iLabel};
      node.Expanded = iExpanded;
      scene.Nodes.push_back(node);
    };
    add(0, "Root", true);
    for (int c = 0; c < 100; ++c) {
      add(1, "C" + std::to_string(c % 10 == 9 ? c - 5 : c), generator.Chance(80));
      for (int g = 0; g < 50; ++g)
        add(2, "G" + std::to_string(generator.Chance(10) ? generator.Below(50) : g),
            generator.Chance(70));
    }
    const Items session =
        generator.Chance(50) ? generator.Captured(scene) : generator.Synthesized(scene);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectJoinsAgree(session, ListOf(session));
    ExpectPassesAgree(scene, SectionOf(generator.Captured(scene)), 2);
  }
}

// ---- Hosts that change between replay ends ----

// The seeds of a loop: JOR_RESTORE_SEEDS (how many) and JOR_RESTORE_SEED_BASE (the first) from
// the environment, for long runs; iDefault seeds from 1 otherwise.
std::vector<uint32_t> Seeds(uint32_t iDefault) {
  const char* count = std::getenv("JOR_RESTORE_SEEDS");
  const char* base = std::getenv("JOR_RESTORE_SEED_BASE");
  const uint32_t n = count ? uint32_t(std::strtoul(count, nullptr, 10)) : iDefault;
  const uint32_t first = base ? uint32_t(std::strtoul(base, nullptr, 10)) : 1;
  std::vector<uint32_t> seeds;
  for (uint32_t k = 0; k < n; ++k) seeds.push_back(first + k);
  return seeds;
}

// The roots of the current window as the module reaches them: element and node, in list order.
struct RootAt {
  ZAVBaseUnknown_var Element;
  ZAVGRNode* Node;
};
std::vector<RootAt> CurrentRoots() {
  std::vector<RootAt> roots;
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return roots;
  for (int r = 1; r <= tree.Roots->Size(); ++r) {
    const ZAVBaseUnknown_var& element = (*tree.Roots)[r];
    roots.push_back(RootAt{element, JORGetGRNode(JORGetGraphNodeHandle(tree.Controller, element))});
  }
  return roots;
}

// Which host behaviours a run turns on; each a kind of change a host may make between ends.
enum HostKnob : unsigned {
  kLazy = 1,         // children listed only some ends after the expansion was asked for
  kCollapse = 2,     // the user collapses nodes
  kRootOrder = 4,    // roots removed, moved, replaced by one of the same label, appended
  kRootFaults = 8,   // a root has no graph node, or leads to no ZAVGRNode, for a while
  kRootLabels = 16,  // a root's label is filled in later, or changes
  kAssociate = 32,   // a root element is associated with another root's node
  kFresh = 64,       // the roots list hands out new wrappers on every call
  kIgnore = 128,     // a node's Expand leaves it as it was, for a while
};

// Random host events between two passes, drawn from a generator of their own: both sides of a
// comparison draw the same events as long as their trees agree.
class HostEvents {
 public:
  HostEvents(uint32_t iSeed, unsigned iKnobs) : _Random(iSeed * 2654435761u + 17), _Knobs(iKnobs) {}

  void Between(ZAVFrmWindow* iWindow) {
    // Scoped changes live a few ends, then are undone.
    for (size_t k = _Held.size(); k-- > 0;)
      if (--_Held[k].Ends <= 0) _Held.erase(_Held.begin() + long(k));
    const int events = Below(4);
    for (int e = 0; e < events; ++e) One(iWindow);
  }

  void End() { _Held.clear(); }

 private:
  struct Held {
    std::unique_ptr<ZAVStandIn::ScopedRestore> Change;
    int Ends;
  };

  int Below(int iBound) { return iBound <= 0 ? 0 : int(_Random() % uint32_t(iBound)); }

  void One(ZAVFrmWindow* iWindow) {
    const int kind = Below(8);
    if (!(_Knobs & (1u << kind)) || kind == 0 || kind == 6) return;
    std::vector<RootAt> roots = CurrentRoots();
    if (roots.empty()) return;
    const int pick = Below(int(roots.size()));
    switch (1u << kind) {
      case kCollapse: {
        std::vector<ZAVStandIn::NodeView> expanded;
        for (ZAVStandIn::NodeView root : ZAVStandIn::TreeRoots(iWindow))
          ZAVStandIn::VisitSubtree(root, [&](ZAVStandIn::NodeView iNode, int) {
            if (iNode.IsExpanded()) expanded.push_back(iNode);
            return true;
          });
        if (!expanded.empty()) expanded[size_t(Below(int(expanded.size())))].SetExpanded(false);
        break;
      }
      case kRootOrder: {
        // Nodes go away: every scoped change that names one is undone first.
        _Held.clear();
        const int count = int(ZAVStandIn::TreeRoots(iWindow).size());
        if (count == 0) break;
        const int at = 1 + Below(count);
        switch (Below(4)) {
          case 0:
            if (count > 1) ZAVStandIn::RemoveRoot(iWindow, at);
            break;
          case 1:
            ZAVStandIn::MoveRoot(iWindow, at, 1 + Below(count));
            break;
          case 2:
            ZAVStandIn::ReplaceRoot(iWindow, at);
            break;
          default:
            ZAVStandIn::AppendRoots(iWindow, Below(2) ? "- A\n  - B\n" : "- B\n  - A\n    - A\n");
            break;
        }
        break;
      }
      case kRootFaults:
        // Each kind a root may have: no graph node (the empty label, until it gains one), or no
        // way to its ZAVGRNode (the scan ends there).
        if (roots[size_t(pick)].Node) {
          static const unsigned kFaults[] = {ZAVStandIn::kNoGraphNode, ZAVStandIn::kImplNull,
                                             ZAVStandIn::kImplNotGRNode, ZAVStandIn::kNoIGraphNode};
          Hold(std::make_unique<ZAVStandIn::ScopedNodeFault>(roots[size_t(pick)].Node,
                                                             kFaults[Below(4)]));
        }
        break;
      case kRootLabels:
        if (roots[size_t(pick)].Node) {
          static const std::vector<std::vector<std::string>> kLines = {
              {}, {"A"}, {"B"}, {"A", "B"}};
          Hold(std::make_unique<ZAVStandIn::ScopedLines>(roots[size_t(pick)].Node,
                                                         kLines[size_t(Below(4))]));
        }
        break;
      case kIgnore: {
        // A node some levels below a root, by its host's children.
        ZAVGRNode* node = roots[size_t(pick)].Node;
        for (int depth = Below(4); node && depth > 0; --depth) {
          const int count = node->GetChildCount();
          if (count <= 0) break;
          ZAVVar<ZAVGRChildEntry> entry =
              ZAVVar<ZAVGRChildEntry>::Adopt(node->GetChild(1 + Below(count)));
          if (!entry) break;
          ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
          ZAVGRNode* child = !!object ? JORGetGRNode(object->GetImpl(1)) : nullptr;
          if (!child) break;
          node = child;
        }
        if (node)
          Hold(std::make_unique<ZAVStandIn::ScopedNodeFault>(node, ZAVStandIn::kExpandIgnored));
        break;
      }
      case kAssociate: {
        const int other = Below(int(roots.size()));
        if (!roots[size_t(other)].Node) break;
        Hold(std::make_unique<ZAVStandIn::ScopedAssociation>(
            iWindow, roots[size_t(pick)].Element,
            std::vector<ZAVBaseUnknown_var>{ZAVStandIn::NodeObject(roots[size_t(other)].Node)}));
        break;
      }
      default:
        break;
    }
  }

  void Hold(std::unique_ptr<ZAVStandIn::ScopedRestore> iChange) {
    _Held.push_back(Held{std::move(iChange), 1 + Below(3)});
  }

  std::mt19937 _Random;
  unsigned _Knobs;
  std::vector<Held> _Held;
};

struct HostRun {
  std::vector<std::string> Trees;  // after each replay end and each extra pass
  std::vector<HRESULT> Answers;    // of the restores at replay ends and of the extra passes
  long ExpandRequests = 0;
  bool CutShort = false;
  size_t Uncut = 0;  // steps before the one at which the restore was cut short (all, if none)
  uint32_t TrustedPasses = 0;
};

// A join of iSession on a host with iKnobs, replays ended one at a time with host events before
// each end, then iExtra more passes with events before each. With iLiteral the plug-in joins the
// logs with an empty section and the plain walk runs along iList wherever the plug-in would
// restore.
HostRun JoinOnChangingHost(const Items& iSession, const ZAVListValZAVUnicodeString& iList,
                           CompletionMode iMode, unsigned iKnobs, uint32_t iSeed, int iLazyEnds,
                           int iExtra, bool iLiteral, uint64_t iTrustAfter) {
  ZAVStandIn::Desktop desktop(iMode);
  Items session = iSession;
  if (iLiteral) {
    const size_t logs = size_t(std::max(session.front().Int, 0));
    session.resize(std::min(session.size(), logs + 1));
    session.push_back(JORSupport::Int(-1));
  }
  std::optional<ZAVStandIn::ScopedLazyChildren> lazy;
  if (iKnobs & kLazy) lazy.emplace(iLazyEnds);
  HostEvents events(iSeed, iKnobs);
  HostRun run;
  const long requestsBefore = ZAVStandIn::ExpandRequestCount();
  {
    std::optional<ZAVStandIn::ScopedHoldCompletions> hold;
    if (iMode == CompletionMode::Deferred) hold.emplace();
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = TestRestorer();
    if (iTrustAfter != 0) restorer->TrustAfterForTests(iTrustAfter);
    const RecordsChecked checked(*restorer);
    ZAVStandIn::Streamer_var streamer = StreamOf(session);
    ZAVIBBStreamer_var handle(streamer);
    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    checked.Check();
    ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
    ZAVFrmEditor* editor = window ? window->GetEditor() : nullptr;
    if (!editor) return run;
    std::optional<ZAVStandIn::ScopedFreshRootWrappers> fresh;
    if (iKnobs & kFresh) fresh.emplace(window);
    const bool read = iSession.front().Int >= 1;
    const auto literal = [&] {
      return iList.Size() > 0 ? JORLiteralRestore::RestoreExpansion(iList, editor) : E_INVALIDARG;
    };
    if (iLiteral && read && iList.Size() > 0) literal();
    while (ZAVStandIn::HeldCompletions() > 0) {
      events.Between(window);
      ZAVStandIn::ReleaseNextCompletion();
      if (iLiteral)
        run.Answers.push_back(literal());
      else
        run.Answers.push_back(ZAVStandIn::ReplayEnds().back().Answer);
      run.Trees.push_back(ZAVStandIn::FormatWindow(window));
      if (!restorer->GetRestore().CutShort()) run.Uncut = run.Trees.size();
    }
    for (int p = 0; p < iExtra && read; ++p) {
      events.Between(window);
      if (iLazyEnds > 0) ZAVStandIn::LazyChildrenTick();
      run.Answers.push_back(iLiteral ? literal() : restorer->RestoreExpansion(editor));
      checked.Check();
      run.Trees.push_back(ZAVStandIn::FormatWindow(window));
      if (!restorer->GetRestore().CutShort()) run.Uncut = run.Trees.size();
    }
    events.End();
    run.CutShort = restorer->GetRestore().CutShort();
    run.TrustedPasses = restorer->GetRestore().TrustedPasses();
    run.ExpandRequests = ZAVStandIn::ExpandRequestCount() - requestsBefore;
    if (!iLiteral) TallyTrie(*restorer);
  }
  return run;
}

// The first step at which two runs' trees differ, for the failure message.
std::string FirstDifference(const HostRun& iPlugin, const HostRun& iLiteral) {
  for (size_t k = 0; k < std::min(iPlugin.Trees.size(), iLiteral.Trees.size()); ++k)
    if (iPlugin.Trees[k] != iLiteral.Trees[k])
      return "step " + std::to_string(k + 1) + ":\nplug-in\n" + iPlugin.Trees[k] + "plain\n" +
             iLiteral.Trees[k];
  return "";
}

// Every host behaviour, each alone and all together, in both completion modes: the plug-in's
// trees after every end, answers and expansion requests are the plain walk's.
TEST(RestorePropertyTest, OnAHostThatChangesBetweenEndsAsThePlainRestore) {
  const unsigned kKnobSets[] = {kLazy,
                                kCollapse,
                                kRootOrder,
                                kRootFaults,
                                kRootLabels,
                                kAssociate,
                                kFresh,
                                kLazy | kCollapse,
                                kLazy | kCollapse | kRootOrder | kRootLabels | kFresh,
                                kCollapse | kRootFaults | kRootLabels | kAssociate | kFresh,
                                kIgnore,
                                kLazy | kIgnore | kCollapse};
  for (uint32_t seed : Seeds(400)) {
    Generator generator(seed);
    const Scene scene = generator.MakeScene();
    const bool captured = generator.Chance(60);
    const Items session = captured ? generator.Captured(scene) : generator.Synthesized(scene);
    if (session.empty() || session.front().ItemKind != ZAVStandIn::Streamer::Kind::Int) continue;
    const ZAVListValZAVUnicodeString list = ListOf(session);
    const unsigned knobs = kKnobSets[seed % (sizeof kKnobSets / sizeof kKnobSets[0])];
    const int lazyEnds = generator.Below(3);
    // Every third seed ignores case, every third from the second folds accents: each with every
    // knob set.
    const ScopedMatching matching(Affordable(seed % 3 == 0   ? Matching::Case
                                             : seed % 3 == 1 ? Matching::Bytes
                                                             : Matching::Accents,
                                             generator));
    for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", knobs " + std::to_string(knobs) + ", lazy " +
                   std::to_string(lazyEnds) +
                   (mode == CompletionMode::Deferred ? ", deferred" : ", synchronous") + ", " +
                   matching.About() + ", " + (captured ? "captured" : "synthesized") +
                   " session of\n" + ZAVStandIn::FormatScene(scene));
      const HostRun literal =
          JoinOnChangingHost(session, list, mode, knobs, seed, lazyEnds, 3, true, 0);
      for (TrieUse use : kTrieUses) {
        SCOPED_TRACE(AboutTrieUse(use));
        const ScopedTrieUse trieUse(use);
        const HostRun plugin =
            JoinOnChangingHost(session, list, mode, knobs, seed, lazyEnds, 3, false, 0);
        EXPECT_EQ(plugin.TrustedPasses, 0u);
        if (plugin.CutShort) {
          // Only the plain walk, on a host that folds accents, may reach the limit: its work grows
          // with the records times the nodes it compares (restore/README.md). Every step before
          // the one it stopped in is the plain restore's.
          EXPECT_EQ(matching.About(), "accents folded");
          const auto before = [&](const auto& iSteps) {
            return std::vector<typename std::decay_t<decltype(iSteps)>::value_type>(
                iSteps.begin(), iSteps.begin() + long(plugin.Uncut));
          };
          ASSERT_LE(plugin.Uncut, literal.Trees.size());
          EXPECT_EQ(before(plugin.Trees), before(literal.Trees));
          EXPECT_EQ(before(plugin.Answers), before(literal.Answers));
          continue;
        }
        ASSERT_EQ(plugin.Trees, literal.Trees) << FirstDifference(plugin, literal);
        EXPECT_EQ(plugin.Answers, literal.Answers);
        EXPECT_EQ(plugin.ExpandRequests, literal.ExpandRequests);
      }
    }
  }
}

// Past the verifying threshold, passes with a replay pending trust what earlier passes saw of
// settled subtrees; the pass at the last end trusts nothing. On a host whose user collapses
// nodes between ends, the tree after the last end is the plain walk's.
TEST(RestorePropertyTest, PastTheThresholdTheLastEndEndsAsThePlainRestore) {
  uint32_t trusted = 0;
  for (uint32_t seed : Seeds(400)) {
    Generator generator(seed);
    const Scene scene = generator.MakeScene();
    const Items session = generator.Captured(scene);
    if (session.empty() || session.front().ItemKind != ZAVStandIn::Streamer::Kind::Int) continue;
    const ZAVListValZAVUnicodeString list = ListOf(session);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", captured session of\n" +
                 ZAVStandIn::FormatScene(scene));
    const HostRun plugin = JoinOnChangingHost(session, list, CompletionMode::Deferred, kCollapse,
                                              seed, 0, 0, false, 1);
    const HostRun literal =
        JoinOnChangingHost(session, list, CompletionMode::Deferred, kCollapse, seed, 0, 0, true, 0);
    trusted += plugin.TrustedPasses;
    ASSERT_EQ(plugin.Trees.empty(), literal.Trees.empty());
    if (!plugin.Trees.empty()) {
      EXPECT_EQ(plugin.Trees.back(), literal.Trees.back());
      EXPECT_EQ(plugin.Answers.back(), literal.Answers.back());
    }
  }
  EXPECT_GT(trusted, 0u);
}

}  // namespace

// ---- Exact paths ----

// A record of a session with the trailer: (label, ordinal) from the root down.
using ExactPath = std::vector<std::pair<std::string, int32_t>>;

// The records of a session and the ordinals of its trailer; empty when it has no trailer.
std::vector<ExactPath> ExactPathsOf(const Items& iSession) {
  size_t at = size_t(std::max(iSession.front().Int, 0)) + 1;
  std::vector<std::vector<std::string>> labels;
  for (; at < iSession.size() && iSession[at].Int != -1; ++at) {
    const int32_t count = iSession[at].Int;
    labels.emplace_back();
    for (int32_t j = 0; j < count; ++j) labels.back().push_back(iSession[++at].Text);
  }
  std::vector<ExactPath> paths;
  at += 4;  // the end marker, the trailer's marker, version and count
  for (const std::vector<std::string>& record : labels) {
    ExactPath path;
    for (const std::string& label : record) path.emplace_back(label, iSession.at(at++).Int);
    std::reverse(path.begin(), path.end());
    paths.push_back(path);
  }
  return paths;
}

// The node of the current window that a path names, by the host's interfaces and a plain scan
// of each level; null when it is not there.
ZAVGRNode* NamedNode(const ExactPath& iPath) {
  auto labelOf = [](ZAVGRNode* iNode, std::string& oLabel) {
    ZAVGraphNode* graph = iNode->GetGraphNode();
    if (!graph) return false;
    oLabel.clear();
    for (int i = 0; i < graph->nLine(); ++i) oLabel += graph->line(i).CastToCharPtr();
    return true;
  };
  std::vector<ZAVGRNode*> level;
  for (const RootAt& root : CurrentRoots()) level.push_back(root.Node);
  ZAVGRNode* found = nullptr;
  for (const auto& [label, ordinal] : iPath) {
    found = nullptr;
    int seen = 0;
    std::string bytes;
    for (ZAVGRNode* node : level)
      if (node && labelOf(node, bytes) && bytes == label && ++seen == ordinal) {
        found = node;
        break;
      }
    if (!found) return nullptr;
    level.clear();
    for (int b = 1; b <= found->GetChildCount(); ++b) {
      ZAVVar<ZAVGRChildEntry> child = ZAVVar<ZAVGRChildEntry>::Adopt(found->GetChild(b));
      ZAVBaseUnknown_var object =
          !child ? ZAVBaseUnknown_var() : ZAVBaseUnknown_var::Adopt(child->GetNodeObject());
      level.push_back(!object ? nullptr : JORGetGRNode(object->GetImpl(1)));
    }
  }
  return found;
}

using NodeSet = std::vector<ZAVStandIn::NodeView>;

// Views are ordered by the node they show, without looking at it: a node named at an end may be
// gone since. Its holder keeps it from being freed, so that no other node takes its address.
bool Before(const ZAVStandIn::NodeView& iA, const ZAVStandIn::NodeView& iB) {
  static_assert(sizeof(ZAVStandIn::NodeView) == sizeof(uintptr_t), "a view is one pointer");
  uintptr_t a, b;
  std::memcpy(&a, &iA, sizeof a);
  std::memcpy(&b, &iB, sizeof b);
  return a < b;
}

NodeSet Sorted(NodeSet iNodes) {
  std::sort(iNodes.begin(), iNodes.end(), Before);
  iNodes.erase(std::unique(iNodes.begin(), iNodes.end()), iNodes.end());
  return iNodes;
}

// The nodes the paths name now, each held in ioHeld; oMissing counts the paths that name none.
NodeSet NamedNodes(const std::vector<ExactPath>& iPaths, size_t& oMissing,
                   std::vector<ZAVVar<ZAVGRNode>>& ioHeld) {
  NodeSet named;
  oMissing = 0;
  for (const ExactPath& path : iPaths) {
    ZAVGRNode* node = NamedNode(path);
    if (node) {
      ioHeld.emplace_back(node);
      named.push_back(ZAVStandIn::NodeView::Of(node));
    } else {
      ++oMissing;
    }
  }
  return Sorted(named);
}

NodeSet ExpandedNodes(ZAVFrmWindow* iWindow) {
  NodeSet expanded;
  for (ZAVStandIn::NodeView root : ZAVStandIn::TreeRoots(iWindow))
    ZAVStandIn::VisitSubtree(root, [&](ZAVStandIn::NodeView iNode, int) {
      if (iNode.IsExpanded()) expanded.push_back(iNode);
      return true;
    });
  return Sorted(expanded);
}

NodeSet Union(NodeSet iFirst, const NodeSet& iSecond) {
  iFirst.insert(iFirst.end(), iSecond.begin(), iSecond.end());
  return Sorted(iFirst);
}

bool Includes(const NodeSet& iAll, const NodeSet& iSome) {
  return std::includes(iAll.begin(), iAll.end(), iSome.begin(), iSome.end(), Before);
}

// The shared scene as a join by exact paths restores it: only nodes under expanded parents keep
// their expansion.
Scene Recorded(Scene iScene) {
  std::vector<bool> open;
  for (SceneNode& node : iScene.Nodes) {
    open.resize(size_t(node.Depth));
    node.Expanded = node.Expanded && std::find(open.begin(), open.end(), false) == open.end();
    open.push_back(node.Expanded);
  }
  return iScene;
}

// Captured sessions of random scenes with labels shared between siblings, levels and roots,
// joined by their exact paths in both completion modes, on hosts that change between ends. At
// every end the nodes the paths name then are expanded, and no node is expanded that no end's
// paths named; on a host that keeps every node in its place and in sight, the expanded nodes are
// exactly those named. (A host that moves roots, relabels them, faults or associates them, moves
// nodes between places; one whose user collapses a node that then lists its children late hides
// nodes expanded before.) On a host that does not change, the restored window is the shared one.
TEST(RestorePropertyTest, ExactPathsExpandWhatThePathsName) {
  const unsigned kKnobSets[] = {0,
                                kLazy,
                                kCollapse,
                                kFresh,
                                kLazy | kCollapse | kFresh,
                                kRootOrder,
                                kRootFaults | kRootLabels,
                                kAssociate,
                                kLazy | kCollapse | kRootOrder | kRootLabels | kFresh};
  const unsigned kMoving = kRootOrder | kRootFaults | kRootLabels | kAssociate;
  const auto inPlace = [&](unsigned iKnobs) {
    return !(iKnobs & kMoving) && !((iKnobs & kLazy) && (iKnobs & kCollapse));
  };
  for (uint32_t seed : Seeds(300)) {
    Generator generator(seed);
    const Scene scene = generator.MakeScene();
    Items session;
    {
      JORSupport::ScopedExactPaths exact;
      session = generator.Captured(scene);
    }
    const std::vector<ExactPath> paths = ExactPathsOf(session);
    const unsigned knobs = kKnobSets[seed % (sizeof kKnobSets / sizeof kKnobSets[0])];
    const int lazyEnds = generator.Below(3);
    for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", knobs " + std::to_string(knobs) + ", lazy " +
                   std::to_string(lazyEnds) +
                   (mode == CompletionMode::Deferred ? ", deferred" : ", synchronous") +
                   ", session of\n" + ZAVStandIn::FormatScene(scene));
      ZAVStandIn::Desktop desktop(mode);
      std::optional<ZAVStandIn::ScopedLazyChildren> lazy;
      if (knobs & kLazy) lazy.emplace(lazyEnds);
      HostEvents events(seed, knobs);
      std::optional<ZAVStandIn::ScopedHoldCompletions> hold;
      if (mode == CompletionMode::Deferred) hold.emplace();
      ZAVVar<ZAVEUNIDataStructureFromStream> restorer = TestRestorer();
      ZAVStandIn::Streamer_var streamer = StreamOf(session);
      ZAVIBBStreamer_var handle(streamer);
      ASSERT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
      ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
      ASSERT_NE(window, nullptr);
      ASSERT_EQ(restorer->GetRestore().ExactInUse(restorer->GetExpandedPaths()), !paths.empty());
      std::optional<ZAVStandIn::ScopedFreshRootWrappers> fresh;
      if (knobs & kFresh) fresh.emplace(window);
      std::vector<ZAVVar<ZAVGRNode>> held;
      NodeSet everNamed;
      size_t missing = 0;
      while (ZAVStandIn::HeldCompletions() > 0) {
        events.Between(window);
        ZAVStandIn::ReleaseNextCompletion();
        const NodeSet named = NamedNodes(paths, missing, held);
        everNamed = Union(everNamed, named);
        const NodeSet expanded = ExpandedNodes(window);
        if (inPlace(knobs)) {
          ASSERT_EQ(expanded, named);
        } else {
          ASSERT_TRUE(Includes(expanded, named));
        }
      }
      const NodeSet named = NamedNodes(paths, missing, held);
      const NodeSet expanded = ExpandedNodes(window);
      EXPECT_EQ(restorer->GetRestore().Exact().NotFound(), missing);
      EXPECT_FALSE(restorer->GetRestore().CutShort());
      if (inPlace(knobs)) {
        EXPECT_EQ(expanded, named);
      } else {
        EXPECT_TRUE(Includes(expanded, named));
        EXPECT_TRUE(Includes(Union(everNamed, named), expanded));
      }
      if (knobs == 0) {
        EXPECT_EQ(ZAVStandIn::FormatWindow(window), ZAVStandIn::FormatScene(Recorded(scene)));
      }
      events.End();
    }
  }
}
