// SPDX-License-Identifier: Apache-2.0
// Share then join: a session captured into the streamer's bytes and restored from a streamer
// loaded with them, with replays that end at once or from the event queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RestoreTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "capture/ZAVEUNIDataStructureToStream.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

using namespace JORRestoreTest;
using namespace JORSupport;
using ZAVStandIn::CompletionMode;

namespace {

// A root whose expanded child has two text lines, after the example's roots.
constexpr const char* kBike =
    "+ Bike\n"
    "  + Frame | Steel\n"
    "    - Tube.1\n"
    "  - Wheel.1\n";

// In the example E is expanded below a collapsed B, so it gets no record.
const std::string kShared = std::string(kExampleSharedTree) + kBike;
const std::string kRestored = std::string(kExampleRestoredTree) + kBike;

class RoundTripTest : public ::testing::TestWithParam<CompletionMode> {};

TEST_P(RoundTripTest, JoinExpandsExactlyTheRecordedNodes) {
  ZAVStandIn::Desktop desktop(GetParam());
  ZAVFrmWindow* shared = ZAVStandIn::OpenScene(kShared);

  ZAVVar<ZAVEUNIDataStructureToStream> toStream = NewCapturer();
  ZAVStandIn::Streamer_var written = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var writeHandle = HandleOf(written);
  ASSERT_EQ(toStream->StreamDataStructure(writeHandle), S_OK);
  const std::vector<uint8_t> bytes = written->Save();

  ZAVStandIn::Streamer_var received = ZAVStandIn::Streamer::Create();
  ZAVStandIn::StreamError error;
  ASSERT_EQ(received->Load(bytes.data(), bytes.size(), &error), S_OK) << error.Message();
  ZAVIBBStreamer_var readHandle = HandleOf(received);
  ZAVVar<ZAVEUNIDataStructureFromStream> fromStream = NewRestorer();
  ASSERT_EQ(fromStream->UnstreamDataStructure(readHandle), S_OK);

  ZAVFrmWindow* restored = ZAVStandIn::CurrentWindow();
  ASSERT_NE(restored, shared);
  int atEnd = 0;
  EXPECT_EQ(received->IsAtEnd(&atEnd), S_OK);
  EXPECT_NE(atEnd, 0);
  if (GetParam() == CompletionMode::Deferred) {
    // Nothing has been replayed yet: the callbacks grow and expand the tree.
    EXPECT_EQ(ZAVStandIn::FormatWindow(restored), "");
    EXPECT_EQ(ZAVStandIn::PendingReplays(), 3);
    EXPECT_EQ(ZAVStandIn::Pump(), 3);
  }
  EXPECT_EQ(ZAVStandIn::PendingReplays(), 0);

  EXPECT_EQ(ZAVStandIn::FormatWindow(restored), kRestored);
  EXPECT_EQ(ZAVStandIn::ExpandedNodes(restored), ZAVStandIn::ExpandedPaths(shared));
  EXPECT_EQ(ZAVStandIn::FormatWindow(shared), kShared);
}

INSTANTIATE_TEST_SUITE_P(CompletionModes, RoundTripTest,
                         ::testing::Values(CompletionMode::Synchronous, CompletionMode::Deferred),
                         [](const ::testing::TestParamInfo<CompletionMode>& iInfo) {
                           return iInfo.param == CompletionMode::Synchronous ? "Synchronous"
                                                                             : "Deferred";
                         });

}  // namespace
