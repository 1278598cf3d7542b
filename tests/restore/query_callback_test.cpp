// SPDX-License-Identifier: Apache-2.0
// Replay callback: what its EndOperation answers and applies, and how long it keeps the
// from-stream extension alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RestoreTestSupport.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"
#include "restore/ZAVUNICollabQueryCB.h"

using namespace JORRestoreTest;
using namespace JORSupport;

namespace {

class QueryCallbackTest : public ::testing::Test {
 protected:
  QueryCallbackTest()
      : _Window(ZAVStandIn::OpenScene("- R1\n  - A\n")), _Editor(ZAVStandIn::EditorOf(_Window)) {
    // The root's node object is made on first use and kept; make it now so that object counts
    // below see only the callback and the extension.
    ZAVStandIn::NodeObject(ZAVStandIn::FindNode(_Window, "R1"));
  }

  ZAVStandIn::Desktop _Desktop;
  ZAVFrmWindow* _Window;
  ZAVFrmEditor* _Editor;
};

struct EndCase {
  const char* Name;
  HRESULT Base;  // what the base EndOperation answers
  std::vector<std::vector<std::string>> Records;
  bool NullEditor;
  bool NullExtension;
  HRESULT Answer;
  std::vector<std::string> Expanded;
};

TEST_F(QueryCallbackTest, EndOperationAppliesTheExpansionAfterASuccessfulBaseAndEndsItself) {
  const EndCase cases[] = {
      {"base failing", E_FAIL, {{"R1"}}, false, false, E_FAIL, {}},
      {"base succeeding", S_OK, {{"R1"}}, false, false, S_OK, {"R1"}},
      {"base answering a positive code", S_FALSE, {{"R1"}}, false, false, S_OK, {"R1"}},
      // The replay went well, but there is nothing to expand.
      {"empty expansion section", S_OK, {}, false, false, E_INVALIDARG, {}},
      {"last entry matching no root", S_OK, {{"R1"}, {"Z"}}, false, false, E_FAIL, {"R1"}},
      {"null extension", S_FALSE, {{"R1"}}, false, true, S_FALSE, {}},
      {"null editor", S_FALSE, {{"R1"}}, true, false, S_FALSE, {}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::SetExpanded(ZAVStandIn::FindNode(_Window, "R1"), false);
    ZAVStandIn::ScopedBaseEndOperationAnswer base(c.Base);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ASSERT_EQ(ReadSection(*restorer, Section(c.Records)), S_OK);
    const long alive = ZAVStandIn::LiveObjectCount();
    const int baseCalls = ZAVStandIn::BaseEndOperationCalls();

    // The creation reference is the one that EndOperation gives up, as with the service.
    ZAVUNICollabQueryCB* callback = new ZAVUNICollabQueryCB(
        c.NullEditor ? nullptr : _Editor, c.NullExtension ? nullptr : restorer.Get());
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(RefCount(restorer.Get()), c.NullExtension ? 1u : 2u);
    int count = 1;
    callback->SetMultipleOperation(count);
    callback->StartExpandProgressUI(nullptr);

    EXPECT_EQ(callback->EndOperation(S_OK, ZAVListValZAVBaseUnknown_var(), nullptr), c.Answer);

    EXPECT_EQ(ZAVStandIn::BaseEndOperationCalls() - baseCalls, 1);
    EXPECT_EQ(ZAVStandIn::ExpandedNodes(_Window), c.Expanded);
    const std::vector<std::string> progress = ProgressLog();
    ASSERT_GE(progress.size(), 2u);
    const std::string last = std::to_string(progress.size() / 2);
    EXPECT_EQ(progress[progress.size() - 2], "start#" + last + "/1");
    EXPECT_EQ(progress.back(), "stop#" + last);
    // The callback is gone, and with it its reference to the extension.
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), alive);
    EXPECT_EQ(RefCount(restorer.Get()), 1u);
  }
}

TEST_F(QueryCallbackTest, AnErrorRaisedThroughEndOperationStillStopsTheDisplayAndEndsTheCallback) {
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ASSERT_EQ(ReadSection(*restorer, Section({{"R1"}})), S_OK);
  const long alive = ZAVStandIn::LiveObjectCount();
  ZAVUNICollabQueryCB* callback = new ZAVUNICollabQueryCB(_Editor, restorer.Get());
  ASSERT_NE(callback, nullptr);
  int count = 1;
  callback->SetMultipleOperation(count);
  callback->StartExpandProgressUI(nullptr);
  {
    ZAVStandIn::ScopedBaseEndOperationRaises raises;
    EXPECT_THROW(callback->EndOperation(S_OK, ZAVListValZAVBaseUnknown_var(), nullptr),
                 ZAVStandIn::NullVarError);
  }
  EXPECT_EQ(ProgressLog(), (std::vector<std::string>{"start#1/1", "stop#1"}));
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), 0);
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), alive);
  EXPECT_EQ(RefCount(restorer.Get()), 1u);
}

TEST_F(QueryCallbackTest, DestroyedWithoutEndOperationReleasesTheExtensionAndAppliesNothing) {
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ASSERT_EQ(ReadSection(*restorer, Section({{"R1"}})), S_OK);
  {
    ZAVVar<ZAVUNICollabQueryCB> callback =
        ZAVVar<ZAVUNICollabQueryCB>::Adopt(new ZAVUNICollabQueryCB(_Editor, restorer.Get()));
    ASSERT_TRUE(!!callback);
    int count = 1;
    callback->SetMultipleOperation(count);
    callback->StartExpandProgressUI(nullptr);
    EXPECT_EQ(RefCount(restorer.Get()), 2u);
  }
  EXPECT_EQ(RefCount(restorer.Get()), 1u);
  EXPECT_EQ(ZAVStandIn::BaseEndOperationCalls(), 0);
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), 0);
  // The display it started is never stopped.
  EXPECT_EQ(ProgressLog(), std::vector<std::string>{"start#1/1"});
}

// ---- Lifetimes across replays ----

// Two held replays of one stream, released one by one after the framework has let go of the
// extension.
TEST(ReplayLifetimeTest, ExtensionLivesUntilTheSecondReplayEnds) {
  {
    ZAVStandIn::Desktop desktop;
    ZAVStandIn::ScopedHoldCompletions hold;
    long aliveAtStop = -1;
    ScopedProgressSink sink([&aliveAtStop](const ZAVStandIn::ProgressEvent& iEvent) {
      if (iEvent.What == ZAVStandIn::ProgressEvent::Stop)
        aliveAtStop = ZAVStandIn::LiveObjectCount();
    });
    ZAVStandIn::Streamer_var streamer =
        StreamOf(Concat(LogSection(LogsOf(kExampleCollapsedTree)), Section({{"R1"}, {"R2"}})));
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ZAVEUNIDataStructureFromStream* extension = restorer.Get();

    ASSERT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
    ASSERT_EQ(ZAVStandIn::HeldCompletions(), 2);
    EXPECT_EQ(RefCount(extension), 3u);  // the framework's and one per callback
    restorer = ZAVVar<ZAVEUNIDataStructureFromStream>();
    EXPECT_EQ(RefCount(extension), 2u);

    ASSERT_TRUE(ZAVStandIn::ReleaseNextCompletion());
    // After its stop the first callback ended, the extension did not.
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), aliveAtStop - 1);
    EXPECT_EQ(RefCount(extension), 1u);
    EXPECT_EQ(ZAVStandIn::ExpandedNodes(window), std::vector<std::string>{"R1"});

    ASSERT_TRUE(ZAVStandIn::ReleaseNextCompletion());
    // The second callback and the extension, after the extension's list expanded R2.
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), aliveAtStop - 2);
    EXPECT_EQ(ZAVStandIn::ExpandedNodes(window), (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(ZAVStandIn::PendingReplays(), 0);
    EXPECT_EQ(ProgressLog(),
              (std::vector<std::string>{"start#1/2", "start#2/2", "stop#1", "stop#2"}));
  }
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), 0);
}

TEST(ReplayLifetimeTest, NothingStaysAliveOnceTheQueueHasDrained) {
  {
    ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
    long aliveAtStop = -1;
    ScopedProgressSink sink([&aliveAtStop](const ZAVStandIn::ProgressEvent& iEvent) {
      if (iEvent.What == ZAVStandIn::ProgressEvent::Stop)
        aliveAtStop = ZAVStandIn::LiveObjectCount();
    });
    ZAVFrmWindow* window = nullptr;
    {
      ZAVStandIn::Streamer_var streamer =
          StreamOf(Concat(LogSection(LogsOf(kExampleCollapsedTree)), Section(ExampleRecords())));
      ZAVIBBStreamer_var handle = HandleOf(streamer);
      ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
      ASSERT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
      window = ZAVStandIn::CurrentWindow();
      EXPECT_EQ(ZAVStandIn::PendingReplays(), 2);
    }  // the framework lets go of the extension and the streamer

    EXPECT_EQ(ZAVStandIn::Pump(), 2);
    EXPECT_EQ(ZAVStandIn::PendingReplays(), 0);
    // The last callback and the extension ended after the last stop.
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), aliveAtStop - 2);
    EXPECT_EQ(ZAVStandIn::ExpandedNodes(window),
              (std::vector<std::string>{"R1", "R1/A", "R1/A/C"}));
  }
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), 0);
}

}  // namespace
