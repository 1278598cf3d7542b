// SPDX-License-Identifier: Apache-2.0
// The gtest part of the support library, and the object-leak listener installed in every test
// program.
#include "JORTestSupport.h"

#include "ZAVStandIn.h"

namespace ZAVStandIn {

void PrintTo(const Streamer::Item& iItem, std::ostream* oOut) {
  if (iItem.ItemKind == Streamer::Kind::Int)
    *oOut << "int(" << iItem.Int << ")";
  else
    *oOut << '"' << iItem.Text << '"';
}

void PrintTo(const Scene& iScene, std::ostream* oOut) {
  *oOut << "\n" << FormatScene(iScene);
}

void PrintTo(CompletionMode iMode, std::ostream* oOut) {
  *oOut << (iMode == CompletionMode::Synchronous ? "Synchronous" : "Deferred");
}

}  // namespace ZAVStandIn

namespace JORSupport {

ZAVStandIn::Streamer_var StreamOf(const Items& iItems) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  EXPECT_EQ(WriteItems(*streamer, iItems), S_OK);
  streamer->Rewind();
  return streamer;
}

ZAVStandIn::Scene ParseOrFail(std::string_view iSceneText) {
  ZAVStandIn::Scene scene;
  ZAVStandIn::SceneError error;
  EXPECT_TRUE(ZAVStandIn::ParseScene(iSceneText, scene, &error)) << error.ToString();
  return scene;
}

std::vector<std::string> LogsOf(std::string_view iSceneText) {
  return RootLogs(ParseOrFail(iSceneText));
}

namespace {

// Fails a test after which ZAVStandIn::LiveObjectCount() is not zero, and clears any allocation
// fault the test left behind.
class ObjectLeakListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    _AtStart = ZAVStandIn::LiveObjectCount();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    ZAVStandIn::ResetAllocationFailure();
    const long alive = ZAVStandIn::LiveObjectCount();
    EXPECT_EQ(alive, 0) << alive << " host object(s) alive after the test (" << _AtStart
                        << " at its start)";
  }

 private:
  long _AtStart = 0;
};

// Installed at static initialisation; the listener list owns the listener.
const bool gInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ObjectLeakListener);
  return true;
}();

}  // namespace

}  // namespace JORSupport
