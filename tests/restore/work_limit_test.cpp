// The work limit of the expansion restore: hostile sessions end in bounded work, a cut-short
// restore keeps its expansions, answers E_FAIL from then on and tells the user once.
#include <gtest/gtest.h>

#include <string>

#include "JORHostileSessions.h"
#include "JORModuleSupport.h"
#include "JORTestSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

using ZAVStandIn::CompletionMode;

// Hostile sessions are made about this size.
constexpr size_t kSessionBytes = size_t{64} << 10;

using JORSupport::HostileFamily;
using JORSupport::NewRestorer;
using JORSupport::StreamOf;

TEST(WorkLimitTest, HostileSessionsEndWithinTheLimit) {
  struct Row {
    HostileFamily Kind;
    bool CutShort;  // whether the limit is reached at 64 KiB
  };
  const Row kRows[] = {{HostileFamily::WideEmpty, false},
                       {HostileFamily::WideUnsettled, true},
                       {HostileFamily::Chain, true},
                       {HostileFamily::ManyRoots, false}};
  for (const Row& row : kRows) {
    for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
      SCOPED_TRACE(std::string(JORSupport::HostileFamilies()[size_t(row.Kind)].Name) +
                   (mode == CompletionMode::Deferred ? ", deferred" : ", synchronous"));
      ZAVStandIn::Desktop desktop(mode);
      ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
      ZAVStandIn::Streamer_var streamer =
          StreamOf(JORSupport::HostileSession(row.Kind, kSessionBytes));
      ZAVIBBStreamer_var handle(streamer);
      EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
      while (ZAVStandIn::Pump() > 0) {
      }
      const JORExpansionRestore& restore = restorer->GetRestore();
      EXPECT_EQ(restore.CutShort(), row.CutShort);
      // Work is checked against the limit as it is spent, a node's children at once.
      EXPECT_LE(restore.Work(), restore.WorkLimit() + kSessionBytes);
      EXPECT_EQ(restore.Work() > restore.WorkLimit(), row.CutShort);
      EXPECT_EQ(ZAVStandIn::Notifications().size(), row.CutShort ? 1u : 0u);
    }
  }
}

TEST(WorkLimitTest, SharedExamplesStayFarBelowTheLimit) {
  for (const char* name : {"assembly", "empty-root", "refuse", "same-labels", "three-roots"}) {
    SCOPED_TRACE(name);
    ZAVStandIn::Scene scene;
    std::string error;
    ASSERT_TRUE(ZAVStandIn::LoadSceneFile(
        std::string(JOR_SOURCE_DIR) + "/examples/" + name + ".scene", scene, &error))
        << error;
    const JORSupport::Shared shared = JORSupport::ShareScene(scene);
    if (shared.Answer != S_OK) continue;  // a refused share gives no session
    for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
      ZAVStandIn::Desktop desktop(mode);
      ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
      ZAVStandIn::Streamer_var streamer = StreamOf(shared.Written);
      ZAVIBBStreamer_var handle(streamer);
      restorer->UnstreamDataStructure(handle);
      while (ZAVStandIn::Pump() > 0) {
      }
      EXPECT_FALSE(restorer->GetRestore().CutShort());
      EXPECT_LT(restorer->GetRestore().Work() * 100, restorer->GetRestore().WorkLimit());
    }
  }
}

TEST(WorkLimitTest, ACutShortRestoreKeepsItsExpansionsAnswersEFailAndTellsOnce) {
  ZAVStandIn::Desktop desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ZAVStandIn::Streamer_var streamer =
      StreamOf(JORSupport::HostileSession(HostileFamily::WideUnsettled, kSessionBytes));
  ZAVIBBStreamer_var handle(streamer);
  restorer->UnstreamDataStructure(handle);
  ASSERT_TRUE(restorer->GetRestore().CutShort());
  ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
  const std::string tree = ZAVStandIn::FormatWindow(window);
  // The root and the children reached before the limit stay expanded.
  EXPECT_EQ(tree.rfind("+ \\&\n  + \\&\n", 0), 0u) << tree.substr(0, 40);
  const long requests = ZAVStandIn::ExpandRequestCount();
  EXPECT_EQ(restorer->RestoreExpansion(window->GetEditor()), E_FAIL);
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), requests);
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), tree);
  ASSERT_EQ(ZAVStandIn::Notifications().size(), 1u);
  const ZAVStandIn::Notification& shown = ZAVStandIn::Notifications()[0];
  EXPECT_EQ(shown.Title, "Session restore stopped early");
  EXPECT_NE(shown.Text.find(std::to_string(restorer->GetRestore().WorkLimit()) + " steps"),
            std::string::npos)
      << shown.Text;
}

}  // namespace
