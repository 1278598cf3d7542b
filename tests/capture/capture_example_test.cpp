// SPDX-License-Identifier: Apache-2.0
// The two worked captures, item by item: three editor roots of which the middle one gives no log,
// and the example tree R1{A{C,D},B{E}}, R2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORTestSupport.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"

using namespace JORSupport;

namespace {

// P and S give their logs; Q's StreamLog fails.
constexpr const char* kEditorRoots =
    "- P\n"
    "  - P.1\n"
    "- Q {fail}\n"
    "+ S | Steel\n";

// Joins two scenes so that each section of the stream has its own source: the editor of the
// current window answers the roots P, Q and S, while the expansion walk reads R1 and R2. The
// constructor's body runs after the member initialisers, so _Desktop is there before a scene is
// opened.
class CaptureExampleTest : public ::testing::Test {
 protected:
  CaptureExampleTest() {
    // The editor's roots are P, Q and S of one scene; the current window shows the example tree.
    ZAVFrmNavigGraphicWindow* products = ZAVStandIn::OpenScene(kEditorRoots);
    _Window = ZAVStandIn::OpenScene(kExampleSharedTree);
    _Faults.emplace_back(ZAVStandIn::ScopedEditorRoots(
        ZAVStandIn::EditorOf(_Window), ZAVStandIn::EditorRoots(ZAVStandIn::EditorOf(products))));
  }

  ZAVStandIn::Desktop _Desktop;
  ZAVFrmNavigGraphicWindow* _Window = nullptr;
  // Declared after _Desktop and so destroyed before it: the editor's own roots are put back while
  // the desktop still exists.
  Faults _Faults;
  // One log text per root, in root order and with Q's place kept: index 0 is P, index 2 is S. P.1
  // is a child and takes no index.
  const std::vector<std::string> _Logs = LogsOf(kEditorRoots);
};

struct Expected {
  Item Value;
  const char* Meaning;
};

// Thirteen is 1 count, 2 logs, records of 2, 3 and 4 items, and 1 end marker. L is 2 and not 3
// because Q's failed log is not counted.
TEST_F(CaptureExampleTest, StreamHoldsTheThirteenItemsInOrder) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);

  EXPECT_EQ(NewCapturer()->StreamDataStructure(handle), S_OK);

  const std::vector<Expected> expected = {
      {Int(2), "L"},
      {Text(_Logs[0]), "log of P"},
      {Text(_Logs[2]), "log of S"},
      {Int(1), "record of R1"},
      {Text("R1"), "its own label"},
      {Int(2), "record of A"},
      {Text("A"), "its own label"},
      {Text("R1"), "its parent"},
      {Int(3), "record of C"},
      {Text("C"), "its own label"},
      {Text("A"), "its parent"},
      {Text("R1"), "the topmost ancestor"},
      {Int(-1), "end marker"},
  };
  const Items items = streamer->Items();
  // Fatal, since the loop below indexes items by the expected size.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i + 1) + ": " + expected[i].Meaning);
    EXPECT_EQ(items[i], expected[i].Value);
  }
  // Every root was asked, in order; a failing root is no refusal.
  EXPECT_EQ(ZAVStandIn::StreamLogCalls(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ZAVStandIn::Notifications().empty());
}

TEST_F(CaptureExampleTest, ExpansionSectionAloneIsTheThreeRecordsAndTheEndMarker) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);

  EXPECT_EQ(NewCapturer()->StreamExpandedNodes(handle), S_OK);

  EXPECT_EQ(streamer->Items(), Section(ExampleRecords()));
  EXPECT_TRUE(ZAVStandIn::StreamLogCalls().empty());
  // The walk reads the tree; it expands nothing.
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), 0);
  EXPECT_EQ(ZAVStandIn::ExpandedPaths(_Window), (std::vector<std::string>{"R1", "R1/A", "R1/A/C"}));
}

TEST_F(CaptureExampleTest, LogSectionAloneIsTheCountAndTheTwoLogs) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);

  EXPECT_EQ(NewCapturer()->StreamSceneLogs(handle), S_OK);

  // The end marker belongs to the expansion section, so the stream ends with the second log.
  EXPECT_EQ(streamer->Items(), LogSection({_Logs[0], _Logs[2]}));
}

TEST_F(CaptureExampleTest, EachCallCapturesTheTreeAsItIsThen) {
  ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
  ZAVStandIn::Streamer_var first = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var firstHandle = HandleOf(first);
  ASSERT_EQ(capturer->StreamExpandedNodes(firstHandle), S_OK);

  // Opens B, below which E is already expanded, and closes A, which takes C out of the walk
  // although C itself stays expanded.
  ZAVStandIn::SetExpanded(ZAVStandIn::FindNode(_Window, "R1/B"), true);
  ZAVStandIn::SetExpanded(ZAVStandIn::FindNode(_Window, "R1/A"), false);
  ZAVStandIn::Streamer_var second = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var secondHandle = HandleOf(second);
  ASSERT_EQ(capturer->StreamExpandedNodes(secondHandle), S_OK);

  // Compared after the second capture, so a late write to the first streamer would show here.
  EXPECT_EQ(first->Items(), Section(ExampleRecords()));
  EXPECT_EQ(second->Items(), Section({{"R1"}, {"B", "R1"}, {"E", "B", "R1"}}));
}

}  // namespace
