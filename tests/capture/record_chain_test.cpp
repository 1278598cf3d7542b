// SPDX-License-Identifier: Apache-2.0
// The chain kept between path records: each record written through it holds the labels of its
// node and of its first parents, whether the parent lies on the chain of the records before, is
// cut from it, or leads off it; a record whose parent is on the chain asks for one parent only.
// The path ordinals check each record against the chain's labels.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "ZAVNavigBox.h"
#include "ZAVStandIn.h"
#include "capture/JORPathOrdinals.h"
#include "capture/JORRecordChain.h"

using namespace JORSupport;
using ZAVStandIn::Streamer;

namespace {

class FakeGraphNode : public ZAVGraphNode {
 public:
  FakeGraphNode(const std::vector<std::string>& iLines, const FakeGraphNode* iParent, int& ioCalls,
                int& ioLabels)
      : _Parent(iParent), _Calls(ioCalls), _Labels(ioLabels) {
    for (const std::string& line : iLines) _Lines.emplace_back(line.c_str());
  }
  int nLine() const override {
    ++_Labels;
    return static_cast<int>(_Lines.size());
  }
  const ZAVUnicodeString& line(int iIndex) const override {
    return _Lines[static_cast<size_t>(iIndex)];
  }
  ZAVGraphNode* firstParent() const override {
    ++_Calls;
    return const_cast<FakeGraphNode*>(_Parent);
  }

 private:
  std::vector<ZAVUnicodeString> _Lines;
  const FakeGraphNode* _Parent;
  int& _Calls;
  int& _Labels;
};

// A, under it B (C, with D below, and E) and F; G a root of its own; P1 and X above it stand
// outside every chain written before X. L1 to L6 a chain of two-line labels, short and long.
// B2 a second B under A, with E2 below, and B3 a B below B; P2 a root labelled P, as P1 is.
class Forest {
 public:
  Forest() {
    Add("A", {"A"}, nullptr);
    Add("B", {"B"}, "A");
    Add("C", {"C1", "C2"}, "B");
    Add("D", {"D"}, "C");
    Add("E", {"E"}, "B");
    Add("F", {}, "A");
    Add("G", {"G"}, nullptr);
    Add("P1", {"", "P"}, nullptr);
    Add("X", {"X"}, "P1");
    Add("Y", {"Y"}, "X");
    Add("B2", {"B"}, "A");
    Add("E2", {"E"}, "B2");
    Add("B3", {"B"}, "B");
    Add("P2", {"P"}, nullptr);
    const char* parent = nullptr;
    for (const char* name : {"L1", "L2", "L3", "L4", "L5", "L6"}) {
      const std::string tail = name[1] % 2 ? " and a second line well past sixteen bytes" : "2";
      Add(name, {name, tail}, parent);
      parent = name;
    }
  }
  FakeGraphNode* operator[](const std::string& iName) { return &_Nodes.at(iName); }
  int Calls = 0;   // firstParent
  int Labels = 0;  // nLine, asked once a label read

 private:
  void Add(const char* iName, std::vector<std::string> iLines, const char* iParent) {
    _Nodes.emplace(
        std::piecewise_construct, std::forward_as_tuple(iName),
        std::forward_as_tuple(iLines, iParent ? &_Nodes.at(iParent) : nullptr, Calls, Labels));
  }
  std::map<std::string, FakeGraphNode> _Nodes;
};

struct ChainCase {
  const char* Name;
  std::vector<std::string> Written;  // in turn through one chain
  std::vector<Record> Records;
  int ParentCalls;  // -1: not checked (a chain built again from its node)
};

TEST(RecordChainTest, RecordsHoldTheFirstParentChainWhereverItLies) {
  const std::string l1 = "L1 and a second line well past sixteen bytes";
  const std::string l3 = "L3 and a second line well past sixteen bytes";
  const std::string l5 = "L5 and a second line well past sixteen bytes";
  const std::vector<ChainCase> cases = {
      {"one root", {"A"}, {{"A"}}, 1},
      {"down a branch",
       {"A", "B", "C", "D"},
       {{"A"}, {"B", "A"}, {"C1C2", "B", "A"}, {"D", "C1C2", "B", "A"}},
       4},
      {"up to a sibling of the parent",
       {"A", "B", "C", "D", "E"},
       {{"A"}, {"B", "A"}, {"C1C2", "B", "A"}, {"D", "C1C2", "B", "A"}, {"E", "B", "A"}},
       5},
      {"an empty label", {"A", "F"}, {{"A"}, {"", "A"}}, 2},
      {"a root after a deep record", {"D", "G"}, {{"D", "C1C2", "B", "A"}, {"G"}}, -1},
      {"a node whose parent was cut from the chain",
       {"C", "E", "D"},
       {{"C1C2", "B", "A"}, {"E", "B", "A"}, {"D", "C1C2", "B", "A"}},
       -1},
      {"the same node twice", {"C", "C"}, {{"C1C2", "B", "A"}, {"C1C2", "B", "A"}}, -1},
      {"parents off the chain, then a child of the node",
       {"A", "X", "Y"},
       {{"A"}, {"X", "P"}, {"Y", "X", "P"}},
       -1},
      {"two-line labels while the chain grows",
       {"L1", "L2", "L3", "L4", "L5", "L6"},
       {{l1},
        {"L22", l1},
        {l3, "L22", l1},
        {"L42", l3, "L22", l1},
        {l5, "L42", l3, "L22", l1},
        {"L62", l5, "L42", l3, "L22", l1}},
       6},
  };
  for (const ChainCase& row : cases) {
    SCOPED_TRACE(row.Name);
    Forest forest;
    JORRecordChain chain;
    ZAVStandIn::Streamer_var streamer = Streamer::Create();
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    for (const std::string& name : row.Written) {
      ASSERT_EQ(chain.Write(handle, forest[name]), S_OK) << name;
    }
    Items expected = Section(row.Records);
    expected.pop_back();  // no end marker
    EXPECT_EQ(streamer->Items(), expected);
    if (row.ParentCalls >= 0) {
      EXPECT_EQ(forest.Calls, row.ParentCalls);
    }
  }
}

TEST(RecordChainTest, FirstFailedWriteEndsTheRecord) {
  // Writes of C's record: its count, then C1C2, B and A.
  for (int nth : {1, 3}) {
    SCOPED_TRACE(nth);
    Forest forest;
    JORRecordChain chain;
    ZAVStandIn::Streamer_var streamer = Streamer::Create();
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    streamer->FailNthWrite(nth);
    EXPECT_EQ(chain.Write(handle, forest["C"]), E_FAIL);
    const Items whole = {Int(3), Text("C1C2"), Text("B"), Text("A")};
    EXPECT_EQ(streamer->Items(), Items(whole.begin(), whole.begin() + nth - 1));
  }
  JORRecordChain chain;
  ZAVStandIn::Streamer_var streamer = Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  EXPECT_EQ(chain.Write(handle, nullptr), E_FAIL);
  EXPECT_TRUE(streamer->Items().empty());
}

// A walk of the tree as the capture makes it, one token a node: NAME an expanded node, its record
// written through the chain; ~NAME a collapsed one; ? an expanded node without graph node; ) the
// end of the innermost expanded node. Answers the trailer alone.
Items TrailerOfWalk(Forest& forest, const std::string& iWalk) {
  JORRecordChain chain;
  JORPathOrdinals paths;
  ZAVStandIn::Streamer_var records = Streamer::Create();
  ZAVIBBStreamer_var recordsHandle = HandleOf(records);
  paths.BeginSiblings();
  std::istringstream tokens(iWalk);
  for (std::string token; tokens >> token;) {
    if (token == ")") {
      paths.EndSiblings();
      paths.Leave();
    } else if (token[0] == '~') {
      paths.Enter(forest[token.substr(1)]);
      paths.Leave();
    } else if (token == "?") {
      paths.Enter(nullptr);
      paths.BeginSiblings();
    } else {
      paths.Enter(forest[token]);
      EXPECT_EQ(chain.Write(recordsHandle, forest[token]), S_OK) << token;
      paths.Recorded(chain);
      paths.BeginSiblings();
    }
  }
  ZAVStandIn::Streamer_var trailer = Streamer::Create();
  ZAVIBBStreamer_var trailerHandle = HandleOf(trailer);
  EXPECT_EQ(paths.WriteTrailer(trailerHandle), S_OK);
  return trailer->Items();
}

struct OrdinalsCase {
  const char* Name;
  const char* Walk;
  bool Trailer;
  std::vector<std::vector<int32_t>> Ordinals;  // each record's, from its node up
};

TEST(PathOrdinalsTest, ARecordGetsItsPlacesOnlyWhereItsChainHasThePathsLabels) {
  const std::vector<OrdinalsCase> cases = {
      {"same labels counted apart, collapsed nodes too",
       "A ~B B2 E2 ) ) F ) )",
       true,
       {{1}, {2, 1}, {1, 2, 1}, {1, 1}}},
      {"back up to a sibling of the parent",
       "A B C D ) ) E ) ) )",
       true,
       {{1}, {1, 1}, {1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1}}},
      {"parents off the tree with the path's bytes", "P2 X ) )", true, {{1}, {1, 1}}},
      {"parents off the tree, as many as the path", "G X ) )", false, {}},
      {"more parents than the path", "X )", false, {}},
      {"more parents than the path, the path's labels at their top", "A B3 ) )", false, {}},
      {"fewer parents than the path", "A B G ) ) )", false, {}},
      // E's parent B is on the chain, kept from C's record: the step in between has no node.
      {"below a node without graph node, the parent on the chain",
       "A B C ) ) ? E ) ) )",
       false,
       {}},
      {"a broken record breaks the records after it", "A B X ) ) B2 ) )", false, {}},
  };
  for (const OrdinalsCase& row : cases) {
    SCOPED_TRACE(row.Name);
    Forest forest;
    EXPECT_EQ(TrailerOfWalk(forest, row.Walk), row.Trailer ? Trailer(row.Ordinals) : Items());
  }
}

// Down a chain: each label read once for the path and once for the record, one parent asked a
// record, however deep the record.
TEST(PathOrdinalsTest, ARecordAsksTheHostNothingBeyondTheChainsOwnQuestions) {
  Forest forest;
  EXPECT_EQ(TrailerOfWalk(forest, "L1 L2 L3 L4 L5 L6 ) ) ) ) ) )"),
            Trailer({{1}, {1, 1}, {1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}));
  EXPECT_EQ(forest.Labels, 12);
  EXPECT_EQ(forest.Calls, 6);
}

}  // namespace
