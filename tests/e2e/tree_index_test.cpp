// SPDX-License-Identifier: Apache-2.0
// The label map of TreeIds against labels built offline to share one bucket: they do for the
// key they were built with, and not for the process's key, so that indexing stays linear; and
// the index of a window's tree on shapes of one label, whose nodes only their places tell apart.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SeededHash.h"
#include "TreeIndex.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInWorld.h"

namespace {

using CollabHost::HashKey;
using CollabHost::SipHash13;
using CollabHost::TreeIds;

TEST(SeededHashTest, SipHash13GivesTheReferenceValues) {
  // A key of zeros, and the key 0x...2329, 0x...9052.
  const HashKey zero;
  const HashKey other{0xAED66CE184BE2329ull, 0xEBE9BBF1F1499052ull};
  struct Case {
    HashKey Key;
    std::string Bytes;
    uint64_t Hash;
  } cases[] = {
      {zero, "a", 0x407448D2B89B1813ull},
      {zero, "abcdefg", 0x6DB12AAE9070F506ull},
      {zero, "abcdefgh", 0x3F7B849C0B8E35EAull},
      {zero, "abcdefghijklmnopq", 0x61C47E6DA27EACCCull},
      {other, "abc", 0xBF3A636EDF177675ull},
      {other, "abcdefgh", 0xFD3011FF3947E7F4ull},
      {other, "Frame | Steel and more bytes", 0x601132C28B07B382ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(SipHash13(c.Key, c.Bytes.data(), c.Bytes.size()), c.Hash);
  }
}

TEST(TreeIdsTest, LabelsBuiltToCollideForAKnownKeyDoNotForTheProcesssKey) {
  constexpr int kLabels = 1500;
  // The buckets a map of that many labels has; the same for any key.
  TreeIds sized;
  for (int i = 0; i < kLabels; ++i) sized.Label("n" + std::to_string(i));
  const size_t buckets = sized.BucketCountForTests();
  // Labels whose hash under the zero key falls in bucket 0, as one who knew the key would pick.
  const HashKey known;
  std::vector<std::string> colliding;
  for (long i = 0; colliding.size() < size_t(kLabels); ++i) {
    const std::string label = "c" + std::to_string(i);
    if (SipHash13(known, label.data(), label.size()) % buckets == 0) colliding.push_back(label);
  }
  TreeIds withKnownKey(known);
  TreeIds withProcessKey;
  std::set<int> ids;
  for (const std::string& label : colliding) {
    withKnownKey.Label(label);
    ids.insert(withProcessKey.Label(label));
  }
  ASSERT_EQ(withKnownKey.BucketCountForTests(), buckets);
  EXPECT_EQ(withKnownKey.LargestLabelBucket(), size_t(kLabels));
  EXPECT_LT(withProcessKey.LargestLabelBucket(), 16u);
  // And each label still has its own id, found again.
  EXPECT_EQ(ids.size(), size_t(kLabels));
  for (size_t i = 0; i < colliding.size(); i += 97)
    EXPECT_EQ(withProcessKey.Label(colliding[i], false), *std::next(ids.begin(), long(i)));
}

}  // namespace

namespace {

using CollabHost::IndexedNode;
using CollabHost::TreeIndex;
using CollabHost::TreeLines;

// A scene open in a desktop of its own, for the index of its window.
class OpenTree {
 public:
  explicit OpenTree(const std::string& iScene) : _Window(ZAVStandIn::OpenScene(iScene)) {}
  ZAVFrmWindow* Window() const { return _Window; }

 private:
  ZAVStandIn::Desktop _Desktop;
  ZAVFrmWindow* _Window;
};

std::string Repeat(const std::string& iLine, int iTimes) {
  std::string text;
  for (int i = 0; i < iTimes; ++i) text += iLine;
  return text;
}

// One label on every child of one root: each child is told apart by its place alone, found by it
// in one lookup, and every child has the one label path.
TEST(TreeIndexTest, OneLabelFanOutIsToldApartByPlace) {
  constexpr int kChildren = 50000;
  std::string scene = "+ R\n";
  for (int c = 1; c <= kChildren; ++c) scene += c % 3 == 0 ? "  - L\n" : "  + L\n";
  OpenTree tree(scene);
  TreeIds ids;
  const TreeIndex index(tree.Window(), ids);
  ASSERT_EQ(index.Size(), size_t(kChildren + 1));
  EXPECT_EQ(index.PathCount(), 2u);
  const int label = ids.Label("L", false);
  for (int place : {1, 2, 3, 4999, kChildren}) {
    SCOPED_TRACE(place);
    const int node = index.ChildOf(0, label, place);
    ASSERT_EQ(node, place);  // pre-order: the root, then its children in order
    EXPECT_EQ(int(index[size_t(node)].Place), place);
    EXPECT_EQ(index[size_t(node)].Parent, 0);
    EXPECT_EQ(index[size_t(node)].Path, index[1].Path);
    EXPECT_EQ(bool(index[size_t(node)].Recorded), place % 3 != 0);
    EXPECT_EQ(index.Key(size_t(node)), place > 1 ? "R/L#" + std::to_string(place) : "R/L");
  }
  EXPECT_EQ(index.ChildOf(0, label, kChildren + 1), -1);
  EXPECT_EQ(index.ChildOf(0, label, 0), -1);
  EXPECT_EQ(index.ChildOf(-1, label, 1), -1);  // no root has the label
  EXPECT_EQ(index.ChildOf(1, label, 1), -1);   // a leaf has no child
  EXPECT_EQ(index.PathOf(index.PathOf(-1, ids.Label("R", false)), label), index[1].Path);
}

// Many roots of one label, each over children of one label: a root's place among the roots, then
// a child's among its siblings, give the node; the label paths stay three.
TEST(TreeIndexTest, ManyOneLabelRootsAreToldApartByPlace) {
  constexpr int kRoots = 2000;
  constexpr int kChildren = 40;
  std::string scene;
  for (int r = 0; r < kRoots; ++r)
    scene += "+ R\n" + Repeat("  - L\n", kChildren - 1) + "  + L\n    - L\n";
  OpenTree tree(scene);
  TreeIds ids;
  const TreeIndex index(tree.Window(), ids);
  const size_t perRoot = kChildren + 2;
  ASSERT_EQ(index.Size(), kRoots * perRoot);
  EXPECT_EQ(index.PathCount(), 3u);
  const int root = ids.Label("R", false), label = ids.Label("L", false);
  for (int r : {1, 2, 1000, kRoots}) {
    SCOPED_TRACE(r);
    const int at = index.ChildOf(-1, root, r);
    ASSERT_EQ(at, int((r - 1) * perRoot));
    EXPECT_EQ(int(index[size_t(at)].Place), r);
    EXPECT_EQ(index.ChildOf(at, label, 1), at + 1);
    const int last = index.ChildOf(at, label, kChildren);
    ASSERT_EQ(last, at + kChildren);
    EXPECT_EQ(index.ChildOf(last, label, 1), last + 1);
    EXPECT_TRUE(bool(index[size_t(last)].Recorded));
    EXPECT_FALSE(bool(index[size_t(last) + 1].Recorded));
    EXPECT_EQ(index.ChildOf(at, label, kChildren + 1), -1);
    EXPECT_EQ(index.Key(size_t(last) + 1), (r > 1 ? "R#" + std::to_string(r) : std::string("R")) +
                                               "/L#" + std::to_string(kChildren) + "/L");
  }
  EXPECT_EQ(index.ChildOf(-1, root, kRoots + 1), -1);
  // No place below 1 in any group, whichever of them the index lays out first.
  for (int place : {0, -1}) {
    EXPECT_EQ(index.ChildOf(-1, root, place), -1);
    for (int r = 1; r <= kRoots; ++r)
      EXPECT_EQ(index.ChildOf(int((r - 1) * perRoot), label, place), -1);
  }
}

// Children of several labels under one parent, each label three times: a place past a label's
// last child is no child, whatever group the index lays out next to it.
TEST(TreeIndexTest, APlacePastALabelsChildrenIsNoChild) {
  constexpr int kLabels = 20;
  std::string scene = "+ P\n";
  for (int round = 0; round < 3; ++round)
    for (int l = 0; l < kLabels; ++l) scene += "  - L" + std::to_string(l) + "\n";
  OpenTree tree(scene);
  TreeIds ids;
  const TreeIndex index(tree.Window(), ids);
  for (int l = 0; l < kLabels; ++l) {
    SCOPED_TRACE(l);
    const int label = ids.Label("L" + std::to_string(l), false);
    for (int place = 1; place <= 3; ++place)
      EXPECT_EQ(index.ChildOf(0, label, place), 1 + l + (place - 1) * kLabels);
    EXPECT_EQ(index.ChildOf(0, label, 4), -1);
  }
}

// Nodes of two trees pair by key: a root or child of one label matches the one of the same place,
// and nothing below a node the other tree lacks.
TEST(TreeIndexTest, SameKeysPairOneLabelNodesByPlace) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* left =
      ZAVStandIn::OpenScene("+ R\n  - L\n  - L\n    - L\n+ R\n  - L\n+ R\n  - L\n");
  // A root of the label of a child: no child whose parent has no match matches it.
  ZAVFrmWindow* right = ZAVStandIn::OpenScene("- R\n  - L\n  - L\n  - L\n- R\n  - M\n- L\n");
  TreeIds ids;
  const TreeIndex from(left, ids);
  const TreeIndex to(right, ids);
  const std::vector<int32_t> same = CollabHost::SameKeys(from, to);
  EXPECT_EQ(same, (std::vector<int32_t>{0, 1, 2, -1, 4, -1, -1, -1}));
}

// Pairs that cross are not all kept: a longest run of them in both orders is, and nothing that
// had no pair gains one.
TEST(TreeIndexTest, KeepOrderedPairsKeepsALongestRunInBothOrders) {
  struct Case {
    std::vector<int32_t> Same, Kept;
  } cases[] = {
      {{}, {}},
      {{-1, -1, 0, 1}, {-1, -1, 0, 1}},
      {{0, 1, 2}, {0, 1, 2}},
      {{2, 0, 1}, {-1, 0, 1}},
      {{1, 0}, {-1, 0}},
      {{-1, 5, 0, 1, -1, 2}, {-1, -1, 0, 1, -1, 2}},
      {{3, 4, 0, 1, 2}, {-1, -1, 0, 1, 2}},
  };
  for (Case& c : cases) {
    std::vector<int32_t> same = c.Same;
    CollabHost::KeepOrderedPairs(same);
    EXPECT_EQ(same, c.Kept) << ::testing::PrintToString(c.Same);
  }
}

// The lines read off a window are those of the scene format, flags of the roots given apart.
TEST(TreeIndexTest, TreeLinesAreTheWindowsSceneLines) {
  const std::string scene =
      "+ Bike {refuse}\n  + Frame | Steel\n    - Tube\\x01\n  -\n- Trailer {empty}\n+ L\n";
  OpenTree tree(scene);
  TreeLines lines(tree.Window(), {ZAVStandIn::kSceneRefuse, ZAVStandIn::kSceneEmpty});
  for (int pass = 0; pass < 2; ++pass) {
    std::string text, line;
    while (lines.Next(line)) text += line + "\n";
    EXPECT_EQ(text, scene);
    EXPECT_FALSE(lines.Next(line));
    lines.Rewind();
  }
  TreeLines none(nullptr);
  std::string line;
  EXPECT_FALSE(none.Next(line));
}

}  // namespace
