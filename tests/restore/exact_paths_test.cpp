// SPDX-License-Identifier: Apache-2.0
// The exact-paths trailer: what the capture writes after the end marker and when, what the reader
// takes (whole or not at all), and the passes that follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORWorldSupport.h"
#include "RestoreTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVStandInNodes.h"
#include "ZAVStandInWorld.h"
#include "hostaccess/JORExactTrailer.h"
#include "hostaccess/JORNavigationTree.h"
#include "literal_restore.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using namespace JORSupport;
using ZAVStandIn::CompletionMode;

// Siblings and roots that share labels: label paths expand the first Box and the first Bike with
// its Wheel, which were collapsed.
const char kSameLabels[] =
    "+ Cart\n"
    "  - Box\n"
    "    - Lid\n"
    "  + Box\n"
    "    - Hinge\n"
    "- Bike\n"
    "  - Wheel\n"
    "    - Tyre\n"
    "+ Bike\n"
    "  + Wheel\n"
    "    - Tube\n";

// The trailer of kSameLabels: Cart; Box 2 of Cart; Bike 2; Wheel 1 of Bike 2.
const std::vector<std::vector<int32_t>> kSameLabelsOrdinals = {{1}, {2, 1}, {2}, {1, 2}};

Items Shared(const char* iScene, bool iExact) {
  ScopedExactPaths exact(iExact);
  const JORSupport::Shared shared = ShareScene(iScene);
  EXPECT_EQ(shared.Answer, S_OK);
  return shared.Written;
}

// The session's items up to its end marker.
Items WithoutTrailer(const Items& iSession) {
  Items items = iSession;
  size_t at = size_t(std::max(items.front().Int, 0)) + 1;
  while (at < items.size() && items[at].Int != -1) at += size_t(std::max(items[at].Int, 0)) + 1;
  items.resize(std::min(items.size(), at + 1));
  return items;
}

TEST(ExactPathsCaptureTest, WritesTheTrailerOnlyWhenAskedFor) {
  const Items plain = Shared(kSameLabels, false);
  EXPECT_EQ(plain.back().Int, -1);
  EXPECT_EQ(WithoutTrailer(plain), plain);
  struct Row {
    const char* Value;  // of JOR_COLLAB_EXACT_PATHS; null: unset
    bool Trailer;
  };
  for (const Row& row : {Row{nullptr, false}, Row{"", false}, Row{"0", false}, Row{"yes", false},
                         Row{"1 ", false}, Row{"1", true}}) {
    SCOPED_TRACE(row.Value ? std::string("\"") + row.Value + "\"" : "unset");
    ScopedExactPaths restore(false);
    if (row.Value) ::setenv("JOR_COLLAB_EXACT_PATHS", row.Value, 1);
    const JORSupport::Shared shared = ShareScene(kSameLabels);
    EXPECT_EQ(shared.Answer, S_OK);
    EXPECT_EQ(shared.Written, row.Trailer ? Concat(plain, Trailer(kSameLabelsOrdinals)) : plain);
  }
}

TEST(ExactPathsCaptureTest, NoTrailerWhereARecordDoesNotFollowTheTree) {
  ScopedExactPaths exact;
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene("+ R\n  + A\n    + B\n");
  // B's graph-node parent is not its node's parent in the tree: the record is B/X, the path R/A/B.
  ZAVStandIn::ScopedGraphParents parents(ZAVStandIn::FindNode(window, "R/A/B"), {{"X"}});
  ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ASSERT_EQ(capturer->StreamExpandedNodes(handle), S_OK);
  EXPECT_EQ(streamer->Items(), Section({{"R"}, {"A", "R"}, {"B", "X"}}));
}

TEST(ExactPathsCaptureTest, AFailedTrailerWriteFailsTheCapture) {
  const size_t items = Shared(kSameLabels, true).size();
  const size_t trailerStart = WithoutTrailer(Shared(kSameLabels, true)).size();
  ScopedExactPaths exact;
  for (size_t nth = trailerStart + 1; nth <= items; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    ZAVStandIn::Desktop desktop;
    ZAVStandIn::OpenScene(kSameLabels);
    ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    streamer->FailNthWrite(int(nth));
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    EXPECT_EQ(capturer->StreamDataStructure(handle), E_FAIL);
  }
}

struct Joined {
  std::string Tree;
  std::vector<HRESULT> Answers;  // of the restores at replay ends
  long Requests = 0;
  bool Exact = false;
  uint32_t NotFound = 0;
  bool CutShort = false;
};

// A join; iReadTrailer false is the label paths rule as it was before the trailer.
Joined Join(const Items& iSession, bool iReadTrailer = true,
            CompletionMode iMode = CompletionMode::Deferred) {
  ZAVStandIn::Desktop desktop(iMode);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  restorer->ReadTrailerForTests(iReadTrailer);
  ZAVStandIn::Streamer_var streamer = StreamOf(iSession);
  ZAVIBBStreamer_var handle(streamer);
  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
  Joined joined;
  joined.Exact = restorer->GetRestore().ExactInUse(restorer->GetExpandedPaths());
  const long before = ZAVStandIn::ExpandRequestCount();
  while (ZAVStandIn::Pump() > 0) {
  }
  joined.Requests = ZAVStandIn::ExpandRequestCount() - before;
  for (const ZAVStandIn::ReplayEnd& end : ZAVStandIn::ReplayEnds())
    joined.Answers.push_back(end.Answer);
  if (ZAVFrmWindow* window = ZAVStandIn::CurrentWindow())
    joined.Tree = ZAVStandIn::FormatWindow(window);
  joined.NotFound = restorer->GetRestore().Exact().NotFound();
  joined.CutShort = restorer->GetRestore().CutShort();
  return joined;
}

void ExpectSameRestore(const Joined& iJoined, const Joined& iReference) {
  EXPECT_EQ(iJoined.Tree, iReference.Tree);
  EXPECT_EQ(iJoined.Answers, iReference.Answers);
  EXPECT_EQ(iJoined.Requests, iReference.Requests);
  EXPECT_FALSE(iJoined.CutShort);
}

TEST(ExactPathsRestoreTest, TheTrailerRestoresTheSharedTreeAndIsInvisibleWithReadingOff) {
  const Items session = Shared(kSameLabels, true);
  const Joined exact = Join(session);
  EXPECT_TRUE(exact.Exact);
  EXPECT_EQ(exact.Tree, kSameLabels);
  EXPECT_EQ(exact.NotFound, 0u);

  // Reading off, the trailer is as if absent.
  const Joined reference = Join(WithoutTrailer(session));
  const Joined off = Join(session, false);
  EXPECT_FALSE(reference.Exact);
  EXPECT_FALSE(off.Exact);
  ExpectSameRestore(off, reference);
  EXPECT_NE(off.Tree, kSameLabels);
  // The answers keep the label paths rule: a root bears the last record's root label.
  EXPECT_EQ(exact.Answers, reference.Answers);

  // With replays ended before the section is read, one pass restores: the plain walk's, over the
  // replayed tree.
  const Joined once = Join(session, false, CompletionMode::Synchronous);
  ZAVStandIn::Desktop desktop;
  ZAVStandIn::Scene scene;
  ASSERT_TRUE(ZAVStandIn::ParseScene(kSameLabels, scene, nullptr));
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(Collapsed(scene));
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  const Items plain = WithoutTrailer(session);
  ASSERT_EQ(JORRestoreTest::ReadSection(*restorer,
                                        Items(plain.begin() + plain.front().Int + 1, plain.end())),
            S_OK);
  JORLiteralRestore::RestoreExpansion(restorer->GetExpandedPaths(), window->GetEditor());
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), once.Tree);
}

// On a host whose Compare ignores letter case, an extension whose last join restored by label
// paths, its labels folded, still takes a trailer by the bytes the capture counted siblings by.
TEST(ExactPathsRestoreTest, ATrailerCountsSiblingsByTheirBytesOnAHostThatIgnoresCase) {
  const char kCase[] =
      "+ Box\n"
      "  - part\n"
      "    - x\n"
      "  + Part\n"
      "    - y\n";
  const Items first = Shared(kSameLabels, false);
  const Items second = Shared(kCase, true);
  const ZAVStandIn::ScopedCompareIgnoresCase ignoringCase;
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  for (const Items* session : {&first, &second}) {
    ZAVStandIn::Streamer_var streamer = StreamOf(*session);
    ZAVIBBStreamer_var handle(streamer);
    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    while (ZAVStandIn::Pump() > 0) {
    }
  }
  EXPECT_TRUE(restorer->GetRestore().ExactInUse(restorer->GetExpandedPaths()));
  EXPECT_EQ(ZAVStandIn::FormatWindow(ZAVStandIn::CurrentWindow()), kCase);
}

// Every way a trailer can be wrong leaves the join as the label paths rule makes it, and costs
// no more than its items.
TEST(ExactPathsRestoreTest, AMalformedTrailerIsNotUsedAtAll) {
  const Items session = Shared(kSameLabels, true);
  const Items plain = WithoutTrailer(session);
  const size_t start = plain.size();  // the trailer's first item
  const size_t ordinals = 6;
  using Edit = std::function<void(Items&)>;
  auto set = [&](size_t iAt, const Item& iItem) {
    return Edit([=](Items& ioItems) { ioItems[start + iAt] = iItem; });
  };
  auto insert = [&](size_t iAt, const Item& iItem) {
    return Edit(
        [=](Items& ioItems) { ioItems.insert(ioItems.begin() + long(start + iAt), iItem); });
  };
  auto erase = [&](size_t iAt) {
    return Edit([=](Items& ioItems) { ioItems.erase(ioItems.begin() + long(start + iAt)); });
  };
  struct Row {
    std::string About;
    Edit Change;
  };
  std::vector<Row> rows = {
      {"wrong marker", set(0, Int(-2))},
      {"marker -1", set(0, Int(-1))},
      {"version 0", set(1, Int(0))},
      {"a version to come", set(1, Int(JORExactTrailer::kVersion + 1))},
      {"one record more", set(2, Int(5))},
      {"one record fewer", set(2, Int(3))},
      {"negative record count", set(2, Int(-4))},
      {"ordinal 0", set(4, Int(0))},
      {"negative ordinal", set(5, Int(-3))},
      {"ordinal -1, an early end", set(8, Int(-1))},
      {"ordinal past the largest", set(3, Int(JORExactTrailer::kMaxOrdinal + 1))},
      {"largest integer as ordinal", set(6, Int(INT32_MAX))},
      {"lowest integer as ordinal", set(6, Int(INT32_MIN))},
      {"an ordinal missing", erase(3 + ordinals - 1)},
      {"an ordinal more", insert(3 + ordinals, Int(1))},
      {"end other than -1", set(3 + ordinals, Int(0))},
      {"a text for an ordinal", set(4, Text("2"))},
      {"an integer after the end", insert(4 + ordinals, Int(7))},
      {"-1 after the end", insert(4 + ordinals, Int(-1))},
      {"a text after the end", insert(4 + ordinals, Text("x"))},
      {"a second trailer",
       [&](Items& ioItems) {
         const Items trailer = Trailer(kSameLabelsOrdinals);
         ioItems.insert(ioItems.end(), trailer.begin(), trailer.end());
       }},
      {"a record without labels before it",
       [&](Items& ioItems) { ioItems.insert(ioItems.begin() + long(start) - 1, Int(0)); }},
  };
  // Every cut of the trailer, from the end marker on.
  for (size_t keep = 1; keep < session.size() - start; ++keep)
    rows.push_back({"cut after " + std::to_string(keep) + " items",
                    [=](Items& ioItems) { ioItems.resize(start + keep); }});

  const Joined reference = Join(plain);
  ASSERT_TRUE(Join(session).Exact);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.About);
    Items changed = session;
    row.Change(changed);
    const Joined joined = Join(changed);
    EXPECT_FALSE(joined.Exact);
    ExpectSameRestore(joined, row.About == "a record without labels before it"
                                  ? Join(WithoutTrailer(changed))
                                  : reference);
  }
}

// A label announced with length 0 is not in the list: its record cannot be named.
TEST(ExactPathsRestoreTest, ASectionNotReadWholeTakesNoTrailer) {
  ZAVStandIn::Desktop desktop;
  ZAVStandIn::OpenScene("+ R\n");
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  // The second record's first label is skipped unread; its second is read.
  ZAVStandIn::Streamer_var streamer =
      StreamOf(Concat({Int(1), Text("R"), Int(2), Text("R"), Int(-1)}, Trailer({{1}, {1, 1}})));
  streamer->AnnounceNthLength(2, 0);
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  EXPECT_EQ(restorer->ReadExpandedPaths(handle), S_OK);
  EXPECT_EQ(JORRestoreTest::Labels(*restorer), (std::vector<std::string>{"R", "R"}));
  EXPECT_FALSE(restorer->GetRestore().ExactInUse(restorer->GetExpandedPaths()));
}

// Passes over a window along a hand-made section and trailer: which nodes the paths name, the
// answer by the last record's root label, and records whose nodes are not there.
TEST(ExactPathsRestoreTest, PassesExpandTheNodesThePathsName) {
  struct Row {
    const char* About;
    const char* Scene;
    std::vector<Record> Records;
    std::vector<std::vector<int32_t>> Ordinals;
    std::function<void(ZAVFrmWindow*, std::optional<ZAVStandIn::ScopedNodeFault>&)> Before;
    HRESULT Answer;
    uint32_t NotFound;
    const char* Restored;
  };
  const char* const kThree = "- A\n  - X\n- A\n  - X\n  - X\n- A\n";
  const Row rows[] = {
      {"the second of three roots and its second child",
       kThree,
       {{"A"}, {"X", "A"}},
       {{2}, {2, 2}},
       nullptr,
       S_OK,
       0,
       "- A\n  - X\n+ A\n  - X\n  + X\n- A\n"},
      {"a child that is not there",
       kThree,
       {{"A"}, {"X", "A"}},
       {{3}, {1, 3}},
       nullptr,
       S_OK,
       1,
       "- A\n  - X\n- A\n  - X\n  - X\n+ A\n"},
      {"a root that is not there", kThree, {{"A"}}, {{4}}, nullptr, S_OK, 1, kThree},
      {"the last record's root label borne by no root",
       kThree,
       {{"A"}, {"B"}},
       {{1}, {1}},
       nullptr,
       E_FAIL,
       1,
       "+ A\n  - X\n- A\n  - X\n  - X\n- A\n"},
      // The answer's scan ends at the first root, which leads to no node; the paths skip it.
      {"a first root that leads to no node",
       kThree,
       {{"A"}},
       {{2}},
       [](ZAVFrmWindow* iWindow, std::optional<ZAVStandIn::ScopedNodeFault>& oFault) {
         oFault.emplace(ZAVStandIn::FindNode(iWindow, "A"), ZAVStandIn::kImplNull);
       },
       E_FAIL,
       0,
       "- A\n  - X\n- A\n  - X\n  - X\n+ A\n"},
      {"labels compared by their bytes",
       "- a\n- A\n",
       {{"A"}},
       {{1}},
       nullptr,
       S_OK,
       0,
       "- a\n+ A\n"},
      // The trie passes through A and X, which no record names: only Y is asked to expand.
      {"a node named without its ancestors",
       "- A\n  - X\n    - Y\n- A\n  - X\n    - Y\n",
       {{"Y", "X", "A"}},
       {{1, 1, 2}},
       nullptr,
       S_OK,
       0,
       "- A\n  - X\n    - Y\n- A\n  - X\n    + Y\n"},
      // A record that names again a node named further up is the same trie node.
      {"a node named twice, apart",
       "- A\n- B\n",
       {{"A"}, {"B"}, {"A"}},
       {{1}, {1}, {1}},
       nullptr,
       S_OK,
       0,
       "+ A\n+ B\n"},
      {"a node expanded already",
       "+ A\n  + X\n",
       {{"X", "A"}},
       {{1, 1}},
       nullptr,
       S_OK,
       0,
       "+ A\n  + X\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.About);
    ZAVStandIn::Desktop desktop;
    ZAVFrmWindow* window = ZAVStandIn::OpenScene(row.Scene);
    std::optional<ZAVStandIn::ScopedNodeFault> fault;
    if (row.Before) row.Before(window, fault);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ASSERT_EQ(
        JORRestoreTest::ReadSection(*restorer, Concat(Section(row.Records), Trailer(row.Ordinals))),
        S_OK);
    ASSERT_TRUE(restorer->GetRestore().ExactInUse(restorer->GetExpandedPaths()));
    const long before = ZAVStandIn::ExpandRequestCount();
    EXPECT_EQ(restorer->RestoreExpansion(window->GetEditor()), row.Answer);
    EXPECT_EQ(restorer->GetRestore().Exact().NotFound(), row.NotFound);
    // A second pass finds every named node expanded and asks nothing.
    const long requests = ZAVStandIn::ExpandRequestCount() - before;
    EXPECT_EQ(restorer->RestoreExpansion(window->GetEditor()), row.Answer);
    EXPECT_EQ(ZAVStandIn::ExpandRequestCount() - before, requests);
    fault.reset();
    EXPECT_EQ(ZAVStandIn::FormatWindow(window), row.Restored);
  }
}

// ---- Roots that bring no log ----

// The session's items after its log section.
Items AfterLogs(const Items& iSession) {
  return Items(iSession.begin() + std::max(iSession.front().Int, 0) + 1, iSession.end());
}

// The joining side has only the roots whose log was written: a root's place counts those only,
// and a root without a log gets the place after them, which no root of the join has.
TEST(ExactPathsCaptureTest, ARootsPlaceCountsOnlyTheRootsThatBringALog) {
  struct Row {
    const char* Scene;
    std::vector<Record> Records;
    std::vector<std::vector<int32_t>> Ordinals;
  };
  const Row rows[] = {
      {"- a {empty}\n+ a\n- b\n", {{"a"}}, {{1}}},
      {"+ a {fail}\n+ a\n", {{"a"}, {"a"}}, {{2}, {1}}},
      {"+ a\n+ a {empty}\n+ a\n", {{"a"}, {"a"}, {"a"}}, {{1}, {3}, {2}}},
      {"+ a {empty}\n  + x\n+ a\n  + x\n",
       {{"a"}, {"x", "a"}, {"a"}, {"x", "a"}},
       {{2}, {1, 2}, {1}, {1, 1}}},
      {"+ b {empty}\n+ a\n", {{"b"}, {"a"}}, {{1}, {1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Scene);
    EXPECT_EQ(AfterLogs(Shared(row.Scene, true)),
              Concat(Section(row.Records), Trailer(row.Ordinals)));
  }
}

// When the box lists other roots than the editor's, which of them bring a log is not known.
TEST(ExactPathsCaptureTest, NoTrailerWhenTheBoxListsOtherRootsThanTheEditor) {
  ScopedExactPaths exact;
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene("+ a\n+ b\n");
  ZAVStandIn::ScopedRootsList roots(window,
                                    {ZAVStandIn::NodeObject(ZAVStandIn::FindNode(window, "b"))});
  ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ASSERT_EQ(capturer->StreamDataStructure(handle), S_OK);
  EXPECT_EQ(AfterLogs(streamer->Items()), Section({{"b"}}));
}

// A version 2 trailer names the root the join has; one of version 1, as 1.0.0 wrote it (the
// place among all the sharing window's roots), is still read, and joins as it did then.
TEST(ExactPathsRestoreTest, ARootAfterOneWithoutLogIsFoundAndVersionOneJoinsAsItDid) {
  const Items session = Shared("- a {empty}\n+ a\n- b\n", true);
  const Joined joined = Join(session);
  EXPECT_TRUE(joined.Exact);
  EXPECT_EQ(joined.Tree, "+ a\n- b\n");
  EXPECT_EQ(joined.NotFound, 0u);

  Items old = session;
  const size_t marker = WithoutTrailer(session).size();
  old[marker + 1] = Int(1);
  old[marker + 3] = Int(2);
  const Joined oldJoin = Join(old);
  EXPECT_TRUE(oldJoin.Exact);
  EXPECT_EQ(oldJoin.Tree, "- a\n- b\n");
  EXPECT_EQ(oldJoin.NotFound, 1u);
}

// ---- Passes driven by hand, against the plain exact walk ----

// A record of a session with the trailer: (label, ordinal) from the root down.
using ExactPath = std::vector<std::pair<std::string, int32_t>>;

std::vector<ExactPath> ExactPathsOf(const Items& iSession) {
  std::vector<ExactPath> paths;
  size_t at = size_t(std::max(iSession.front().Int, 0)) + 1;
  std::vector<Record> records;
  for (; iSession.at(at).Int != -1; ++at) {
    records.emplace_back();
    for (int32_t j = iSession[at].Int; j > 0; --j) records.back().push_back(iSession[++at].Text);
  }
  at += 4;  // the end marker, the trailer's marker, version and count
  for (const Record& record : records) {
    ExactPath path;
    for (const std::string& label : record) path.emplace_back(label, iSession.at(at++).Int);
    std::reverse(path.begin(), path.end());
    paths.push_back(path);
  }
  return paths;
}

bool LabelOf(ZAVGRNode* iNode, std::string& oLabel) {
  ZAVGraphNode* graph = iNode->GetGraphNode();
  if (!graph) return false;
  oLabel.clear();
  for (int i = 0; i < graph->nLine(); ++i) oLabel += graph->line(i).CastToCharPtr();
  return true;
}

// The roots (null for one that leads to no node) or a node's children, through the host.
std::vector<ZAVGRNode*> Level(ZAVGRNode* iParent) {
  std::vector<ZAVGRNode*> level;
  if (!iParent) {
    JORNavigationTree tree;
    if (!JORFindCurrentNavigationTree(tree)) return level;
    for (int r = 1; r <= tree.Roots->Size(); ++r)
      level.push_back(JORGetGRNode(JORGetGraphNodeHandle(tree.Controller, (*tree.Roots)[r])));
    return level;
  }
  for (int b = 1; b <= iParent->GetChildCount(); ++b) {
    ZAVVar<ZAVGRChildEntry> child = ZAVVar<ZAVGRChildEntry>::Adopt(iParent->GetChild(b));
    ZAVBaseUnknown_var object =
        !child ? ZAVBaseUnknown_var() : ZAVBaseUnknown_var::Adopt(child->GetNodeObject());
    level.push_back(!object ? nullptr : JORGetGRNode(object->GetImpl(1)));
  }
  return level;
}

// A level's nodes by label, in order: the iOrdinal-th bearing a label is Nth's answer.
using ByLabel = std::map<std::string, std::vector<ZAVGRNode*>>;
ByLabel Index(const std::vector<ZAVGRNode*>& iLevel) {
  ByLabel index;
  std::string label;
  for (ZAVGRNode* node : iLevel)
    if (node && LabelOf(node, label)) index[label].push_back(node);
  return index;
}

ZAVGRNode* Nth(const ByLabel& iLevel, const std::string& iLabel, int32_t iOrdinal) {
  const auto found = iLevel.find(iLabel);
  if (found == iLevel.end() || iOrdinal < 1 || size_t(iOrdinal) > found->second.size())
    return nullptr;
  return found->second[size_t(iOrdinal) - 1];
}

// The nodes of the current window that the paths name now, or, with iPrefixes, those that a
// path passes through, in the order the paths meet them: each level listed once.
void NamedBelow(const std::vector<ExactPath>& iPaths, const std::vector<size_t>& iWhich,
                const std::vector<ZAVGRNode*>& iLevel, size_t iDepth, bool iPrefixes,
                std::vector<ZAVGRNode*>& ioNamed) {
  const ByLabel level = Index(iLevel);
  std::vector<std::pair<std::string, int32_t>> keys;
  std::map<std::pair<std::string, int32_t>, std::vector<size_t>> groups;
  for (size_t i : iWhich) {
    std::vector<size_t>& group = groups[iPaths[i][iDepth]];
    if (group.empty()) keys.push_back(iPaths[i][iDepth]);
    group.push_back(i);
  }
  for (const auto& key : keys) {
    ZAVGRNode* node = Nth(level, key.first, key.second);
    if (!node) continue;
    std::vector<size_t> deeper;
    bool named = iPrefixes;
    for (size_t i : groups[key]) {
      if (iPaths[i].size() == iDepth + 1) named = true;
      if (iPaths[i].size() > iDepth + 1) deeper.push_back(i);
    }
    if (named) ioNamed.push_back(node);
    if (!deeper.empty()) NamedBelow(iPaths, deeper, Level(node), iDepth + 1, iPrefixes, ioNamed);
  }
}

std::vector<ZAVGRNode*> NamedNodes(const std::vector<ExactPath>& iPaths, bool iPrefixes = false) {
  std::vector<ZAVGRNode*> named;
  std::vector<size_t> all(iPaths.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  NamedBelow(iPaths, all, Level(nullptr), 0, iPrefixes, named);
  if (!iPrefixes) std::sort(named.begin(), named.end());
  return named;
}

std::vector<ZAVGRNode*> ExpandedNodes(ZAVFrmWindow* iWindow) {
  std::vector<ZAVGRNode*> expanded;
  std::vector<ZAVGRNode*> level = Level(nullptr);
  for (size_t i = 0; i < level.size(); ++i) {
    if (!level[i]) continue;
    if (level[i]->IsExpanded()) expanded.push_back(level[i]);
    for (ZAVGRNode* child : Level(level[i])) level.push_back(child);
  }
  (void)iWindow;
  std::sort(expanded.begin(), expanded.end());
  return expanded;
}

void RequestExpansion(ZAVGRNode* iNode) {
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Query(iNode);
  ZAVVar<ZAVINavigElement> element = ZAVVar<ZAVINavigElement>::Query(object.Get());
  if (!!element) element->Expand();
}

// The exact walk as plainly as its rule reads, nothing kept from a pass to the next: at every
// level, the nodes of each (label, place) that paths pass through, a named one asked to expand
// when collapsed, then its children listed.
void LiteralWalk(const std::vector<ExactPath>& iPaths, const std::vector<size_t>& iWhich,
                 const std::vector<ZAVGRNode*>& iLevel, size_t iDepth) {
  const ByLabel level = Index(iLevel);
  std::map<std::pair<std::string, int32_t>, std::vector<size_t>> groups;
  for (size_t i : iWhich) groups[iPaths[i][iDepth]].push_back(i);
  for (const auto& [key, members] : groups) {
    ZAVGRNode* node = Nth(level, key.first, key.second);
    if (!node) continue;
    std::vector<size_t> deeper;
    bool named = false;
    for (size_t i : members) {
      if (iPaths[i].size() == iDepth + 1) named = true;
      if (iPaths[i].size() > iDepth + 1) deeper.push_back(i);
    }
    if (named && !node->IsExpanded()) RequestExpansion(node);
    if (!deeper.empty()) LiteralWalk(iPaths, deeper, Level(node), iDepth + 1);
  }
}

// The answer of the label paths rule: a root bears the last record's root label, the scan ending
// at a root that leads to no node.
HRESULT LiteralAnswer(const std::string& iLast) {
  std::string label;
  for (ZAVGRNode* root : Level(nullptr)) {
    if (!root) return E_FAIL;
    if (!LabelOf(root, label)) label.clear();
    if (label == iLast) return S_OK;
  }
  return E_FAIL;
}

HRESULT LiteralPass(const std::vector<ExactPath>& iPaths) {
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return E_FAIL;
  const HRESULT answer = LiteralAnswer(iPaths.back().front().first);
  std::vector<size_t> all(iPaths.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  LiteralWalk(iPaths, all, Level(nullptr), 0);
  return answer;
}

// Host changes between passes, the same draws in every run of a seed.
enum Knob : unsigned { kCollapse = 1, kRelabel = 2, kLazy = 4 };

struct PassPlan {
  bool ListRoots;
  bool Last;
};

struct Driven {
  std::vector<std::string> Trees;
  std::vector<HRESULT> Answers;
  std::vector<long> Requests;  // so far, after each pass
  std::vector<bool> Verified;  // the pass listed the roots and trusted nothing
  std::string Failure;         // a property seen broken at a pass, or the walk's invariants
  uint32_t Trusted = 0;
  bool CutShort = false;
  uint64_t Work = 0;
  uint64_t Bytes = 0;
};

// The scene's roots, one scene text each, as the replays of their logs add them.
std::vector<std::string> RootTexts(const ZAVStandIn::Scene& iScene) {
  std::vector<ZAVStandIn::Scene> roots;
  for (const ZAVStandIn::SceneNode& node : Collapsed(iScene).Nodes) {
    if (node.Depth == 0) roots.emplace_back();
    roots.back().Nodes.push_back(node);
  }
  std::vector<std::string> texts;
  texts.reserve(roots.size());
  for (const ZAVStandIn::Scene& root : roots) texts.push_back(ZAVStandIn::FormatScene(root));
  return texts;
}

// A join made by hand: a window that gains the shared scene's roots one a pass, host changes
// between passes, and at each the engine's pass (or, with iLiteral, the plain walk's). The
// engine's runs check after every pass that the nodes expanded are among those named, and that
// a verifying pass leaves the named nodes expanded, and nothing else, on a host that keeps its
// labels; and the walk's invariants.
Driven Drive(const Items& iSession, const ZAVStandIn::Scene& iScene, uint32_t iSeed,
             unsigned iKnobs, const std::vector<PassPlan>& iPlan, bool iLiteral,
             bool iCheck = true) {
  Driven driven;
  ZAVStandIn::Desktop desktop;
  std::optional<ZAVStandIn::ScopedLazyChildren> lazy;
  if (iKnobs & kLazy) lazy.emplace(1 + int(iSeed % 2));
  ZAVFrmWindow* window = ZAVStandIn::OpenScene("");
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  if (JORRestoreTest::ReadSection(*restorer, AfterLogs(iSession)) != S_OK ||
      !restorer->GetRestore().ExactInUse(restorer->GetExpandedPaths())) {
    driven.Failure = "the section and trailer not taken";
    return driven;
  }
  for (int i = 1; i <= iSession.front().Int; ++i)
    restorer->RestoreForTests().AddSessionBytes(iSession[size_t(i)].Text.size() + 6);
  const std::vector<ExactPath> paths = ExactPathsOf(iSession);
  const std::vector<std::string> roots = RootTexts(iScene);
  std::mt19937 random(iSeed);
  std::vector<std::unique_ptr<ZAVStandIn::ScopedLines>> relabelled;
  JORExpansionRestore& restore = restorer->RestoreForTests();
  HRESULT lastListing = E_FAIL;
  for (size_t k = 0; k < iPlan.size(); ++k) {
    if (k < roots.size()) ZAVStandIn::AppendRoots(window, roots[k]);
    if (iKnobs & kLazy) ZAVStandIn::LazyChildrenTick();
    const uint32_t draws[3] = {uint32_t(random()), uint32_t(random()), uint32_t(random())};
    if ((iKnobs & kCollapse) && draws[0] % 2 == 0) {
      std::vector<ZAVStandIn::NodeView> all;
      for (ZAVStandIn::NodeView root : ZAVStandIn::TreeRoots(window))
        ZAVStandIn::VisitSubtree(root, [&](ZAVStandIn::NodeView iNode, int) {
          all.push_back(iNode);
          return true;
        });
      if (!all.empty()) all[draws[1] % all.size()].SetExpanded(false);
    }
    if ((iKnobs & kRelabel) && draws[0] % 3 == 0) {
      // A node a path passes through, not a root, takes another of the labels.
      std::vector<ZAVGRNode*> through = NamedNodes(paths, true);
      std::vector<ZAVGRNode*> roots = Level(nullptr);
      through.erase(std::remove_if(through.begin(), through.end(),
                                   [&](ZAVGRNode* iNode) {
                                     return std::find(roots.begin(), roots.end(), iNode) !=
                                            roots.end();
                                   }),
                    through.end());
      if (!through.empty()) {
        const char* const labels[] = {"A", "B", "C"};
        relabelled.push_back(std::make_unique<ZAVStandIn::ScopedLines>(
            through[draws[1] % through.size()], std::vector<std::string>{labels[draws[2] % 3]}));
      }
    }
    const PassPlan plan = iPlan[k];
    const uint32_t trusted = restore.Exact().TrustedPasses();
    HRESULT answer;
    if (iLiteral) {
      answer = LiteralPass(paths);
    } else {
      answer = restore.Exact().Pass(restorer->GetExpandedPaths(), true, plan.ListRoots, plan.Last);
    }
    const bool listed = plan.ListRoots || plan.Last;
    const bool verified = listed && restore.Exact().TrustedPasses() == trusted;
    if (!iCheck) continue;
    driven.Trees.push_back(ZAVStandIn::FormatWindow(window));
    driven.Answers.push_back(answer);
    driven.Requests.push_back(ZAVStandIn::ExpandRequestCount());
    driven.Verified.push_back(verified);
    if (iLiteral || !driven.Failure.empty() || restore.CutShort()) continue;
    const std::string at = "pass " + std::to_string(k + 1) + ": ";
    const std::string broken = restore.Exact().Walk().CheckInvariants();
    if (!broken.empty()) driven.Failure = at + broken;
    if (listed) lastListing = answer;
    if (answer != (listed ? LiteralAnswer(paths.back().front().first) : lastListing))
      driven.Failure = at + "another answer";
    if (iKnobs & kRelabel) continue;
    const std::vector<ZAVGRNode*> named = NamedNodes(paths);
    const std::vector<ZAVGRNode*> expanded = ExpandedNodes(window);
    if (!std::includes(named.begin(), named.end(), expanded.begin(), expanded.end()))
      driven.Failure = at + "a node expanded that no path names";
    if ((verified || (listed && !(iKnobs & kCollapse))) && expanded != named)
      driven.Failure = at + "a named node left collapsed";
  }
  driven.Trusted = restore.Exact().TrustedPasses();
  driven.CutShort = restore.CutShort();
  driven.Work = restore.Work();
  driven.Bytes = restore.SessionBytes();
  return driven;
}

// Scenes of few labels, so that siblings and roots share them.
ZAVStandIn::Scene RandomScene(std::mt19937& ioRandom) {
  ZAVStandIn::Scene scene;
  const char* const labels[] = {"A", "B", "C"};
  std::function<void(int)> add = [&](int iDepth) {
    ZAVStandIn::SceneNode node;
    node.Depth = iDepth;
    node.Expanded = ioRandom() % 10 < 7;
    node.Lines = {labels[ioRandom() % 3]};
    scene.Nodes.push_back(node);
    const int children = iDepth < 3 ? int(ioRandom() % 4) : 0;
    for (int c = 0; c < children; ++c) add(iDepth + 1);
  };
  const int roots = 1 + int(ioRandom() % 5);
  for (int r = 0; r < roots; ++r) add(0);
  return scene;
}

// Every pass lists the roots and verifies (these sessions are far from the threshold): each is
// the plain walk's, in tree, answer and expansion requests, on hosts that collapse nodes, relabel
// nodes the paths pass through, and list children late.
TEST(ExactPathsPassTest, VerifyingPassesAreThePlainWalksOnAChangingHost) {
  const unsigned kKnobSets[] = {0, kCollapse, kRelabel, kLazy, kCollapse | kRelabel | kLazy};
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    const ZAVStandIn::Scene scene = RandomScene(random);
    const Items session = Shared(ZAVStandIn::FormatScene(scene).c_str(), true);
    if (ExactPathsOf(session).empty()) continue;
    const unsigned knobs = kKnobSets[seed % 5];
    std::vector<PassPlan> plan(size_t(scene.RootCount()) + 4, PassPlan{true, false});
    plan.back().Last = true;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", knobs " + std::to_string(knobs) + ", scene\n" +
                 ZAVStandIn::FormatScene(scene));
    const Driven engine = Drive(session, scene, seed, knobs, plan, false);
    const Driven literal = Drive(session, scene, seed, knobs, plan, true);
    EXPECT_EQ(engine.Failure, "");
    EXPECT_EQ(engine.Trees, literal.Trees);
    EXPECT_EQ(engine.Answers, literal.Answers);
    EXPECT_EQ(engine.Requests, literal.Requests);
    EXPECT_FALSE(engine.CutShort);
    EXPECT_EQ(engine.Trusted, 0u);
  }
}

// Passes that list the roots now and then, the others following up the waiting nodes only: at
// every pass the nodes expanded are named ones, a verifying pass expands every named node, the
// answer is the last listing's; the last pass ends as the plain walk's would, on hosts that
// collapse nodes and list children late.
TEST(ExactPathsPassTest, PassesThatDoNotListTheRootsOnlyCatchUp) {
  const unsigned kKnobSets[] = {0, kCollapse, kLazy, kCollapse | kLazy};
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    const ZAVStandIn::Scene scene = RandomScene(random);
    const Items session = Shared(ZAVStandIn::FormatScene(scene).c_str(), true);
    if (ExactPathsOf(session).empty()) continue;
    const unsigned knobs = kKnobSets[seed % 4];
    std::vector<PassPlan> plan;
    plan.reserve(size_t(scene.RootCount()) + 12);
    for (int k = 0; k < scene.RootCount() + 12; ++k)
      plan.push_back(PassPlan{k == 0 || random() % 4 == 0, false});
    plan.back().Last = true;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", knobs " + std::to_string(knobs) + ", scene\n" +
                 ZAVStandIn::FormatScene(scene));
    const Driven engine = Drive(session, scene, seed, knobs, plan, false);
    EXPECT_EQ(engine.Failure, "");
    EXPECT_FALSE(engine.CutShort);
    if (!(knobs & kLazy)) {
      const Driven literal = Drive(session, scene, seed, knobs, plan, true);
      for (size_t k = 0; k < plan.size(); ++k)
        if (engine.Verified[k]) {
          EXPECT_EQ(engine.Trees[k], literal.Trees[k]) << "pass " << k + 1;
        }
    }
  }
}

// A pass that lists the roots only when the replays ended since the last one are as many as
// those before: about log2 of the passes list them, and the last.
std::vector<PassPlan> HalvingPlan(size_t iPasses) {
  std::vector<PassPlan> plan;
  size_t listed = 0;
  for (size_t k = 1; k <= iPasses; ++k) {
    const bool list = k - listed >= listed;
    if (list) listed = k;
    plan.push_back(PassPlan{list, k == iPasses});
  }
  return plan;
}

// A node asked to expand that lists no children yet is followed up by passes that do not list
// the roots: at each of the 8 passes after the request, then at the 16th, 32nd... after it; a pass
// that lists the roots asks it at once. Here the chain's children come at the Nth tick after each
// request, a tick before each pass.
TEST(ExactPathsPassTest, WaitingNodesAreFollowedUpByPassesThatDoNotListTheRoots) {
  struct Row {
    int Ends;                 // ticks before a requested node lists its children
    size_t Listed;            // one more pass, 0 based, that lists the roots; 0: the first only
    std::vector<int> Levels;  // expanded after each pass
  };
  const Row rows[] = {
      {1, 0, {1, 2, 3, 4, 4}},
      // Listed at the 10th tick after the first pass's request: asked at passes 2 to 9, then 17.
      {10, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
      {10, 11, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
      // Listed at the 9th tick: the 8th pass after the request is the last of every pass.
      {9, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
      {8, 0, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
  };
  const char kChain[] = "+ R\n  + A\n    + B\n      + C\n";
  const Items session = Shared(kChain, true);
  for (const Row& row : rows) {
    SCOPED_TRACE("ends " + std::to_string(row.Ends) + ", listed " + std::to_string(row.Listed));
    ZAVStandIn::Desktop desktop;
    ZAVStandIn::ScopedLazyChildren lazy(row.Ends);
    ZAVFrmWindow* window = ZAVStandIn::OpenScene("- R\n  - A\n    - B\n      - C\n");
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ASSERT_EQ(JORRestoreTest::ReadSection(*restorer, AfterLogs(session)), S_OK);
    JORExactPaths& exact = restorer->RestoreForTests().Exact();
    std::vector<int> levels;
    for (size_t k = 0; k < row.Levels.size(); ++k) {
      if (k > 0) ZAVStandIn::LazyChildrenTick();
      const HRESULT answer =
          exact.Pass(restorer->GetExpandedPaths(), true, k == 0 || k == row.Listed, false);
      EXPECT_EQ(answer, S_OK);
      levels.push_back(int(ExpandedNodes(window).size()));
    }
    EXPECT_EQ(levels, row.Levels);
    EXPECT_EQ(exact.Walk().Waiting(), row.Levels.back() == 4 ? 0u : 1u);
    EXPECT_EQ(exact.Walk().CheckInvariants(), "");
  }
}

// A root with many children, settled, beside roots that are chains, on a host that lists
// children late: the verifying of the settled root passes the share of the limit, passes with a
// replay pending trust it, and still every pass expands all that the paths name, for they follow
// up the chains' waiting nodes; the last pass verifies everything.
TEST(ExactPathsPassTest, PastTheVerifyShareTrustingPassesStillReachTheWaitingNodes) {
  ZAVStandIn::Scene scene;
  auto add = [&](int iDepth, std::string iLabel) {
    ZAVStandIn::SceneNode node;
    node.Depth = iDepth;
    node.Expanded = true;
    node.Lines = {std::move(iLabel)};
    scene.Nodes.push_back(node);
  };
  add(0, "W");
  for (int c = 0; c < 3000; ++c) add(1, "C" + std::to_string(c % 7));
  for (int r = 0; r < 60; ++r)
    for (int d = 0; d < 4; ++d) add(d, d == 0 ? "W" : "L");
  const Items session = Shared(ZAVStandIn::FormatScene(scene).c_str(), true);
  for (int ends : {1, 2}) {
    SCOPED_TRACE("lazy " + std::to_string(ends));
    std::vector<PassPlan> plan(size_t(scene.RootCount()) + 8, PassPlan{true, false});
    plan.back().Last = true;
    const Driven driven = Drive(session, scene, uint32_t(ends - 1), kLazy, plan, false);
    EXPECT_EQ(driven.Failure, "");
    EXPECT_GT(driven.Trusted, 0u);
    EXPECT_FALSE(driven.CutShort);
  }
}

// Captured shapes of many roots, joined by exact paths with the roots listed about log2 of the
// passes: none cut short, within the limit without any allowance for the roots; each with its
// units a byte.
TEST(ExactPathsPassTest, ManyRootsWithExactPathsAreNotCutShort) {
  struct Row {
    int Roots;
    int Children;
  };
  for (const Row& row : {Row{300, 50}, Row{1000, 20}, Row{3000, 10}, Row{10000, 110}}) {
    const std::string name = std::to_string(row.Roots) + " roots x " +
                             std::to_string(row.Children) + " expanded children, exact paths";
    SCOPED_TRACE(name);
    ZAVStandIn::Scene scene;
    for (int r = 0; r < row.Roots; ++r) {
      ZAVStandIn::SceneNode root;
      root.Expanded = true;
      root.Lines = {"R" + std::to_string(r % 7)};
      scene.Nodes.push_back(root);
      for (int c = 0; c < row.Children; ++c) {
        ZAVStandIn::SceneNode child;
        child.Depth = 1;
        child.Expanded = true;
        child.Lines = {"C" + std::to_string(c % 5)};
        scene.Nodes.push_back(child);
      }
    }
    JORSupport::Shared shared;
    {
      ScopedExactPaths exact;
      shared = ShareScene(scene);
    }
    ASSERT_EQ(shared.Answer, S_OK);
    const Driven driven =
        Drive(shared.Written, scene, 0, 0, HalvingPlan(size_t(row.Roots)), false, false);
    EXPECT_EQ(driven.Failure, "");
    EXPECT_FALSE(driven.CutShort);
    EXPECT_LE(driven.Work, JORRestoreBudget::kFloor + JORRestoreBudget::kPerByte * driven.Bytes);
    const double perByte = double(driven.Work) / double(driven.Bytes);
    RecordProperty(name, std::to_string(perByte));
    std::printf("%-60s %8.2f units a byte\n", name.c_str(), perByte);
  }
}

// A root that goes is lost with what was found below it, and found again when it comes back.
TEST(ExactPathsPassTest, ARootThatGoesIsLostWithItsSubtree) {
  const char kScene[] = "+ A\n  + B\n+ C\n";
  const Items session = Shared(kScene, true);
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene("- A\n  - B\n- C\n");
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ASSERT_EQ(JORRestoreTest::ReadSection(*restorer, AfterLogs(session)), S_OK);
  JORExactPaths& exact = restorer->RestoreForTests().Exact();
  const ZAVListValZAVUnicodeString& paths = restorer->GetExpandedPaths();
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), kScene);
  ZAVStandIn::RemoveRoot(window, 1);
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_EQ(exact.NotFound(), 2u);
  EXPECT_EQ(exact.Walk().CheckInvariants(), "");
  ZAVStandIn::AppendRoots(window, "- A\n  - B\n");
  EXPECT_EQ(exact.Pass(paths, true, true, true), S_OK);
  EXPECT_EQ(exact.NotFound(), 0u);
  EXPECT_EQ(exact.Walk().CheckInvariants(), "");
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), "+ C\n+ A\n  + B\n");
}

// Past the verify share, a trusting pass asks again what is not settled (a node whose expansion
// the host refused is asked to expand at every pass, and expands once the host lets it), and does
// not see a node collapsed in a settled subtree, which the pass with no replay pending expands.
TEST(ExactPathsPassTest, PastTheVerifyShareTheLastPassVerifiesEverything) {
  std::string scene = "+ W\n";
  for (int c = 0; c < 3000; ++c) scene += "  + C" + std::to_string(c % 7) + "\n";
  scene += "+ X\n";
  const Items session = Shared(scene.c_str(), true);
  ZAVStandIn::Scene shown;
  ASSERT_TRUE(ZAVStandIn::ParseScene(scene, shown, nullptr));
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(Collapsed(shown));
  ZAVGRNode* x = ZAVStandIn::FindNode(window, "X");
  std::optional<ZAVStandIn::ScopedNodeFault> refuses;
  refuses.emplace(x, ZAVStandIn::kNoNavigElement);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ASSERT_EQ(JORRestoreTest::ReadSection(*restorer, AfterLogs(session)), S_OK);
  JORExactPaths& exact = restorer->RestoreForTests().Exact();
  const ZAVListValZAVUnicodeString& paths = restorer->GetExpandedPaths();
  for (int passes = 0; exact.TrustedPasses() < 3 && passes < 200; ++passes)
    EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  ASSERT_EQ(exact.TrustedPasses(), 3u);
  EXPECT_FALSE(x->IsExpanded());
  refuses.reset();
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_TRUE(x->IsExpanded());

  ZAVGRNode* child = ZAVStandIn::FindNode(window, "W/C3");
  ZAVStandIn::SetExpanded(child, false);
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_FALSE(child->IsExpanded());
  EXPECT_EQ(exact.TrustedPasses(), 5u);
  EXPECT_EQ(exact.Pass(paths, true, true, true), S_OK);
  EXPECT_TRUE(child->IsExpanded());
  EXPECT_FALSE(restorer->GetRestore().CutShort());
}

// Children relabelled at two passes in a row: each pass asks every child it relies on, those
// that a listing of their parent kept in the pass before too.
TEST(ExactPathsPassTest, ChildrenRelabelledAtPassesInARowAreSeenAtEach) {
  const Items session = Shared("+ P\n  + A\n  + B\n  + C\n", true);
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene("- P\n  - A\n  - B\n  - C\n");
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ASSERT_EQ(JORRestoreTest::ReadSection(*restorer, AfterLogs(session)), S_OK);
  JORExactPaths& exact = restorer->RestoreForTests().Exact();
  const ZAVListValZAVUnicodeString& paths = restorer->GetExpandedPaths();
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_EQ(exact.NotFound(), 0u);
  ZAVStandIn::ScopedLines first(ZAVStandIn::FindNode(window, "P/A"), {"D"});
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_EQ(exact.NotFound(), 1u);
  ZAVStandIn::ScopedLines second(ZAVStandIn::FindNode(window, "P/B"), {"E"});
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_EQ(exact.NotFound(), 2u);
  EXPECT_EQ(exact.Walk().CheckInvariants(), "");
}

// Past the verify share, a trusting pass that lists a node's children again keeps a settled
// child it does not ask; the last pass asks that child its label all the same.
TEST(ExactPathsPassTest, PastTheVerifyShareAChildKeptByATrustingListingIsAskedByTheLastPass) {
  std::string scene = "+ W\n";
  for (int c = 0; c < 3000; ++c) scene += "  + C" + std::to_string(c % 7) + "\n";
  scene += "+ P\n  + A\n  + B\n";
  const Items session = Shared(scene.c_str(), true);
  ZAVStandIn::Scene shown;
  ASSERT_TRUE(ZAVStandIn::ParseScene(scene, shown, nullptr));
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(Collapsed(shown));
  // B's expansion is refused: it never settles, nor does P, which trusting passes walk.
  ZAVStandIn::ScopedNodeFault refuses(ZAVStandIn::FindNode(window, "P/B"),
                                      ZAVStandIn::kNoNavigElement);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ASSERT_EQ(JORRestoreTest::ReadSection(*restorer, AfterLogs(session)), S_OK);
  JORExactPaths& exact = restorer->RestoreForTests().Exact();
  const ZAVListValZAVUnicodeString& paths = restorer->GetExpandedPaths();
  for (int passes = 0; exact.TrustedPasses() < 2 && passes < 200; ++passes)
    EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  ASSERT_EQ(exact.TrustedPasses(), 2u);
  ZAVGRNode* a = ZAVStandIn::FindNode(window, "P/A");
  // B relabelled: a trusting pass lists P's children again, A kept as it was.
  ZAVStandIn::ScopedLines b(ZAVStandIn::FindNode(window, "P/B"), {"D"});
  EXPECT_EQ(exact.Pass(paths, true, true, false), S_OK);
  EXPECT_EQ(exact.NotFound(), 1u);
  ZAVStandIn::ScopedLines relabelled(a, {"E"});
  EXPECT_EQ(exact.Pass(paths, true, true, true), S_OK);
  EXPECT_EQ(exact.NotFound(), 2u);
  EXPECT_EQ(exact.Walk().CheckInvariants(), "");
}

}  // namespace
