// SPDX-License-Identifier: Apache-2.0
// The to-stream entry: the two names, a null streamer handle, and the navigation guard held
// around the whole capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORTestSupport.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"

using namespace JORSupport;
using ZAVStandIn::Streamer;

namespace {

TEST(CaptureNamesTest, TypeAndManagerNameFillTheCallersStringEveryTime) {
  struct Case {
    const char* Name;
    HRESULT (ZAVEUNIDataStructureToStream::*Get)(ZAVString&);
    const char* Value;
  };
  const std::vector<Case> cases = {
      {"type", &ZAVEUNIDataStructureToStream::GetDataStructureType, "UNICollab"},
      {"manager name", &ZAVEUNIDataStructureToStream::GetManagerName, "UNI_Editor_Manager"},
  };
  ZAVVar<ZAVEUNIDataStructureToStream> first = NewCapturer();
  ZAVVar<ZAVEUNIDataStructureToStream> second = NewCapturer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVString null;
    ZAVString filled("something else entirely");
    ZAVString again;
    EXPECT_EQ(((*first).*c.Get)(null), S_OK);
    EXPECT_EQ(((*first).*c.Get)(filled), S_OK);
    EXPECT_EQ(((*second).*c.Get)(again), S_OK);
    for (const ZAVString* answered : {&null, &filled, &again}) {
      EXPECT_FALSE(answered->IsNull());
      EXPECT_STREQ(answered->CastToCharPtr(), c.Value);
    }
  }
}

TEST(CaptureNullStreamerTest, EntryFailsMembersRefuseAndNothingIsAsked) {
  ZAVStandIn::Desktop desktop;
  // A refusing root would show the notification if the capture got that far.
  ZAVStandIn::OpenScene("+ R1 {refuse}\n");
  ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
  ZAVIBBStreamer_var none;

  EXPECT_EQ(capturer->StreamDataStructure(none), E_FAIL);
  EXPECT_EQ(capturer->StreamSceneLogs(none), E_INVALIDARG);
  EXPECT_EQ(capturer->StreamExpandedNodes(none), E_INVALIDARG);

  EXPECT_TRUE(ZAVStandIn::StreamLogCalls().empty());
  EXPECT_EQ(ZAVStandIn::FactoryCalls(), 0);
  EXPECT_TRUE(ZAVStandIn::Notifications().empty());
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
}

// The streamer notes the guard depth at the start of each call; the depth is seen at the first
// write of a capture (a failing L), at a log written last (no tree) and at the end marker.
TEST(CaptureGuardTest, GuardIsHeldFromTheFirstWriteToTheLastAndDroppedOnReturn) {
  struct Case {
    const char* Name;
    bool Tree;
    bool FailCount;
    HRESULT Answer;
    size_t Items;
  };
  const std::vector<Case> cases = {
      {"failing count, the first write", true, true, E_FAIL, 0},
      {"last log, no tree", false, false, S_FALSE, 3},
      {"end marker", true, false, S_OK, 3 + Section(ExampleRecords()).size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::Desktop desktop;
    ZAVStandIn::OpenScene(kExampleSharedTree);
    Faults faults;
    if (!c.Tree) faults.emplace_back(ZAVStandIn::ScopedCurrentWindow(nullptr));
    ZAVStandIn::Streamer_var streamer = Streamer::Create();
    if (c.FailCount) streamer->SetNthAnswer(Streamer::Op::WriteInt, 1, E_FAIL);
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    ASSERT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);

    EXPECT_EQ(NewCapturer()->StreamDataStructure(handle), c.Answer);

    EXPECT_EQ(streamer->Items().size(), c.Items);
    EXPECT_EQ(streamer->LastGuardDepth(), 1);
    EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
  }
}

}  // namespace
