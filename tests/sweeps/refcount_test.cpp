// SPDX-License-Identifier: Apache-2.0
// Reference counts across a join: each pending replay holds the from-stream extension, and the
// last replay's end destroys it, whatever order the ends come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SweepTestSupport.h"
#include "ZAVStandIn.h"
#include "ZAVVar.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

using namespace JORSupport;
using namespace JORSweep;

namespace {

TEST(RefcountSweepTest, EachPendingReplayHoldsTheExtensionUntilItsEnd) {
  const Items session = ShareScene(kExampleSharedTree).Written;  // two logs
  struct Case {
    const char* Name;
    bool DropHostReferenceFirst;  // the host lets go of the extension before the ends come
  };
  for (const Case& c :
       {Case{"host keeps its reference", false}, Case{"host drops its reference first", true}}) {
    SCOPED_TRACE(c.Name);
    {
      ZAVStandIn::Desktop desktop;
      ZAVStandIn::ScopedHoldCompletions hold;
      ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
      ZAVStandIn::Streamer_var streamer = StreamOf(session);
      ZAVIBBStreamer_var handle(streamer);
      ASSERT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
      ASSERT_EQ(ZAVStandIn::HeldCompletions(), 2);
      EXPECT_EQ(RefCount(restorer.Get()), 3u);  // ours and one per callback

      ZAVEUNIDataStructureFromStream* extension = restorer.Get();
      if (c.DropHostReferenceFirst) restorer = ZAVVar<ZAVEUNIDataStructureFromStream>();
      const ULONG held = c.DropHostReferenceFirst ? 0 : 1;

      ASSERT_TRUE(ZAVStandIn::ReleaseNextCompletion());
      // The first callback is gone; the extension lives on for the second.
      EXPECT_EQ(RefCount(extension), held + 1);
      // Without the host's reference the last end destroys the extension (a use after that is
      // caught by the sanitizers, a Release too many by the count-0 check).
      ASSERT_TRUE(ZAVStandIn::ReleaseNextCompletion());
      if (!c.DropHostReferenceFirst) {
        EXPECT_EQ(RefCount(extension), 1u);
      }
      EXPECT_EQ(ZAVStandIn::ExpandedPaths(ZAVStandIn::CurrentWindow()),
                (std::vector<std::string>{"R1", "R1/A", "R1/A/C"}));
    }
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), 0);
  }
}

}  // namespace
