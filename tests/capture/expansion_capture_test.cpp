// SPDX-License-Identifier: Apache-2.0
// Expansion capture: when there is no tree to walk, which nodes of a faulty tree get a record and
// with which labels, and the answers of the walk's members.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"

using namespace JORSupport;
using ZAVStandIn::NodeObject;

namespace {

using Arrangement = std::function<Faults(ZAVFrmNavigGraphicWindow*)>;

// A missing path is recorded as a test failure but does not stop the test, so the caller still
// receives null.
ZAVGRNode* At(ZAVFrmNavigGraphicWindow* iWindow, const char* iPath) {
  ZAVGRNode* node = ZAVStandIn::FindNode(iWindow, iPath);
  EXPECT_NE(node, nullptr) << iPath;
  return node;
}

// The graph node of the node at a label path ("R1/A"); borrowed.
ZAVGraphNode* GraphNodeAt(ZAVFrmNavigGraphicWindow* iWindow, const char* iPath) {
  ZAVGRNode* node = At(iWindow, iPath);
  // The check matters because the expectation in At is non-fatal: a wrong path must end as a
  // reported failure, not as a null dereference here.
  return node ? node->GetGraphNode() : nullptr;
}

// The navigation controller of a window that shows a tree; borrowed.
ZAVNavigController* ControllerOf(ZAVFrmNavigGraphicWindow* iWindow) {
  return iWindow->GetNavigBox()->GetController();
}

// Gathers scoped faults of a case into one vector, which keeps them in force for as long as the
// caller holds it. The comma fold adds them from left to right, and forwarding lets each one be
// moved in, where an initializer list would have to copy.
template <class... T>
Faults Of(T&&... iFaults) {
  Faults faults;
  (faults.emplace_back(std::forward<T>(iFaults)), ...);
  return faults;
}

// Lacking a tree is told apart from having an empty one. Here the section answers S_FALSE and
// writes nothing, not even the end marker; an empty roots list, in the next test, answers S_OK and
// writes the end marker alone.
TEST(ExpansionCaptureTest, WithoutANavigationTreeNothingOfTheSectionIsWritten) {
  struct Case {
    const char* Name;
    // Runs on the freshly opened window; the faults it returns must be held until the capture is
    // over.
    Arrangement Arrange;
  };
  using namespace ZAVStandIn;
  const std::vector<Case> cases = {
      {"no layout", [](ZAVFrmNavigGraphicWindow*) { return Of(ScopedNoLayout()); }},
      {"no current window",
       [](ZAVFrmNavigGraphicWindow*) { return Of(ScopedCurrentWindow(nullptr)); }},
      {"a window without a tree",
       [](ZAVFrmNavigGraphicWindow*) { return Of(ScopedCurrentWindow(OpenPlainWindow())); }},
      {"no box", [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedWindowFault(w, kNoNavigBox)); }},
      {"no controller",
       [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedWindowFault(w, kNoController)); }},
      {"no roots list",
       [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedWindowFault(w, kNoRootsList)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (bool entry : {true, false}) {
      SCOPED_TRACE(entry ? "StreamDataStructure" : "StreamExpandedNodes");
      Desktop desktop;
      // Held in a named variable so that the faults outlast the capture, and declared after the
      // desktop so that they are destroyed before it.
      Faults faults = c.Arrange(OpenScene(kExampleSharedTree));
      Streamer_var streamer = Streamer::Create();
      ZAVIBBStreamer_var handle = HandleOf(streamer);
      ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();

      if (entry) {
        // The logs are still captured; the stream ends after them.
        EXPECT_EQ(capturer->StreamDataStructure(handle), S_FALSE);
        // Three items: the count 2, then the logs of R1 and R2.
        EXPECT_EQ(streamer->Items(), LogSection(LogsOf(kExampleSharedTree)));
      } else {
        EXPECT_EQ(capturer->StreamExpandedNodes(handle), S_FALSE);
        EXPECT_TRUE(streamer->Items().empty());
      }
    }
  }
}

// Whatever the fault, the walk answers S_OK and closes the section with its end marker. Most
// faults cost a node its record and everything below it; a node that lacks only its graph node
// loses just the record. Labels come from the graph parents, own label first, not from the route
// the walk took.
TEST(ExpansionCaptureTest, TreeFaultsSkipOnlyTheirNodeAndLabelsFollowTheGraph) {
  struct Case {
    const char* Name;
    Arrangement Arrange;
    std::vector<Record> Records;
  };
  using namespace ZAVStandIn;
  const std::vector<Case> cases = {
      {"the example tree", [](ZAVFrmNavigGraphicWindow*) { return Faults(); }, ExampleRecords()},
      {"a collapsed root hides its expanded descendants",
       [](ZAVFrmNavigGraphicWindow* w) {
         // A and C stay expanded and B becomes so, yet none is reached: the walk does not go below
         // a collapsed node, which leaves the end marker alone.
         SetExpanded(At(w, "R1"), false);
         SetExpanded(At(w, "R1/B"), true);
         return Faults();
       },
       {}},
      {"an empty roots list",
       [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedRootsList(w, {})); },
       {}},
      {"roots leading nowhere before an expanded root",
       [](ZAVFrmNavigGraphicWindow* w) {
         // A plain object, a null handle and an element with a null implementation are each passed
         // over, so R1 in fourth place still gives its full records.
         return Of(ScopedRootsList(w, {MakePlainObject(), ZAVBaseUnknown_var(),
                                       MakeElementWithImpl(nullptr), NodeObject(At(w, "R1"))}));
       },
       ExampleRecords()},
      {"an element without graph-node handle",
       [](ZAVFrmNavigGraphicWindow* w) {
         // C disappears along with A, since the walk reaches it only through A.
         return Of(ScopedNodeFault(At(w, "R1/A"), kNoIGraphNode));
       },
       {{"R1"}}},
      {"an implementation object missing",
       [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedNodeFault(At(w, "R1/A"), kImplNull)); },
       {{"R1"}}},
      {"an implementation object that is not a ZAVGRNode",
       [](ZAVFrmNavigGraphicWindow* w) {
         return Of(ScopedNodeFault(At(w, "R1/A"), kImplNotGRNode));
       },
       {{"R1"}}},
      {"a node without graph node: no record, its children still visited",
       [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedNodeFault(At(w, "R1/A"), kNoGraphNode)); },
       {{"R1"}, {"C", "A", "R1"}}},
      {"a root without graph node",
       [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedNodeFault(At(w, "R1"), kNoGraphNode)); },
       {{"A", "R1"}, {"C", "A", "R1"}}},
      {"a null child entry",
       [](ZAVFrmNavigGraphicWindow* w) {
         return Of(ScopedNodeFault(At(w, "R1/A"), kNullChildEntry));
       },
       {{"R1"}}},
      {"a null node object",
       [](ZAVFrmNavigGraphicWindow* w) {
         return Of(ScopedNodeFault(At(w, "R1/A/C"), kNullNodeObject));
       },
       {{"R1"}, {"A", "R1"}}},
      {"the first associated element decides the node",
       [](ZAVFrmNavigGraphicWindow* w) {
         // The element of B now leads to E, the first in the list, and D is ignored. E is expanded
         // in its own right beneath the collapsed B, so it gets a record although B has none, and
         // its labels still run through B.
         return Of(ScopedAssociation(w, NodeObject(At(w, "R1/B")),
                                     {NodeObject(At(w, "R1/B/E")), NodeObject(At(w, "R1/A/D"))}));
       },
       {{"R1"}, {"A", "R1"}, {"C", "A", "R1"}, {"E", "B", "R1"}}},
      {"an empty associated-elements list leads nowhere",
       [](ZAVFrmNavigGraphicWindow* w) {
         return Of(ScopedAssociation(w, NodeObject(At(w, "R1/A")), {}));
       },
       {{"R1"}}},
      {"an associated element leading nowhere hides a good node",
       [](ZAVFrmNavigGraphicWindow* w) {
         // The second entry is A itself, but only the first is tried, so A and C are both lost.
         return Of(ScopedAssociation(w, NodeObject(At(w, "R1/A")),
                                     {MakePlainObject(), NodeObject(At(w, "R1/A"))}));
       },
       {{"R1"}}},
      {"graph parents above the navigation root",
       [](ZAVFrmNavigGraphicWindow* w) {
         // Labels go on past the navigation root to the topmost graph node: R1 grows from one
         // label to three, A to four and C to five. The lines "Up" and "per" form the single label
         // "Upper".
         return Of(ScopedGraphParents(At(w, "R1"), {{"Top"}, {"Up", "per"}}));
       },
       {{"R1", "Top", "Upper"}, {"A", "R1", "Top", "Upper"}, {"C", "A", "R1", "Top", "Upper"}}},
      {"a two-line label joined with no separator",
       [](ZAVFrmNavigGraphicWindow* w) {
         // The joined label shows up twice: as A's own and as the parent in C's record.
         return Of(ScopedLines(At(w, "R1/A"), {"Bolt", "M8"}));
       },
       {{"R1"}, {"BoltM8", "R1"}, {"C", "BoltM8", "R1"}}},
      {"an empty label",
       [](ZAVFrmNavigGraphicWindow* w) { return Of(ScopedLines(At(w, "R1/A/C"), {})); },
       {{"R1"}, {"A", "R1"}, {"", "A", "R1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Desktop desktop;
    Faults faults = c.Arrange(OpenScene(kExampleSharedTree));
    Streamer_var streamer = Streamer::Create();
    ZAVIBBStreamer_var handle = HandleOf(streamer);

    EXPECT_EQ(NewCapturer()->StreamExpandedNodes(handle), S_OK);
    // An empty label still counts as one: the last case expects the count 3 followed by "", "A"
    // and "R1".
    EXPECT_EQ(streamer->Items(), Section(c.Records));
  }
}

// Members are initialized in declaration order, so the desktop must stay ahead of the window
// opened on it, and the streamer ahead of its handle.
class ExpansionMemberTest : public ::testing::Test {
 protected:
  ZAVStandIn::Desktop _Desktop;
  ZAVFrmNavigGraphicWindow* _Window = ZAVStandIn::OpenScene(kExampleSharedTree);
  ZAVStandIn::Streamer_var _Streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var _Handle = HandleOf(_Streamer);
  ZAVVar<ZAVEUNIDataStructureToStream> _Capturer = NewCapturer();
};

// E_FAIL means only that the element led to no graph-node handle. A missing controller, a missing
// or foreign implementation, a collapsed node and even a failed write all answer S_OK, so a caller
// cannot learn from this answer that writing stopped.
TEST_F(ExpansionMemberTest, SubtreeAnswersFailOnlyWithoutGraphNodeHandle) {
  struct Case {
    const char* Name;
    ZAVBaseUnknown_var Element;
    bool Controller;
    bool EmptyAssociation;  // the controller answers an empty list for the element
    int FailingWrite;       // the n-th write fails; 0: none
    HRESULT Answer;
    std::vector<Record> Records;  // written without end marker
  };
  const ZAVBaseUnknown_var r1 = NodeObject(At(_Window, "R1"));
  // clang-format off
  const std::vector<Case> cases = {
      {"an expanded root", r1, true, false, 0, S_OK, ExampleRecords()},
      {"no controller", r1, false, false, 0, S_OK, {}},
      {"a collapsed root", NodeObject(At(_Window, "R2")), true, false, 0, S_OK, {}},
      {"an element without graph-node handle", ZAVStandIn::MakePlainObject(), true, false, 0,
       E_FAIL, {}},
      {"a null element", ZAVBaseUnknown_var(), true, false, 0, E_FAIL, {}},
      // Not indexed, and not the element itself either.
      {"an empty associated-elements list", r1, true, true, 0, E_FAIL, {}},
      {"no implementation object", ZAVStandIn::MakeElementWithImpl(nullptr), true, false, 0, S_OK,
       {}},
      {"an implementation that is not a ZAVGRNode",
       ZAVStandIn::MakeElementWithImpl(ZAVStandIn::MakePlainObject().Get()), true, false, 0, S_OK,
       {}},
      // A failed write stops the walk, but the element did lead to its node.
      {"the root's record failing", r1, true, false, 1, S_OK, {}},
      {"a child's record failing", r1, true, false, 3, S_OK, {{"R1"}}},
  };
  // clang-format on
  ZAVNavigController* controller = ControllerOf(_Window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    // R1's record takes writes 1 (its count) and 2 (its label). Failing write 1 therefore leaves
    // the stream empty, while failing write 3, the count of A, leaves exactly R1's record.
    if (c.FailingWrite) streamer->FailNthWrite(c.FailingWrite);
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    Faults faults;
    // The fault must end with this pass, because later cases use the same R1 element and expect it
    // to lead to its node.
    if (c.EmptyAssociation)
      faults.emplace_back(ZAVStandIn::ScopedAssociation(_Window, c.Element, {}));
    EXPECT_EQ(_Capturer->StreamNodeSubtree(handle, c.Controller ? controller : nullptr, c.Element),
              c.Answer);
    // Section closes with the end marker, which the subtree walk does not write, so the last item
    // is dropped before comparing.
    Items expected = Section(c.Records);
    expected.pop_back();
    EXPECT_EQ(streamer->Items(), expected);
  }
}

TEST_F(ExpansionMemberTest, PathOfANodeIsItsLabelsUpToTheTopmostGraphNode) {
  EXPECT_EQ(_Capturer->StreamNodePath(_Handle, nullptr), E_FAIL);
  EXPECT_TRUE(_Streamer->Items().empty());

  // Collapsed or not: the path record does not look at the tree's state.
  EXPECT_EQ(_Capturer->StreamNodePath(_Handle, GraphNodeAt(_Window, "R1/B/E")), S_OK);
  EXPECT_EQ(_Capturer->StreamNodePath(_Handle, GraphNodeAt(_Window, "R2")), S_OK);
  // Both records follow each other in one stream, each led by its label count, with no end marker
  // between or after them.
  EXPECT_EQ(_Streamer->Items(),
            (Items{Int(3), Text("E"), Text("B"), Text("R1"), Int(1), Text("R2")}));
}

TEST_F(ExpansionMemberTest, LabelIsAppendedLineByLineAndANullNodeLeavesTheString) {
  ZAVGRNode* node = At(_Window, "R1/A");
  ZAVStandIn::ScopedLines lines(node, {"Bolt", "M8", ""});
  // The string starts filled to show that the label is added to it: "pre:" plus "Bolt", "M8" and
  // an empty line gives "pre:BoltM8". A caller that reuses a string has to empty it first.
  ZAVUnicodeString label("pre:");
  EXPECT_EQ(ZAVEUNIDataStructureToStream::GetNodeLabel(node->GetGraphNode(), label), S_OK);
  EXPECT_STREQ(label.CastToCharPtr(), "pre:BoltM8");

  ZAVUnicodeString untouched("kept");
  EXPECT_EQ(ZAVEUNIDataStructureToStream::GetNodeLabel(nullptr, untouched), E_FAIL);
  EXPECT_STREQ(untouched.CastToCharPtr(), "kept");
}

}  // namespace
