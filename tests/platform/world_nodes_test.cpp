// SPDX-License-Identifier: Apache-2.0
// Node views: the direct walk that benchmark baselines take must see the tree, the labels, the
// expansion and the logs exactly as the host's path and the scene-query service do.
#include "WorldTestSupport.h"
#include "ZAVStandInNodes.h"

using namespace ZAVStandIn;
using WorldTest::Capture;
using WorldTest::WalkNavigationPath;

namespace {

constexpr const char* kScene =
    "+ Bike\n"
    "  + Frame | Steel\n"
    "    - Tube\n"
    "    + Tube\n"
    "      - Bolt\n"
    "  -\n"
    "  - Wheel.1\n"
    "- Trailer {refuse}\n";

class NodesTest : public ::testing::Test {
 protected:
  // Declared before _Window because OpenScene runs in the next member's initializer and needs the
  // Desktop to exist; it is also destroyed after it.
  Desktop _Desktop;
  ZAVFrmNavigGraphicWindow* _Window = OpenScene(kScene);
};

// The window's tree as the views show it, in pre-order, with the parent of every node checked
// against the node it was reached from.
Scene SceneOfViews(ZAVFrmWindow* iWindow) {
  // Flags stay at their default, as only depth, expansion and lines are copied from a view.
  Scene scene;
  struct Item {
    NodeView Node;
    NodeView Parent;
    int Depth;
  };
  std::vector<Item> stack;
  std::vector<NodeView> roots = TreeRoots(iWindow);
  // Pushed in reverse so that the first root is popped first.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, NodeView(), 0});
  while (!stack.empty()) {
    // A copy, since pop_back would leave a reference dangling.
    const Item item = stack.back();
    stack.pop_back();
    // Roots were pushed with an empty view as parent, so this also checks that a root's Parent()
    // is empty.
    EXPECT_TRUE(item.Node.Parent() == item.Parent);
    SceneNode node;
    node.Depth = item.Depth;
    node.Expanded = item.Node.IsExpanded();
    for (int i = 0; i < item.Node.LineCount(); ++i) node.Lines.emplace_back(item.Node.Line(i));
    scene.Nodes.push_back(node);
    EXPECT_FALSE(item.Node.Child(item.Node.ChildCount()));
    EXPECT_FALSE(item.Node.Child(-1));
    // Bike pushes its children 2, 1, 0; Frame is popped next and its Tubes land on top, so Frame's
    // whole subtree comes out before the node without lines.
    for (int i = item.Node.ChildCount() - 1; i >= 0; --i)
      stack.push_back({item.Node.Child(i), item.Node, item.Depth + 1});
  }
  return scene;
}

TEST_F(NodesTest, ViewsShowTheWindowsTree) {
  Scene expected = SceneOfWindow(_Window);
  // Trailer's {refuse} is part of the window's scene but not of SceneOfViews, so it would make the
  // two differ.
  for (SceneNode& node : expected.Nodes) node.Flags = 0;
  EXPECT_EQ(SceneOfViews(_Window), expected);

  EXPECT_TRUE(NodeView::Of(FindNode(_Window, "Bike/FrameSteel")) == TreeRoots(_Window)[0].Child(0));
  EXPECT_FALSE(NodeView::Of(nullptr));
  EXPECT_TRUE(TreeRoots(OpenPlainWindow()).empty());
}

TEST_F(NodesTest, VisitGoesInPreOrderAndSkipsWhatTheVisitorRefuses) {
  std::vector<std::string> seen;
  // Below collapsed nodes not at all; below Frame only as far as the first Tube.
  VisitSubtree(TreeRoots(_Window)[0], [&](NodeView iNode, int iDepth) {
    std::string label;
    for (int i = 0; i < iNode.LineCount(); ++i) label += iNode.Line(i);
    seen.push_back(std::to_string(iDepth) + ":" + label);
    return iNode.IsExpanded() && !iNode.LabelIs("Tube");
  });
  // The second Tube is expanded, but the visitor returns false for its label, so Bolt is missing.
  // "1:" is the node without lines, and depth counts from the start node as 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:Bike", "1:FrameSteel", "2:Tube", "2:Tube",
                                            "1:", "1:Wheel.1"}));
  int visits = 0;
  VisitSubtree(TreeRoots(_Window)[1], [&](NodeView, int) { return ++visits > 0; });
  EXPECT_EQ(visits, 1);
}

TEST_F(NodesTest, RootsIgnoreWindowFaultsAndReplacedRootLists) {
  // Both guards stay in force through the checks: the roots must come from the tree itself, still
  // two of them, and not from the one plain object in the replaced list.
  ScopedWindowFault faults(_Window, kNoNavigBox | kNoRootsList | kNoWindowEditor);
  ScopedRootsList roots(_Window, {MakePlainObject()});
  ASSERT_EQ(TreeRoots(_Window).size(), 2u);
  EXPECT_TRUE(TreeRoots(_Window)[1].LabelIs("Trailer"));
}

TEST_F(NodesTest, LabelsCompareJoinedLines) {
  const NodeView frame = NodeView::Of(FindNode(_Window, "Bike/FrameSteel"));
  const NodeView unnamed = TreeRoots(_Window)[0].Child(1);
  struct Row {
    NodeView Node;
    const char* Label;
    bool Is;
  };
  // Lines join with nothing between them, so "Frame Steel" fails. The prefix and the longer label
  // show that both ends must match, and a node without lines equals "" only.
  const Row kRows[] = {
      {frame, "FrameSteel", true},   {frame, "Frame", false}, {frame, "FrameSteelX", false},
      {frame, "Frame Steel", false}, {frame, "", false},      {unnamed, "", true},
      {unnamed, "Wheel.1", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.Label);
    EXPECT_EQ(row.Node.LabelIs(row.Label), row.Is);
  }
}

TEST_F(NodesTest, FindChildGoesOnFromAnIndex) {
  const NodeView frame = NodeView::Of(FindNode(_Window, "Bike/FrameSteel"));
  EXPECT_EQ(frame.FindChild("Tube"), 0);
  // The second argument is where the search starts, but the result still counts from the first
  // child: 1 here, not 0. A start at the child count finds nothing, and a negative one acts as 0.
  EXPECT_EQ(frame.FindChild("Tube", 1), 1);
  EXPECT_EQ(frame.FindChild("Tube", 2), -1);
  EXPECT_EQ(frame.FindChild("Tub"), -1);
  EXPECT_EQ(frame.FindChild("Tube", -3), 0);
  EXPECT_EQ(frame.Child(1).FindChild("Bolt"), 0);
}

TEST_F(NodesTest, ExpandCountsAsTheExpandInterfaceDoes) {
  const NodeView wheel = NodeView::Of(FindNode(_Window, "Bike/Wheel.1"));
  wheel.SetExpanded(true);
  EXPECT_TRUE(wheel.IsExpanded());
  EXPECT_EQ(ExpandRequestCount(), 0);
  wheel.Expand();  // expanded already: still a request, as through the interface
  EXPECT_EQ(WalkNavigationPath({3}), "ok");
  // One request from Expand and one from the walk; SetExpanded added none.
  EXPECT_EQ(ExpandRequestCount(), 2);
  ResetExpandRequestCount();
  EXPECT_EQ(ExpandRequestCount(), 0);
  // Collapsing is not counted either, so the final 1 comes from Expand alone.
  wheel.SetExpanded(false);
  wheel.Expand();
  EXPECT_TRUE(FindNode(_Window, "Bike/Wheel.1")->IsExpanded());
  EXPECT_EQ(ExpandRequestCount(), 1);
}

TEST_F(NodesTest, GraphShowsTheParentsAboveARoot) {
  const NodeView bike = TreeRoots(_Window)[0];
  ScopedGraphParents parents(FindNode(_Window, "Bike"), {{"Fleet"}});
  // The fault sits on the very node whose Graph() is read next, and the view must still reach it.
  ScopedNodeFault hidden(FindNode(_Window, "Bike"), kNoGraphNode);
  const ZAVGraphNode* fleet = bike.Graph().firstParent();
  ASSERT_NE(fleet, nullptr);
  EXPECT_STREQ(fleet->line(0).CastToCharPtr(), "Fleet");
  // Addresses are compared, so Graph() has to give the same object on each call, not a copy.
  EXPECT_EQ(bike.Child(0).Graph().firstParent(), &bike.Graph());
}

TEST_F(NodesTest, SceneLogIsWhatStreamLogAnswers) {
  ScopedLines odd(FindNode(_Window, "Bike/FrameSteel/Tube"), {"tab\there", "back\\slash\nnew\x01"});
  const Scene scene = SceneOfWindow(_Window);
  const std::vector<NodeView> roots = TreeRoots(_Window);
  // Trailer's {refuse} stops the service, not the log of its nodes.
  const size_t sceneRoots[] = {0, scene.Nodes.size() - 1};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Appending must leave the text already in the string alone.
    std::string log = "kept";
    AppendSceneLog(roots[size_t(i)], log);
    EXPECT_EQ(log, "kept" + FormatSceneLog(scene, sceneRoots[i]));
  }
  std::string bike;
  AppendSceneLog(roots[0], bike);
  // Capture counts roots from 1, the views from 0: both mean Bike here.
  EXPECT_EQ(bike, Capture(EditorOf(_Window), 1).Text);
}

}  // namespace
