// SPDX-License-Identifier: Apache-2.0
// What a host may change between two replay ends: child lists that show some ends after the
// expansion was asked for, roots removed, moved, replaced and appended, and root wrappers that are
// new objects on every call.
#include <functional>
#include <memory>
#include <optional>

#include "WorldTestSupport.h"
#include "ZAVStandInNodes.h"
#include "ZAVUNICmdServices.h"

using namespace ZAVStandIn;
using namespace WorldTest;

namespace {

// Root positions used below are 1 for Bike, 2 for Frame and 3 for Trailer. The tree offers the
// states that matter for expansion: Bike is already open, Wheel is collapsed with a child, Bell
// has no children, and Tube is open under a collapsed Frame.
constexpr const char* kTree =
    "+ Bike\n"
    "  - Wheel\n"
    "    - Spoke\n"
    "  - Bell\n"
    "- Frame\n"
    "  + Tube\n"
    "    - Bolt\n"
    "- Trailer\n";

// Joins the lines without a separator. A null node or one without a graph node gives an empty
// string, so callers can pass on a failed lookup unchecked.
std::string LabelOf(ZAVGRNode* iNode) {
  std::string label;
  const ZAVGraphNode* graph = iNode ? iNode->GetGraphNode() : nullptr;
  for (int i = 0; graph && i < graph->nLine(); ++i) label += graph->line(i).CastToCharPtr();
  return label;
}

// The node each element of the box's roots list leads to, as the module reaches it.
ZAVGRNode* NodeOfElement(const ZAVBaseUnknown_var& iElement) {
  ZAVIGraphNode_var handle(iElement);
  if (!handle) return nullptr;
  ZAVBaseUnknown* impl = handle->GetImpl(1);
  // Null stands for a break at any step: no handle, no implementation, or one of another class.
  // The pointer returned carries no reference of its own.
  return impl && impl->IsAKindOf("ZAVGRNode") ? static_cast<ZAVGRNode*>(impl) : nullptr;
}

// Copies the box's list, which counts from 1, into a vector that counts from 0. The vector's
// elements hold references, so the roots stay alive after the list is deleted and even after they
// leave the tree.
std::vector<ZAVBaseUnknown_var> BoxRoots(ZAVFrmNavigGraphicWindow* iWindow) {
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> list(iWindow->GetNavigBox()->GetAllRoots());
  std::vector<ZAVBaseUnknown_var> roots;
  for (int i = 1; i <= list->Size(); ++i) roots.push_back((*list)[i]);
  return roots;
}

// An element that leads to no node adds an empty label instead of being skipped, so positions and
// size still match the box.
std::vector<std::string> BoxRootLabels(ZAVFrmNavigGraphicWindow* iWindow) {
  std::vector<std::string> labels;
  for (const ZAVBaseUnknown_var& root : BoxRoots(iWindow))
    labels.push_back(LabelOf(NodeOfElement(root)));
  return labels;
}

// Asks for the node's expansion through its expand interface, as the module does.
void RequestExpansion(ZAVGRNode* iNode) {
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Query(iNode);
  ZAVVar<ZAVINavigElement> element = ZAVVar<ZAVINavigElement>::Query(object.Get());
  // A fatal assertion leaves just this helper; the calling test goes on and is marked as failed.
  ASSERT_TRUE(!!element);
  element->Expand();
}

// A replay callback that runs a probe inside EndOperation, then lets go of itself.
class ProbeCallback : public ZAVUNIModelQueryCB {
 public:
  ProbeCallback(ZAVFrmEditor* iEditor, std::function<void()> iProbe)
      : ZAVUNIModelQueryCB(iEditor), _Probe(std::move(iProbe)) {}
  using ZAVUNIModelQueryCB::EndOperation;
  // The status and the list are ignored, so the probe runs however the replay ended.
  HRESULT EndOperation(HRESULT, ZAVListValZAVBaseUnknown_var, ZAVIAdpErrorMonitor*) override {
    _Probe();
    // Gives up the object's own reference, which may destroy it. The probe has to run before this,
    // and no member may be used after it.
    Release();
    return S_OK;
  }

 private:
  std::function<void()> _Probe;
};

class HostChangesTest : public ::testing::Test {
 protected:
  // The completion mode is a parameter so that a derived fixture can run the same setup with
  // deferred completions.
  explicit HostChangesTest(CompletionMode iMode = CompletionMode::Synchronous) : _Desktop(iMode) {
    // The target is opened before the scene because opening a window makes it current. With this
    // order the tests start with the scene window as the current one, which WalkNavigationPath
    // relies on.
    ZAVUNICmdServices::CreateDefaultWindow(_Target, nullptr);
    _Window = OpenScene(kTree);
  }
  // A replay into the target window whose EndOperation runs iProbe.
  void ReplayWithProbe(std::function<void()> iProbe,
                       const std::string& iLog = "ZAVSCENELOG 1 1\n0\tX\n") {
    // The callback is created here and not kept, since it releases itself in EndOperation. With
    // deferred or held completions iProbe runs later, so whatever it refers to has to live until
    // then.
    Replay(iLog, new ProbeCallback(_Target->GetEditor(), std::move(iProbe)));
  }

  // First of the members, so that it is made before the windows are opened in the constructor.
  Desktop _Desktop;
  ZAVFrmWindow* _Target = nullptr;
  ZAVFrmNavigGraphicWindow* _Window = nullptr;
};

// ---- Lazy children ----

enum class EndsBy { SynchronousReplays, DeferredPump, ReleasedHeld, HandTicks };

struct LazyRow {
  const char* Name;
  // How many replay ends have to pass after the request before the children show. With 0 they show
  // at once.
  int Ends;
  // How those ends come about: replays that finish inside the call, ones finished by Pump, ones
  // held and released one at a time, or ticks without a replay.
  EndsBy By;
};
// A row prints as its name, in the test's name and its failures.
void PrintTo(const LazyRow& iRow, std::ostream* oOut) {
  *oOut << iRow.Name;
}

// Holds no desktop, because the completion mode depends on the row and is not known before the
// test body runs.
class LazyChildrenTest : public ::testing::TestWithParam<LazyRow> {};

TEST_P(LazyChildrenTest, ChildrenShowAtTheEndThatCompletesTheCount) {
  const LazyRow& row = GetParam();
  Desktop desktop(row.By == EndsBy::SynchronousReplays ? CompletionMode::Synchronous
                                                       : CompletionMode::Deferred);
  ZAVFrmWindow* target = nullptr;
  ZAVUNICmdServices::CreateDefaultWindow(target, nullptr);
  ZAVFrmNavigGraphicWindow* window = OpenScene(kTree);
  const std::string before = FormatWindow(window);
  ZAVGRNode* wheel = FindNode(window, "Bike/Wheel");
  ScopedLazyChildren lazy(row.Ends);
  // Optional because one kind of row needs the hold, yet it has to last until the end of the test
  // and not just to the end of an if block.
  std::optional<ScopedHoldCompletions> hold;
  if (row.By == EndsBy::ReleasedHeld) hold.emplace();

  RequestExpansion(wheel);
  EXPECT_TRUE(wheel->IsExpanded());
  EXPECT_EQ(ExpandRequestCount(), 1);
  // The node counts as expanded at once, but its child list stays empty until the ends have
  // passed. A caller that checks the expanded state alone would take the node to be childless.
  EXPECT_EQ(wheel->GetChildCount(), row.Ends == 0 ? 1 : 0);
  EXPECT_EQ(LazyNodesPending(), row.Ends == 0 ? 0 : 1);
  if (row.Ends > 0) {
    EXPECT_EQ(wheel->GetChild(1), nullptr);
  }
  // The read-outs and the direct views show the whole tree all along.
  EXPECT_EQ(NodeView::Of(wheel).ChildCount(), 1);
  std::string expanded = before;
  // find gives the position of the minus sign, and replacing that one character turns "- Wheel"
  // into "+ Wheel". The rest of the expected tree stays as it was.
  expanded.replace(expanded.find("- Wheel"), 1, "+");
  EXPECT_EQ(FormatWindow(window), expanded);

  // What each end's EndOperation sees: the children show to the end that completes the count.
  std::vector<int> seen;
  for (int end = 1; end <= row.Ends; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    if (row.By == EndsBy::HandTicks) {
      // The tick answers how many nodes began to show their children: 1 at the last end, 0 before
      // it.
      EXPECT_EQ(LazyChildrenTick(), end == row.Ends ? 1 : 0);
      seen.push_back(wheel->GetChildCount());
      continue;
    }
    // The probe reads the child count from inside EndOperation. The end is thus counted before the
    // callback runs, and the completing end already sees the children.
    Replay("ZAVSCENELOG 1 1\n0\tX\n",
           new ProbeCallback(target->GetEditor(), [&] { seen.push_back(wheel->GetChildCount()); }));
    if (row.By == EndsBy::DeferredPump) {
      // In deferred mode the replay has merely queued its completion, so each round has to run it
      // before the next begins.
      EXPECT_EQ(Pump(), 1);
    } else if (row.By == EndsBy::ReleasedHeld) {
      EXPECT_TRUE(ReleaseNextCompletion());
    }
  }
  // Three ends give {0, 0, 1}. With no ends the vector is empty, and back() must not be called on
  // it, hence the condition below.
  std::vector<int> expected(size_t(row.Ends), 0);
  if (row.Ends > 0) expected.back() = 1;
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(LazyNodesPending(), 0);
  ASSERT_EQ(wheel->GetChildCount(), 1);
  ZAVVar<ZAVGRChildEntry> entry = ZAVVar<ZAVGRChildEntry>::Adopt(wheel->GetChild(1));
  ASSERT_TRUE(!!entry);
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
  EXPECT_EQ(LabelOf(NodeOfElement(object)), "Spoke");
}

// The row names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Ways, LazyChildrenTest,
    ::testing::Values(LazyRow{"NoEndsSynchronous", 0, EndsBy::SynchronousReplays},
                      LazyRow{"OneEndSynchronous", 1, EndsBy::SynchronousReplays},
                      LazyRow{"ThreeEndsSynchronous", 3, EndsBy::SynchronousReplays},
                      LazyRow{"OneEndDeferred", 1, EndsBy::DeferredPump},
                      LazyRow{"TwoEndsDeferred", 2, EndsBy::DeferredPump},
                      LazyRow{"TwoEndsReleasedHeld", 2, EndsBy::ReleasedHeld},
                      LazyRow{"TwoEndsByHand", 2, EndsBy::HandTicks}),
    [](const ::testing::TestParamInfo<LazyRow>& iInfo) { return std::string(iInfo.param.Name); });

TEST_F(HostChangesTest, OnlyACollapsedNodeWithChildrenHoldsThemBack) {
  ScopedLazyChildren lazy(2);
  ZAVGRNode* bike = FindNode(_Window, "Bike");       // expanded already
  ZAVGRNode* bell = FindNode(_Window, "Bike/Bell");  // no children
  RequestExpansion(bike);
  RequestExpansion(bell);
  // Both requests are counted, yet neither node is held: Bike was open and keeps showing its two
  // children, and Bell has none to hold back.
  EXPECT_EQ(bike->GetChildCount(), 2);
  EXPECT_TRUE(bell->IsExpanded());
  EXPECT_EQ(LazyNodesPending(), 0);
  EXPECT_EQ(ExpandRequestCount(), 2);

  // Collapsed by the user and asked for again: held for the whole count anew.
  ZAVGRNode* wheel = FindNode(_Window, "Bike/Wheel");
  RequestExpansion(wheel);
  // One of the two ends is used up here. The collapse that follows discards this progress: if it
  // were kept, the first tick after the new request would already answer 1.
  EXPECT_EQ(LazyChildrenTick(), 0);
  SetExpanded(wheel, false);
  // The three requests are those for Bike, Bell and Wheel. The collapse in between adds none.
  EXPECT_EQ(ExpandRequestCount(), 3);
  RequestExpansion(wheel);
  EXPECT_EQ(LazyChildrenTick(), 0);
  EXPECT_EQ(wheel->GetChildCount(), 0);
  EXPECT_EQ(LazyChildrenTick(), 1);
  EXPECT_EQ(wheel->GetChildCount(), 1);

  EXPECT_THROW(ScopedLazyChildren(-1), std::invalid_argument);
}

TEST_F(HostChangesTest, ScopeExitShowsEveryHeldList) {
  ZAVGRNode* wheel = FindNode(_Window, "Bike/Wheel");
  ZAVGRNode* frame = FindNode(_Window, "Frame");
  {
    // Five ends are asked for and none comes, so it is the end of the scope that shows the
    // children.
    ScopedLazyChildren lazy(5);
    // A node opened through its view is held like one opened through the expand interface, which
    // makes two pending nodes.
    NodeView::Of(wheel).Expand();
    RequestExpansion(frame);
    EXPECT_EQ(LazyNodesPending(), 2);
    EXPECT_EQ(frame->GetChildCount(), 0);
  }
  EXPECT_EQ(LazyNodesPending(), 0);
  EXPECT_EQ(wheel->GetChildCount(), 1);
  EXPECT_EQ(frame->GetChildCount(), 1);
  // Off again: a collapsed node lists its children at once.
  ZAVGRNode* tube = FindNode(_Window, "Frame/Tube");
  // Tube starts out open, and a request on an open node would prove nothing here, so it is
  // collapsed first.
  SetExpanded(tube, false);
  RequestExpansion(tube);
  EXPECT_EQ(tube->GetChildCount(), 1);
}

class DeferredHostChangesTest : public HostChangesTest {
 protected:
  DeferredHostChangesTest() : HostChangesTest(CompletionMode::Deferred) {}
};

TEST_F(DeferredHostChangesTest, RootsAReplayAddsHoldTheirChildrenOnceExpanded) {
  ScopedLazyChildren lazy(2);
  // Keeps the three completions back, so that the request can be placed between the first end and
  // the second.
  ScopedHoldCompletions hold;
  const std::string log = Capture(EditorOf(_Window), 2).Text;  // Frame/Tube/Bolt
  // The same log is replayed three times. The first end supplies the root to expand, the other two
  // are the ends that its children wait for.
  for (int i = 0; i < 3; ++i) ReplayWithProbe([] {}, log);
  ASSERT_TRUE(ReleaseNextCompletion());
  // The replayed root arrives collapsed throughout, although Tube was open in the window it was
  // captured from.
  EXPECT_EQ(FormatWindow(_Target), "- Frame\n  - Tube\n    - Bolt\n");
  ZAVGRNode* frame = FindNode(_Target, "Frame");
  RequestExpansion(frame);
  EXPECT_EQ(frame->GetChildCount(), 0);
  ASSERT_TRUE(ReleaseNextCompletion());
  // The request came after the first end, so the count of two starts with this one and is complete
  // at the next.
  EXPECT_EQ(frame->GetChildCount(), 0);
  ASSERT_TRUE(ReleaseNextCompletion());
  EXPECT_EQ(frame->GetChildCount(), 1);
  // Each replay appended a root of its own, even though the labels are the same.
  EXPECT_EQ(SceneOfWindow(_Target).RootCount(), 3);
}

// ---- Roots changed ----

struct RootChange {
  const char* Name;
  std::function<void(ZAVFrmWindow*)> Apply;
  const char* Tree;  // FormatWindow afterwards
};

// Positions count from 1, and the second argument of MoveRoot is the place the root ends up in:
// moving 1 to 3 gives Frame, Trailer, Bike. Replaced and appended roots come out collapsed, even
// where the text given marks them with "+".
const RootChange kRootChanges[] = {
    {"remove the middle one", [](ZAVFrmWindow* iWindow) { RemoveRoot(iWindow, 2); },
     "+ Bike\n  - Wheel\n    - Spoke\n  - Bell\n- Trailer\n"},
    {"remove the last one", [](ZAVFrmWindow* iWindow) { RemoveRoot(iWindow, 3); },
     "+ Bike\n  - Wheel\n    - Spoke\n  - Bell\n- Frame\n  + Tube\n    - Bolt\n"},
    {"move the last to the front", [](ZAVFrmWindow* iWindow) { MoveRoot(iWindow, 3, 1); },
     "- Trailer\n+ Bike\n  - Wheel\n    - Spoke\n  - Bell\n- Frame\n  + Tube\n    - Bolt\n"},
    {"move the first to the end", [](ZAVFrmWindow* iWindow) { MoveRoot(iWindow, 1, 3); },
     "- Frame\n  + Tube\n    - Bolt\n- Trailer\n+ Bike\n  - Wheel\n    - Spoke\n  - Bell\n"},
    {"move onto itself", [](ZAVFrmWindow* iWindow) { MoveRoot(iWindow, 2, 2); }, kTree},
    {"replace by a collapsed copy", [](ZAVFrmWindow* iWindow) { ReplaceRoot(iWindow, 2); },
     "+ Bike\n  - Wheel\n    - Spoke\n  - Bell\n- Frame\n  - Tube\n    - Bolt\n- Trailer\n"},
    {"append collapsed roots",
     [](ZAVFrmWindow* iWindow) { AppendRoots(iWindow, "+ Frame\n  + Rack\n- Lamp | Front\n"); },
     "+ Bike\n  - Wheel\n    - Spoke\n  - Bell\n- Frame\n  + Tube\n    - Bolt\n- Trailer\n"
     "- Frame\n  - Rack\n- Lamp | Front\n"},
    {"append nothing", [](ZAVFrmWindow* iWindow) { AppendRoots(iWindow, ""); }, kTree},
};

TEST_F(HostChangesTest, RootChangesKeepEditorAndBoxInStep) {
  for (const RootChange& change : kRootChanges) {
    SCOPED_TRACE(change.Name);
    // A window of its own for each row, so that the changes do not add up.
    ZAVFrmNavigGraphicWindow* window = OpenScene(kTree);
    change.Apply(window);
    EXPECT_EQ(FormatWindow(window), change.Tree);
    // The box lists the editor's roots in their new order, and each root's log is its own.
    std::vector<std::string> labels;
    for (const SceneNode& node : JORSupport::ParseOrFail(change.Tree).Nodes)
      if (node.Depth == 0) labels.push_back(node.Label());
    EXPECT_EQ(BoxRootLabels(window), labels);
    const std::vector<std::string> logs = JORSupport::LogsOf(change.Tree);
    ASSERT_EQ(EditorRoots(EditorOf(window)).size(), logs.size());
    // The call record keeps growing over the rows, so the part that belongs to this row is cut out
    // from here on.
    const size_t callsBefore = StreamLogCalls().size();
    std::vector<int> indices;
    for (size_t i = 0; i < logs.size(); ++i) {
      indices.push_back(int(i) + 1);
      // Root i of the vector is product i + 1 for the editor. The text has to match the log at the
      // new position, so a stale mapping from before the change would show up.
      EXPECT_EQ(Capture(EditorOf(window), int(i) + 1).Text, logs[i]) << "root " << i + 1;
    }
    EXPECT_EQ(
        std::vector<int>(StreamLogCalls().begin() + long(callsBefore), StreamLogCalls().end()),
        indices);
    // The read-outs follow.
    const std::vector<ZAVBaseUnknown_var> box = BoxRoots(window);
    // The box's elements and the direct view of the tree are reached by different ways and have to
    // lead to the same nodes in the same order.
    const std::vector<NodeView> roots = TreeRoots(window);
    ASSERT_EQ(box.size(), roots.size());
    for (size_t i = 0; i < box.size(); ++i)
      EXPECT_TRUE(NodeView::Of(NodeOfElement(box[i])) == roots[i]) << "root " << i + 1;
    EXPECT_TRUE(NodeView::Of(FindNode(window, labels.front())) == roots.front());
    const std::vector<std::string> paths = ExpandedPaths(window);
    // A scene opened from the expected text serves as the reference, so the changed window has to
    // list the same expanded paths as a new one.
    EXPECT_EQ(paths, ExpandedPaths(OpenScene(change.Tree)));
  }
}

TEST_F(HostChangesTest, RootChangesRefuseWhatIsNotThere) {
  ZAVFrmWindow* plain = OpenPlainWindow();
  // A window without a scene is reported as a wrong argument, and a position outside the scene as
  // out of range.
  EXPECT_THROW(RemoveRoot(plain, 1), std::invalid_argument);
  EXPECT_THROW(AppendRoots(plain, "- A\n"), std::invalid_argument);
  // With three roots the valid positions are 1 to 3, so 0 and 4 are the nearest ones outside.
  for (int index : {0, 4, -1}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(RemoveRoot(_Window, index), std::out_of_range);
    EXPECT_THROW(ReplaceRoot(_Window, index), std::out_of_range);
    EXPECT_THROW(MoveRoot(_Window, index, 1), std::out_of_range);
    EXPECT_THROW(MoveRoot(_Window, 1, index), std::out_of_range);
  }
  // An indented first line has no root above it and is refused. The tree is compared afterwards to
  // show that none of the refused calls changed it.
  EXPECT_THROW(AppendRoots(_Window, "  - Orphan\n"), std::invalid_argument);
  EXPECT_EQ(FormatWindow(_Window), kTree);
}

TEST_F(HostChangesTest, ReplacedRootIsNewNodesOfTheSameLabels) {
  // Holding the old node keeps its address from being reused, so the pointer comparison below
  // really tells the two nodes apart.
  ZAVVar<ZAVGRNode> old(FindNode(_Window, "Frame"));
  // The held element still leads to the old node after the replacement, while the box lists a new
  // element in its place.
  ZAVBaseUnknown_var oldElement = BoxRoots(_Window)[1];
  const ZAVBaseUnknown_var bikeElement = BoxRoots(_Window)[0];
  ReplaceRoot(_Window, 2);
  ZAVGRNode* fresh = FindNode(_Window, "Frame");
  EXPECT_NE(NodeOfElement(BoxRoots(_Window)[1]), NodeOfElement(oldElement));
  EXPECT_EQ(NodeOfElement(BoxRoots(_Window)[1]), fresh);
  EXPECT_NE(fresh, old.Get());
  EXPECT_EQ(LabelOf(fresh), "Frame");
  EXPECT_FALSE(fresh->IsExpanded());
  // Tube was open in the original. The copy takes over the labels, not the expanded state.
  EXPECT_FALSE(FindNode(_Window, "Frame/Tube")->IsExpanded());
  // Roots that stay keep their objects.
  EXPECT_EQ(BoxRoots(_Window)[0].Get(), bikeElement.Get());
}

// A root that someone holds outlives its removal as a safe, childless object; knobs on its nodes
// end without touching them.
TEST_F(HostChangesTest, HeldRootOutlivesItsRemoval) {
  struct Way {
    const char* Name;
    std::function<void(ZAVFrmWindow*)> Drop;
  } ways[] = {{"removed", [](ZAVFrmWindow* iWindow) { RemoveRoot(iWindow, 2); }},
              {"replaced", [](ZAVFrmWindow* iWindow) { ReplaceRoot(iWindow, 2); }}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    ZAVFrmNavigGraphicWindow* window = OpenScene(kTree);
    // References to the root and to one node below it are held, so that both can be examined after
    // the tree has let go of them.
    ZAVBaseUnknown_var element = BoxRoots(window)[1];
    ZAVVar<ZAVGRNode> frame(NodeOfElement(element));
    ZAVVar<ZAVGRNode> tube(FindNode(window, "Frame/Tube"));
    ScopedLazyChildren lazy(3);
    {
      // The three knobs sit on the root, on a node deep inside it and on the editor's second
      // product. They end at the close of this block, after the drop, when their targets have left
      // the scene.
      auto fault = std::make_unique<ScopedNodeFault>(frame.Get(), kImplNull);
      auto lines = std::make_unique<ScopedLines>(FindNode(window, "Frame/Tube/Bolt"),
                                                 std::vector<std::string>{"Nut"});
      auto answer =
          std::make_unique<ScopedStreamLogAnswer>(EditorOf(window), 2, StreamLogAnswer::Of(E_FAIL));
      SetExpanded(frame.Get(), false);
      RequestExpansion(frame.Get());
      EXPECT_EQ(LazyNodesPending(), 1);
      way.Drop(window);
      // The scope asked for three ends and none has passed, so it is the drop that takes the node
      // off the pending list.
      EXPECT_EQ(LazyNodesPending(), 0);
      // The scopes end after their nodes and product did.
    }
    // The held root no longer lists Tube, although its label can still be read.
    EXPECT_EQ(frame->GetChildCount(), 0);
    EXPECT_EQ(frame->GetChild(1), nullptr);
    EXPECT_EQ(LabelOf(frame.Get()), "Frame");
    EXPECT_EQ(frame->GetGraphNode()->firstParent(), nullptr);
    // The link upwards is cut as well: Tube has no parent now, although both nodes are still held.
    EXPECT_EQ(tube->GetGraphNode()->firstParent(), nullptr);
    EXPECT_EQ(tube->GetChildCount(), 0);
    // A request on a detached node has to return without harm; there is no result to compare.
    RequestExpansion(tube.Get());
    EXPECT_EQ(NodeOfElement(element), frame.Get());  // the live node's fault was undone
    EXPECT_EQ(BoxRootLabels(window).size(), std::string(way.Name) == "removed" ? 2u : 3u);
  }
}

// ---- Fresh root wrappers ----

TEST_F(HostChangesTest, FreshWrappersAreNewObjectsLeadingToTheRoots) {
  const std::vector<ZAVBaseUnknown_var> stable = BoxRoots(_Window);
  ZAVNavigController* controller = _Window->GetNavigBox()->GetController();
  // The association is keyed by the object that stands for Bike. The wrappers below are different
  // objects for the same node, so looking them up finds nothing, while the stable object finds it
  // again at the end.
  ScopedAssociation association(_Window, stable[0], {stable[2]});
  {
    ScopedFreshRootWrappers fresh(_Window);
    // Both sets are kept while they are compared, so that no address is reused and different
    // pointers really mean different objects.
    const std::vector<ZAVBaseUnknown_var> first = BoxRoots(_Window);
    const std::vector<ZAVBaseUnknown_var> second = BoxRoots(_Window);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (size_t i = 0; i < first.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NE(first[i].Get(), second[i].Get());
      EXPECT_NE(first[i].Get(), stable[i].Get());
      EXPECT_EQ(NodeOfElement(first[i]), NodeOfElement(stable[i]));
      EXPECT_EQ(NodeOfElement(second[i]), NodeOfElement(stable[i]));
      EXPECT_EQ(controller->GetAssociatedElements(first[i]), nullptr);
    }
    EXPECT_EQ(WalkNavigationPath({2}), "ok");  // Bike/Bell through a wrapper
    {
      // A fault on the node shows through a new wrapper too, so Frame's element leads to no node
      // for this scope.
      ScopedNodeFault fault(FindNode(_Window, "Frame"), kImplNull);
      EXPECT_EQ(NodeOfElement(BoxRoots(_Window)[1]), nullptr);
    }
    // The wrappers follow root changes.
    RemoveRoot(_Window, 1);
    EXPECT_EQ(BoxRootLabels(_Window), (std::vector<std::string>{"Frame", "Trailer"}));
  }
  const std::vector<ZAVBaseUnknown_var> after = BoxRoots(_Window);
  // Bike was removed inside the scope, so the first root is now the old second one, and it is the
  // same object as before the wrappers.
  EXPECT_EQ(after[0].Get(), stable[1].Get());
  // The lookup still answers for the removed root's object, which the stable vector keeps alive.
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> associated(
      controller->GetAssociatedElements(stable[0]));
  EXPECT_NE(associated, nullptr);
}

}  // namespace
