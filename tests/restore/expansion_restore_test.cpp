// SPDX-License-Identifier: Apache-2.0
// Expansion restore: reading the expansion section into the flat label list, and expanding the
// current window's tree along it.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "RestoreTestSupport.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInWorld.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

using namespace JORRestoreTest;
using namespace JORSupport;
using ZAVStandIn::Streamer;
using Op = Streamer::Op;

namespace {

// GoogleTest builds a new fixture, and so a new desktop, for each test. Tests that compare
// ExpandRequestCount() with a plain number, such as 3 or 0, need the count to start at zero; tests
// that open several scenes on one desktop compare differences instead.
class ExpansionRestoreTest : public ::testing::Test {
 protected:
  ZAVStandIn::Desktop _Desktop;
};

// ---- Reading the section ----

struct SectionCase {
  const char* Name;
  Items Stream;
  // Changes how the filled streamer behaves before it is read. The nth arguments count from 1 for
  // each kind of call: SetNthAnswer(Op::ReadInt, 2, ...) hits the second record's count, whatever
  // strings were read in between.
  std::function<void(Streamer&)> Knobs;  // may be empty
  // The code answered for a count comes back unchanged, even the positive S_FALSE, which also
  // stops the reading. A failing string length or string read comes back as E_FAIL, whatever code
  // the streamer gave.
  HRESULT Answer;
  // What the list holds afterwards, on failure too: labels read before the stop stay. A record
  // announcing 2 labels but holding only A leaves {A}.
  std::vector<std::string> List;
};

TEST_F(ExpansionRestoreTest, ReadsTheSectionByItsCountsAndTheStreamersAnswers) {
  const std::vector<SectionCase> cases = {
      {"the example section",
       Section(ExampleRecords()),
       nullptr,
       S_OK,
       {"R1", "A", "R1", "C", "A", "R1"}},
      {"end marker only", {Int(-1)}, nullptr, S_OK, {}},
      {"stream ending after the log section", {}, nullptr, E_FAIL, {}},
      {"stream ending before the end marker", {Int(1), Text("R1")}, nullptr, E_FAIL, {"R1"}},
      {"record cut short", {Int(2), Text("A")}, nullptr, E_FAIL, {"A"}},
      {"count 0 reads no label", {Int(0), Int(1), Text("X"), Int(-1)}, nullptr, S_OK, {"X"}},
      {"negative count other than -1", {Int(-2), Int(1), Text("X"), Int(-1)}, nullptr, S_OK, {"X"}},
      {"lowest count", {Int(INT32_MIN), Int(1), Text("X"), Int(-1)}, nullptr, S_OK, {"X"}},
      // The skipped string still counts as one of its record's two.
      {"length 0 announced",
       {Int(2), Text("X"), Int(-1)},
       [](Streamer& s) { s.AnnounceNthLength(1, 0); },
       S_OK,
       {"X"}},
      {"negative length announced",
       {Int(2), Text("X"), Int(-1)},
       [](Streamer& s) { s.AnnounceNthLength(1, -4); },
       S_OK,
       {"X"}},
      {"empty label", {Int(2), Text(""), Text("R1"), Int(-1)}, nullptr, S_OK, {"", "R1"}},
      // Its last byte is made NUL; nothing past the buffer is read.
      {"label filling its buffer without NUL",
       {Int(2), Text("abc"), Text("R1"), Int(-1)},
       [](Streamer& s) { s.FillNthRead(1, '#'); },
       S_OK,
       {"abc", "R1"}},
      {"first count answering a positive code",
       {Int(1), Text("X"), Int(-1)},
       [](Streamer& s) { s.SetNthAnswer(Op::ReadInt, 1, S_FALSE); },
       S_FALSE,
       {}},
      {"later count answering a positive code",
       {Int(1), Text("X"), Int(1), Text("Y"), Int(-1)},
       [](Streamer& s) { s.SetNthAnswer(Op::ReadInt, 2, S_FALSE); },
       S_FALSE,
       {"X"}},
      {"first count failing",
       {Int(1), Text("X"), Int(-1)},
       [](Streamer& s) { s.SetNthAnswer(Op::ReadInt, 1, E_OUTOFMEMORY); },
       E_OUTOFMEMORY,
       {}},
      {"later count failing",
       {Int(1), Text("X"), Int(1), Text("Y"), Int(-1)},
       [](Streamer& s) { s.SetNthAnswer(Op::ReadInt, 2, E_OUTOFMEMORY); },
       E_OUTOFMEMORY,
       {"X"}},
      {"string length failing",
       {Int(1), Text("X"), Int(1), Text("Y"), Int(-1)},
       [](Streamer& s) { s.SetNthAnswer(Op::GetNextStringLength, 2, E_OUTOFMEMORY); },
       E_FAIL,
       {"X"}},
      {"string read failing",
       {Int(1), Text("X"), Int(1), Text("Y"), Int(-1)},
       [](Streamer& s) { s.SetNthAnswer(Op::ReadString, 2, E_OUTOFMEMORY); },
       E_FAIL,
       {"X"}},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::Streamer_var streamer = StreamOf(c.Stream);
    if (c.Knobs) c.Knobs(*streamer);
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    EXPECT_EQ(restorer->ReadExpandedPaths(handle), c.Answer);
    EXPECT_EQ(Labels(*restorer), c.List);
    // However the reading ends, its shortcuts are let go.
    EXPECT_FALSE(restorer->RestoreForTests().Entries().Reading());
  }
}

// One extension serves several reads. If a read appended to the list, the second would leave the
// six example labels followed by B and R1, and the restore would replay stale entries.
TEST_F(ExpansionRestoreTest, EveryReadStartsFromAnEmptyList) {
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  // An assertion, since the later checks show nothing unless the list was filled first.
  ASSERT_EQ(ReadSection(*restorer, Section(ExampleRecords())), S_OK);
  EXPECT_EQ(ReadSection(*restorer, Section({{"B", "R1"}})), S_OK);
  EXPECT_EQ(Labels(*restorer), (std::vector<std::string>{"B", "R1"}));
  // A section of only the end marker is a successful read and still has to clear the two labels
  // left by the previous one.
  EXPECT_EQ(ReadSection(*restorer, {Int(-1)}), S_OK);
  EXPECT_TRUE(Labels(*restorer).empty());
}

// ---- The example, entry by entry ----

// Each prefix of the example list, read as one-label records, is applied to a fresh window: what
// a prefix of k entries does beyond the prefix of k - 1 is what entry k does in the full list,
// and its answer is the answer for entry k.
TEST_F(ExpansionRestoreTest, ExampleListEntryByEntry) {
  // The expected state after the prefix ending in this entry. The expansions and requests are
  // totals for that prefix, not the entry's own share.
  struct Step {
    const char* Entry;
    HRESULT Answer;
    std::vector<std::string> ExpandedSoFar;
    long RequestsSoFar;
  };
  // The labels are the flattened example. Each is looked up among the roots, so A and C answer
  // E_FAIL. Where R1 is found, the descent uses the entries before it: entry 6 goes through R1 and
  // A, both expanded by then, and entry 4 adds C, raising the requests from 2 to 3.
  const Step steps[] = {
      {"R1", S_OK, {"R1"}, 1},
      {"A", E_FAIL, {"R1"}, 1},
      // R1 is expanded already: only A is asked for.
      {"R1", S_OK, {"R1", "R1/A"}, 2},
      {"C", E_FAIL, {"R1", "R1/A"}, 2},
      {"A", E_FAIL, {"R1", "R1/A"}, 2},
      {"R1", S_OK, {"R1", "R1/A", "R1/A/C"}, 3},
  };
  // Grows by one record per step and lives outside the loop, so step k reads the first k labels.
  std::vector<std::vector<std::string>> prefix;
  for (const Step& step : steps) {
    prefix.push_back({step.Entry});
    SCOPED_TRACE("entry " + std::to_string(prefix.size()));
    // A collapsed scene for every prefix: the whole prefix is replayed from its first entry, and
    // expansions left from the previous step would hide requests.
    ZAVFrmWindow* window = ZAVStandIn::OpenScene(kExampleCollapsedTree);
    // The desktop is shared by all steps, so only the difference belongs to this prefix.
    const long before = ZAVStandIn::ExpandRequestCount();
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ASSERT_EQ(ReadSection(*restorer, Section(prefix)), S_OK);
    EXPECT_EQ(restorer->RestoreExpansion(ZAVStandIn::EditorOf(window)), step.Answer);
    EXPECT_EQ(ZAVStandIn::ExpandedNodes(window), step.ExpandedSoFar);
    EXPECT_EQ(ZAVStandIn::ExpandRequestCount() - before, step.RequestsSoFar);
  }
}

// The second run repeats the six lookups and descents but finds R1, A and C expanded, so the total
// stays at 3.
TEST_F(ExpansionRestoreTest, ExampleSectionExpandsTheRecordedNodesAndASecondRunAddsNothing) {
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(kExampleCollapsedTree);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ASSERT_EQ(ReadSection(*restorer, Section(ExampleRecords())), S_OK);

  EXPECT_EQ(restorer->RestoreExpansion(ZAVStandIn::EditorOf(window)), S_OK);
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), kExampleRestoredTree);
  // One request each for R1, A and C, although the descents pass through R1 three times.
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), 3);

  EXPECT_EQ(restorer->RestoreExpansion(ZAVStandIn::EditorOf(window)), S_OK);
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), kExampleRestoredTree);
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), 3);
}

// ---- Tree conditions ----

using ZAVStandIn::FindNode;
using ZAVStandIn::NodeObject;
using ZAVStandIn::ScopedNodeFault;

// A scene, the records to restore and an optional disturbance of the scene, with the answer, tree
// and number of requests that must result.
struct TreeCase {
  const char* Name;
  const char* Tree;
  std::vector<std::vector<std::string>> Records;
  // A plain function pointer, so the lambdas cannot capture: they reach the scene through the
  // window and put what must outlive the call into oFaults.
  void (*Setup)(ZAVFrmWindow* iWindow, Faults& oFaults);  // may be null
  bool NullEditor;
  HRESULT Answer;
  // Compared while the faults are still in force.
  const char* TreeAfter;
  long Requests;
};

// Three roots, the middle one made to lead nowhere; R3 would match the list's last entry.
constexpr const char* kLaterRootTree = "- R1\n- R2\n- R3\n  - X\n";
// Flattened, this is R1, X, R3. R1 is found before the scan meets R2, giving the one request. If
// the scan went on past R2, the last entry would find R3 and expand it and X, for three requests
// and S_OK.
const std::vector<std::vector<std::string>> kLaterRootRecords = {{"R1"}, {"X", "R3"}};
constexpr const char* kLaterRootAfter = "+ R1\n- R2\n- R3\n  - X\n";

// A null editor or an empty list answers E_INVALIDARG. Otherwise the answer tells whether the last
// entry found its root, not whether the descent below it succeeded: with the list X, A, X the
// descent expands X and A, finds no X below A, and the answer is still S_OK.
TEST_F(ExpansionRestoreTest, TreeConditionsDecideWhatIsExpandedAndTheAnswer) {
  const TreeCase cases[] = {
      {"null editor", kExampleCollapsedTree, ExampleRecords(), nullptr, true, E_INVALIDARG,
       kExampleCollapsedTree, 0},
      {"empty list",
       kExampleCollapsedTree,
       {},
       nullptr,
       false,
       E_INVALIDARG,
       kExampleCollapsedTree,
       0},
      {"first root offering no graph node",
       "- R1\n- R2\n",
       {{"R1"}, {"R2"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // R2 bears the last entry's label and is intact, yet it is not reached: the scan ends at
         // R1 for both entries, so there is no request at all.
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1"), ZAVStandIn::kNoIGraphNode));
       },
       false,
       E_FAIL,
       "- R1\n- R2\n",
       0},
      {"first root that is no ZAVGRNode",
       "- R1\n- R2\n",
       {{"R1"}, {"R2"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // The implementation object exists here but has another type, which ends the scan just as
         // a missing graph node does.
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1"), ZAVStandIn::kImplNotGRNode));
       },
       false,
       E_FAIL,
       "- R1\n- R2\n",
       0},
      {"first root with an empty associated-elements list",
       "- R1\n- R2\n",
       {{"R1"}, {"R2"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // The node itself is untouched; only the window's association for its object is emptied.
         // Roots, unlike children, are reached through that list.
         f.emplace_back(ZAVStandIn::ScopedAssociation(w, NodeObject(FindNode(w, "R1")), {}));
       },
       false,
       E_FAIL,
       "- R1\n- R2\n",
       0},
      {"two roots with the same label",
       "- X\n  - A\n- X\n  - A\n",
       {{"X"}, {"A", "X"}},
       nullptr,
       false,
       S_OK,
       "+ X\n  + A\n- X\n  - A\n",
       2},
      {"last entry matching no root",
       kExampleCollapsedTree,
       {{"R1"}, {"Z"}},
       nullptr,
       false,
       E_FAIL,
       "+ R1\n  - A\n    - C\n    - D\n  - B\n    - E\n- R2\n",
       1},
      // Below the second record's node the descent goes on with the first record's R1 and
      // fails, so the sibling with the same label is tried and expanded too.
      {"later record, sibling with the same label",
       "- R1\n  - A\n  - A\n",
       {{"R1"}, {"A", "R1"}},
       nullptr,
       false,
       S_OK,
       "+ R1\n  + A\n  + A\n",
       3},
      // The first record reaches entry 1 at the earlier sibling and stops there.
      {"first record, earlier sibling with the same label",
       "- R1\n  - A\n    - P\n  - A\n    - Q\n",
       {{"A", "R1"}},
       nullptr,
       false,
       S_OK,
       "+ R1\n  + A\n    - P\n  - A\n    - Q\n",
       2},
      {"node expanded already",
       "+ R1\n  - A\n",
       {{"A", "R1"}},
       nullptr,
       false,
       S_OK,
       "+ R1\n  + A\n",
       1},
      {"node without the expand interface",
       "- R1\n  + A\n    - C\n",
       {{"C", "A", "R1"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // R1 cannot be asked to expand, but the descent still passes through it. A is expanded
         // already, so C accounts for the single request.
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1"), ZAVStandIn::kNoNavigElement));
       },
       false,
       S_OK,
       "- R1\n  + A\n    + C\n",
       1},
      {"null child entry skipped",
       "- R1\n  - A\n  - A\n",
       {{"A", "R1"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // FindNode takes the first of the two equal paths, so the fault falls on the earlier A.
         // The two requests are for R1 and the later A.
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1/A"), ZAVStandIn::kNullChildEntry));
       },
       false,
       S_OK,
       "+ R1\n  - A\n  + A\n",
       2},
      // A root that leads to no "ZAVGRNode" ends the scan: roots before it are still found,
      // the ones after it never (list R1, X, R3).
      {"a later root offering no graph node", kLaterRootTree, kLaterRootRecords,
       [](ZAVFrmWindow* w, Faults& f) {
         // R2's label is not in the list, so it is the fault and not a label match that stops the
         // scan there.
         f.emplace_back(ScopedNodeFault(FindNode(w, "R2"), ZAVStandIn::kNoIGraphNode));
       },
       false, E_FAIL, kLaterRootAfter, 1},
      {"a later root with an empty associated-elements list", kLaterRootTree, kLaterRootRecords,
       [](ZAVFrmWindow* w, Faults& f) {
         f.emplace_back(ZAVStandIn::ScopedAssociation(w, NodeObject(FindNode(w, "R2")), {}));
       },
       false, E_FAIL, kLaterRootAfter, 1},
      {"a later root without implementation object", kLaterRootTree, kLaterRootRecords,
       [](ZAVFrmWindow* w, Faults& f) {
         f.emplace_back(ScopedNodeFault(FindNode(w, "R2"), ZAVStandIn::kImplNull));
       },
       false, E_FAIL, kLaterRootAfter, 1},
      {"a later root that is no ZAVGRNode", kLaterRootTree, kLaterRootRecords,
       [](ZAVFrmWindow* w, Faults& f) {
         f.emplace_back(ScopedNodeFault(FindNode(w, "R2"), ZAVStandIn::kImplNotGRNode));
       },
       false, E_FAIL, kLaterRootAfter, 1},
      // Children are reached through their node object's implementation alone: neither the
      // graph-node cast nor the controller is asked.
      {"child offering no graph node",
       "- R1\n  - A\n",
       {{"A", "R1"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // The fault that ends the scan when a root has it makes no difference to a child: R1 and
         // A are both requested.
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1/A"), ZAVStandIn::kNoIGraphNode));
       },
       false,
       S_OK,
       "+ R1\n  + A\n",
       2},
      {"child the controller associates with another node",
       "- R1\n  - A\n  - B\n",
       {{"A", "R1"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // If the descent followed the association, A's object would lead to B. The expected tree
         // has A expanded and B untouched.
         f.emplace_back(ZAVStandIn::ScopedAssociation(w, NodeObject(FindNode(w, "R1/A")),
                                                      {NodeObject(FindNode(w, "R1/B"))}));
       },
       false,
       S_OK,
       "+ R1\n  + A\n  - B\n",
       2},
      // The first A is skipped, so the descent reaches the second.
      {"null node object skipped",
       "- R1\n  - A\n  - A\n",
       {{"A", "R1"}},
       [](ZAVFrmWindow* w, Faults& f) {
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1/A"), ZAVStandIn::kNullNodeObject));
       },
       false,
       S_OK,
       "+ R1\n  - A\n  + A\n",
       2},
      {"child without implementation object skipped",
       "- R1\n  - A\n  - A\n",
       {{"A", "R1"}},
       [](ZAVFrmWindow* w, Faults& f) {
         // On a root this fault ends the scan; on a child it only passes that child over, and its
         // sibling is tried next.
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1/A"), ZAVStandIn::kImplNull));
       },
       false,
       S_OK,
       "+ R1\n  - A\n  + A\n",
       2},
      {"child whose implementation is no ZAVGRNode skipped",
       "- R1\n  - A\n  - A\n",
       {{"A", "R1"}},
       [](ZAVFrmWindow* w, Faults& f) {
         f.emplace_back(ScopedNodeFault(FindNode(w, "R1/A"), ZAVStandIn::kImplNotGRNode));
       },
       false,
       S_OK,
       "+ R1\n  - A\n  + A\n",
       2},
      {"current window without a navigation tree", kExampleCollapsedTree, ExampleRecords(),
       [](ZAVFrmWindow*, Faults& f) {
         // The editor passed in still belongs to the example window, whose tree would match. The
         // failure and the untouched tree show that the restore works on the current window, not
         // on the editor's own.
         f.emplace_back(ZAVStandIn::ScopedCurrentWindow(ZAVStandIn::OpenPlainWindow()));
       },
       false, E_FAIL, kExampleCollapsedTree, 0},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVFrmWindow* window = ZAVStandIn::OpenScene(c.Tree);
    ZAVFrmEditor* editor = ZAVStandIn::EditorOf(window);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    // With no records the section is just the end marker. Reading it succeeds, so the empty list
    // case fails only in the restore.
    ASSERT_EQ(ReadSection(*restorer, Section(c.Records)), S_OK);
    // Declared inside the loop so that the faults are withdrawn before the next case opens its
    // scene.
    Faults faults;
    if (c.Setup) c.Setup(window, faults);
    // Taken after Setup, so that only requests made by the restore are counted.
    const long before = ZAVStandIn::ExpandRequestCount();
    EXPECT_EQ(restorer->RestoreExpansion(c.NullEditor ? nullptr : editor), c.Answer);
    EXPECT_EQ(ZAVStandIn::FormatWindow(window), c.TreeAfter);
    EXPECT_EQ(ZAVStandIn::ExpandRequestCount() - before, c.Requests);
  }
}

// An extension that has not read a section answers as one whose list was read empty: E_INVALIDARG,
// before any node is asked to expand.
TEST_F(ExpansionRestoreTest, NewExtensionHasNothingToRestore) {
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(kExampleCollapsedTree);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  EXPECT_EQ(restorer->RestoreExpansion(ZAVStandIn::EditorOf(window)), E_INVALIDARG);
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), 0);
}

}  // namespace
