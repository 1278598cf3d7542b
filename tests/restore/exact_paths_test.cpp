// The exact-paths trailer: what the capture writes after the end marker and when, what the reader
// takes (whole or not at all), and the passes that follow it.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORWorldSupport.h"
#include "RestoreTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInWorld.h"
#include "hostaccess/JORExactTrailer.h"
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
  auto set = [&](size_t iAt, Item iItem) {
    return Edit([=](Items& ioItems) { ioItems[start + iAt] = iItem; });
  };
  auto insert = [&](size_t iAt, Item iItem) {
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

}  // namespace
