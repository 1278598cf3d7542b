// SPDX-License-Identifier: Apache-2.0
// The stand-in's frame and navigation tree as the module walks them, and every fault a test can
// put on that walk.
#include <functional>

#include "WorldTestSupport.h"
#include "ZAVDialog.h"
#include "ZAVStandIn.h"
#include "ZAVUNICmdServices.h"

using namespace ZAVStandIn;
using WorldTest::WalkNavigationPath;

namespace {

// Two spaces of indent make one level, "+" marks an expanded node and "-" a collapsed one, and "|"
// separates the lines of a label. The {refuse} mark is no part of the label: the tests find that
// root as "Trailer".
constexpr const char* kBike =
    "+ Bike\n"
    "  + Frame | Steel\n"
    "    - Tube.1\n"
    "  - Wheel.1\n"
    "    + Spoke\n"
    "- Trailer {refuse}\n";

class FrameTest : public ::testing::Test {
 protected:
  // Declared before _Window because OpenScene runs in that member's initialiser and needs the
  // desktop to exist by then.
  Desktop _Desktop;
  ZAVFrmNavigGraphicWindow* _Window = OpenScene(kBike);
};

// Uses no fixture, so no desktop exists here and the static entry points have to answer null by
// themselves.
TEST(FrameWithoutDesktopTest, AnswersNothing) {
  EXPECT_EQ(ZAVFrmLayout::GetCurrentLayout(), nullptr);
  EXPECT_EQ(ZAVFrmEditor::GetCurrentEditor(), nullptr);
  EXPECT_EQ(ZAVFrmLayout::applicationWindow, nullptr);
  EXPECT_EQ(JORUniSceneQueryServices::Factory(), nullptr);
  ZAVFrmWindow* window = nullptr;
  ZAVUNICmdServices::CreateDefaultWindow(window, nullptr);
  EXPECT_EQ(window, nullptr);
}

TEST_F(FrameTest, OpenSceneMakesWindowAndEditorCurrent) {
  ASSERT_NE(ZAVFrmLayout::applicationWindow, nullptr);
  EXPECT_TRUE(ZAVFrmLayout::applicationWindow->IsAKindOf("ZAVDlgWindow"));
  EXPECT_EQ(CurrentWindow(), _Window);
  EXPECT_TRUE(_Window->IsAKindOf(ZAVFrmNavigGraphicWindow::ClassName()));
  ZAVFrmEditor* editor = ZAVFrmEditor::GetCurrentEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor, _Window->GetEditor());
  EXPECT_TRUE(editor->IsAKindOf("ZAVUNIEditor"));

  ZAVListValZAVBaseUnknown_var roots;
  // The cast relies on the class check just above; GetRootsByIID is a method of ZAVUNIEditor.
  EXPECT_EQ(static_cast<ZAVUNIEditor*>(editor)->GetRootsByIID(roots, CLSID_ZAVBaseUnknown), S_OK);
  EXPECT_EQ(roots.Size(), 2);
  // The window formats back to the very text it was opened from, marks included, so the tests can
  // compare whole trees as strings.
  EXPECT_EQ(FormatWindow(_Window), kBike);
}

TEST_F(FrameTest, TreeAnswersNewListsAndStableHandles) {
  ZAVNavigBox* box = _Window->GetNavigBox();
  // GetAllRoots hands the caller a new list to delete on each call, hence the unique_ptr. The
  // elements in the two lists are the same objects, as the pointer comparison below shows.
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> first(box->GetAllRoots());
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> second(box->GetAllRoots());
  ASSERT_NE(first.get(), second.get());
  ASSERT_EQ(first->Size(), 2);
  EXPECT_EQ((*first)[1].Get(), (*second)[1].Get());
  // Without an association the controller answers a null list, not an empty one, so a caller has
  // to test the pointer before asking for its size.
  EXPECT_EQ(box->GetController()->GetAssociatedElements((*first)[1]), nullptr);

  // The way from a list element to its node: query the graph-node handle, take its implementation,
  // then confirm the class before using it as a ZAVGRNode.
  ZAVIGraphNode_var handle((*first)[1]);
  ASSERT_TRUE(!!handle);
  ZAVGRNode* bike = static_cast<ZAVGRNode*>(handle->GetImpl(1));
  ASSERT_TRUE(bike->IsAKindOf("ZAVGRNode"));
  EXPECT_EQ(bike, FindNode(_Window, "Bike"));
  EXPECT_TRUE(bike->IsExpanded());
  ASSERT_EQ(bike->GetChildCount(), 2);
  // Children count from 1. With two children, 0 and 3 lie just outside the range and answer null.
  EXPECT_EQ(bike->GetChild(0), nullptr);
  EXPECT_EQ(bike->GetChild(3), nullptr);

  // GetChild and GetNodeObject return a reference that the caller owns. Adopt takes it over
  // without adding another, so the live object count stays balanced.
  auto entry = ZAVVar<ZAVGRChildEntry>::Adopt(bike->GetChild(1));
  auto object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
  auto again = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
  EXPECT_EQ(object.Get(), again.Get());
  ZAVGRNode* frame = static_cast<ZAVGRNode*>(ZAVIGraphNode_var(object)->GetImpl(1));
  // A path segment joins the lines of a label without a separator, so "Frame | Steel" is found as
  // "FrameSteel".
  EXPECT_EQ(frame, FindNode(_Window, "Bike/FrameSteel"));
  const ZAVGraphNode* graph = frame->GetGraphNode();
  // Lines of a graph node count from 0, unlike children and list elements, which count from 1.
  ASSERT_EQ(graph->nLine(), 2);
  EXPECT_STREQ(graph->line(0).CastToCharPtr(), "Frame");
  EXPECT_STREQ(graph->line(1).CastToCharPtr(), "Steel");
  EXPECT_EQ(graph->firstParent(), bike->GetGraphNode());
  // A root has no parent, and this null is what ends a walk up the parent chain.
  EXPECT_EQ(bike->GetGraphNode()->firstParent(), nullptr);
}

TEST_F(FrameTest, ExpandCountsEveryRequestAndShowsChildren) {
  ZAVGRNode* wheel = FindNode(_Window, "Bike/Wheel.1");
  ASSERT_FALSE(wheel->IsExpanded());
  // The path is a list of child positions below the first root, so {2} leads to Bike's second
  // child, Wheel.1, and asks for its expansion.
  EXPECT_EQ(WalkNavigationPath({2}), "ok");
  EXPECT_TRUE(wheel->IsExpanded());
  EXPECT_EQ(wheel->GetChildCount(), 1);
  EXPECT_EQ(ExpandRequestCount(), 1);
  EXPECT_EQ(WalkNavigationPath({2}), "ok");  // already expanded: still a request
  EXPECT_EQ(ExpandRequestCount(), 2);
  EXPECT_EQ(
      ExpandedPaths(_Window),
      (std::vector<std::string>{"Bike", "Bike/FrameSteel", "Bike/Wheel.1", "Bike/Wheel.1/Spoke"}));
  // Sets the state directly and is not counted as a request, so the count stays at 2 below.
  SetExpanded(wheel, false);
  EXPECT_EQ(ExpandedPaths(_Window), (std::vector<std::string>{"Bike", "Bike/FrameSteel"}));
  // ExpandedNodes goes by each node's own state, while ExpandedPaths leaves out what a collapsed
  // ancestor hides. Spoke kept its expanded state under the collapsed wheel, so it appears here
  // and not in the list above.
  EXPECT_EQ(ExpandedNodes(_Window),
            (std::vector<std::string>{"Bike", "Bike/FrameSteel", "Bike/Wheel.1/Spoke"}));
  EXPECT_EQ(ExpandRequestCount(), 2);
}

// Each fault makes exactly its step of the host's path fail, and is gone at scope exit.
struct PathFault {
  const char* Name;
  // Child positions for WalkNavigationPath. An empty path ends at the root, which is enough for
  // faults on the window or the roots; node faults need {1} to reach the faulty child.
  std::vector<int> Path;
  // Returns the scope object, so the fault lasts as long as the caller keeps the pointer.
  std::function<std::unique_ptr<ScopedRestore>(ZAVFrmWindow*)> Apply;
  const char* Expected;
};

// Hides the concrete scope type behind ScopedRestore, so that faults of different classes fit one
// table. T has to derive from ScopedRestore, and its destructor runs through that base.
template <class T, class... A>
std::unique_ptr<ScopedRestore> Make(A&&... iArgs) {
  return std::make_unique<T>(std::forward<A>(iArgs)...);
}

// Bike's first child, the node that the path {1} leads to. The node faults in the table are put on
// it.
ZAVGRNode* Frame(ZAVFrmWindow* iWindow) {
  return FindNode(iWindow, "Bike/FrameSteel");
}

// The rows follow the walk from the layout down to the node. The table is built before any desktop
// exists, so each row holds a function that makes its fault later, when a window is at hand.
const PathFault kPathFaults[] = {
    {"no layout", {}, [](ZAVFrmWindow*) { return Make<ScopedNoLayout>(); }, "no layout"},
    {"no window",
     {},
     [](ZAVFrmWindow*) { return Make<ScopedCurrentWindow>(nullptr); },
     "no window"},
    {"plain window",
     {},
     [](ZAVFrmWindow*) { return Make<ScopedCurrentWindow>(OpenPlainWindow()); },
     "not a navigation window"},
    {"no box",
     {},
     [](ZAVFrmWindow* w) { return Make<ScopedWindowFault>(w, kNoNavigBox); },
     "no box"},
    {"no controller",
     {},
     [](ZAVFrmWindow* w) { return Make<ScopedWindowFault>(w, kNoController); },
     "no controller"},
    {"no roots list",
     {},
     [](ZAVFrmWindow* w) { return Make<ScopedWindowFault>(w, kNoRootsList); },
     "no roots list"},
    {"empty roots list",
     {},
     [](ZAVFrmWindow* w) { return Make<ScopedRootsList>(w, std::vector<ZAVBaseUnknown_var>{}); },
     "no root"},
    {"root without graph-node handle",
     {},
     [](ZAVFrmWindow* w) {
       // The list has one element, so the walk gets past the "no root" check and fails at the
       // query for the handle.
       return Make<ScopedRootsList>(w, std::vector<ZAVBaseUnknown_var>{MakePlainObject()});
     },
     "no graph-node handle"},
    {"root with null implementation",
     {},
     [](ZAVFrmWindow* w) {
       // This element does offer the graph-node handle, but its GetImpl answers null, one step
       // further than the row above.
       return Make<ScopedRootsList>(w,
                                    std::vector<ZAVBaseUnknown_var>{MakeElementWithImpl(nullptr)});
     },
     "no implementation"},
    {"root whose implementation is no node",
     {},
     [](ZAVFrmWindow* w) {
       ZAVBaseUnknown_var plain = MakePlainObject();
       return Make<ScopedRootsList>(
           w, std::vector<ZAVBaseUnknown_var>{MakeElementWithImpl(plain.Get())});
     },
     "implementation not a ZAVGRNode"},
    {"null child entry",
     {1},
     [](ZAVFrmWindow* w) { return Make<ScopedNodeFault>(Frame(w), kNullChildEntry); },
     "no child entry"},
    {"null node object",
     {1},
     [](ZAVFrmWindow* w) { return Make<ScopedNodeFault>(Frame(w), kNullNodeObject); },
     "no node object"},
    {"node object without ZAVIGraphNode",
     {1},
     [](ZAVFrmWindow* w) { return Make<ScopedNodeFault>(Frame(w), kNoIGraphNode); },
     "no graph-node handle"},
    {"node object with null implementation",
     {1},
     [](ZAVFrmWindow* w) { return Make<ScopedNodeFault>(Frame(w), kImplNull); },
     "no implementation"},
    {"node object whose implementation is no node",
     {1},
     [](ZAVFrmWindow* w) { return Make<ScopedNodeFault>(Frame(w), kImplNotGRNode); },
     "implementation not a ZAVGRNode"},
    {"node without graph node",
     {1},
     [](ZAVFrmWindow* w) { return Make<ScopedNodeFault>(Frame(w), kNoGraphNode); },
     "no graph node"},
    {"node without navigation element",
     {1},
     [](ZAVFrmWindow* w) { return Make<ScopedNodeFault>(Frame(w), kNoNavigElement); },
     "no navigation element"},
};

TEST_F(FrameTest, EachPathFaultFailsItsStepAndUndoesItself) {
  for (const PathFault& fault : kPathFaults) {
    SCOPED_TRACE(fault.Name);
    {
      // Held in an inner block so that the fault ends before the checks that follow.
      auto scoped = fault.Apply(_Window);
      EXPECT_EQ(WalkNavigationPath(fault.Path), fault.Expected);
    }
    EXPECT_EQ(CurrentWindow(), _Window);
    // The same path works once the fault is gone. This shows both that the scope restored the walk
    // and that the failure came from the fault, not from the path.
    EXPECT_EQ(WalkNavigationPath(fault.Path), "ok");
  }
}

TEST_F(FrameTest, AssociatedElementDecidesTheNode) {
  ZAVBaseUnknown_var bike = NodeObject(FindNode(_Window, "Bike"));
  ZAVGRNode* trailer = FindNode(_Window, "Trailer");
  {
    // Maps the bike's object to a list of two. The walk takes the first element, the trailer; the
    // plain object behind it would fail the walk if it were used.
    ScopedAssociation association(_Window, bike, {NodeObject(trailer), MakePlainObject()});
    std::unique_ptr<ZAVListValZAVBaseUnknown_var> list(
        _Window->GetNavigBox()->GetController()->GetAssociatedElements(bike));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Size(), 2);
    EXPECT_EQ(ZAVIGraphNode_var((*list)[1])->GetImpl(1), trailer);
    EXPECT_EQ(WalkNavigationPath(), "ok");  // expands the trailer, not the bike
    EXPECT_TRUE(trailer->IsExpanded());
  }
  // With the scope gone the controller is back to a null list.
  EXPECT_EQ(_Window->GetNavigBox()->GetController()->GetAssociatedElements(bike), nullptr);
}

TEST_F(FrameTest, GraphParentsAndLinesAreOverriddenForAScope) {
  ZAVGRNode* bike = FindNode(_Window, "Bike");
  {
    // Each inner list holds the lines of one extra ancestor, nearest first: Fleet becomes the
    // parent of Bike, and Depot, with two lines, the parent of Fleet. The chain ends after Depot.
    ScopedGraphParents parents(bike, {{"Fleet"}, {"Depot", "North"}});
    // No lines at all gives a graph node whose line count is 0, which differs from having no graph
    // node.
    ScopedLines lines(bike, {});
    const ZAVGraphNode* graph = bike->GetGraphNode();
    EXPECT_EQ(graph->nLine(), 0);
    const ZAVGraphNode* fleet = graph->firstParent();
    ASSERT_NE(fleet, nullptr);
    EXPECT_STREQ(fleet->line(0).CastToCharPtr(), "Fleet");
    const ZAVGraphNode* depot = fleet->firstParent();
    ASSERT_NE(depot, nullptr);
    EXPECT_EQ(depot->nLine(), 2);
    EXPECT_EQ(depot->firstParent(), nullptr);
  }
  EXPECT_EQ(bike->GetGraphNode()->firstParent(), nullptr);
  EXPECT_EQ(bike->GetGraphNode()->nLine(), 1);
}

TEST_F(FrameTest, EditorFaults) {
  ZAVUNIEditor* editor = EditorOf(_Window);
  {
    ZAVFrmEditor* plain = MakePlainEditor();
    // The current editor need not be a ZAVUNIEditor, so a cast has to be preceded by the class
    // check.
    ScopedCurrentEditor current(plain);
    EXPECT_EQ(ZAVFrmEditor::GetCurrentEditor(), plain);
    EXPECT_FALSE(plain->IsAKindOf("ZAVUNIEditor"));
  }
  {
    ScopedCurrentEditor none(nullptr);
    EXPECT_EQ(ZAVFrmEditor::GetCurrentEditor(), nullptr);
  }
  EXPECT_EQ(ZAVFrmEditor::GetCurrentEditor(), editor);
  {
    // Status and list are set apart from each other: the call answers E_FAIL and still fills the
    // list with two elements, the first of them null.
    ScopedRootsAnswer answer(editor, E_FAIL);
    ScopedEditorRoots roots(editor, {ZAVBaseUnknown_var(), MakeRootWithoutInterface()});
    ZAVListValZAVBaseUnknown_var list;
    EXPECT_EQ(editor->GetRootsByIID(list, CLSID_ZAVBaseUnknown), E_FAIL);
    ASSERT_EQ(list.Size(), 2);
    EXPECT_TRUE(!list[1]);
    // Starts as a non-null value, its own address, so that the check below proves that the failing
    // query wrote null.
    void* out = &out;
    EXPECT_LT(list[2]->QueryInterface(CLSID_ZAVBaseUnknown, &out), 0);
    EXPECT_EQ(out, nullptr);
  }
  ZAVListValZAVBaseUnknown_var list;
  EXPECT_EQ(editor->GetRootsByIID(list, CLSID_ZAVBaseUnknown), S_OK);
  EXPECT_EQ(list.Size(), 2);
  // Element 1 of the list is element 0 of the vector, and both are the same object.
  EXPECT_EQ(list[1].Get(), EditorRoots(editor)[0].Get());
}

TEST_F(FrameTest, CreateDefaultWindowOpensAnEmptyCurrentWindow) {
  ZAVFrmWindow* window = nullptr;
  // The new window takes over as current, with an editor of its own. _Window stays open and can
  // still be compared with it.
  EXPECT_EQ(ZAVUNICmdServices::CreateDefaultWindow(window, nullptr), S_OK);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window, _Window);
  EXPECT_EQ(CurrentWindow(), window);
  EXPECT_TRUE(window->IsAKindOf(ZAVFrmNavigGraphicWindow::ClassName()));
  EXPECT_EQ(ZAVFrmEditor::GetCurrentEditor(), window->GetEditor());
  EXPECT_NE(window->GetEditor(), _Window->GetEditor());
  EXPECT_EQ(FormatWindow(window), "");
  // An empty window does have a roots list, so the walk gets as far as looking for the first root.
  EXPECT_EQ(WalkNavigationPath(), "no root");

  {
    // This fault shows in the window pointer, which stays null, so a caller has to check the
    // pointer.
    ScopedDefaultWindowFault fault(DefaultWindowFault::NullWindow);
    ZAVFrmWindow* none = nullptr;
    ZAVUNICmdServices::CreateDefaultWindow(none, nullptr);
    EXPECT_EQ(none, nullptr);
  }
  {
    ScopedDefaultWindowFault fault(DefaultWindowFault::WindowWithoutEditor);
    ZAVFrmWindow* bare = nullptr;
    ZAVUNICmdServices::CreateDefaultWindow(bare, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetEditor(), nullptr);
  }
  // Calls made under a fault count as well: one plain call and two faulty ones.
  EXPECT_EQ(CreateDefaultWindowCalls(), 3);
}

TEST(DesktopTeardownTest, LeavesNoObjectAlive) {
  // Read before the desktop is made, so the objects that the desktop itself creates have to be
  // gone at the end too.
  long before = LiveObjectCount();
  {
    Desktop desktop;
    ZAVFrmNavigGraphicWindow* window = OpenScene(kBike);
    // Cached handles, a tear-off and an extra graph-node chain, all made before the end.
    EXPECT_EQ(WalkNavigationPath({1, 1}), "ok");
    // Declared after the desktop and therefore destroyed before it, while the node it restores
    // still exists.
    ScopedGraphParents parents(FindNode(window, "Bike"), {{"Fleet"}});
    EXPECT_GT(LiveObjectCount(), before);
  }
  EXPECT_EQ(LiveObjectCount(), before);
}

}  // namespace
