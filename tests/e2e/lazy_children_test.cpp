// SPDX-License-Identifier: Apache-2.0
// join --lazy-children N: the printed tree is what the plain restore gives on the same host, a
// stand-in whose expanded nodes list their children only N replay ends later, with the plain
// restore run after the section is read and again at every replay end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"
#include "JORStreamItems.h"
#include "JORTestSupport.h"
#include "JORWorldSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "ZAVUNICmdServices.h"
#include "ZAVUNIModelQueryCB.h"
#include "literal_restore.h"

namespace {

using namespace HostRun;
using ZAVStandIn::Streamer;

// Ends its replay as the module's callback does: the base operation, the progress display, then
// lets go of itself.
class ReplayCallback : public ZAVUNIModelQueryCB {
 public:
  explicit ReplayCallback(ZAVFrmEditor* iEditor) : ZAVUNIModelQueryCB(iEditor) {}
  using ZAVUNIModelQueryCB::EndOperation;
  HRESULT EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                       ZAVIAdpErrorMonitor* iMonitor) override {
    const HRESULT answer = ZAVUNIModelQueryCB::EndOperation(iResult, iObjects, iMonitor);
    StopExpandProgressUI();
    Release();
    return answer;
  }
};

// The tree that the plain restore leaves after a deferred join of the session file on a host
// with lazy children of iEnds ends: every log replayed, the label list of every record read, one
// pass after the reading and one after each replay end.
std::string PlainJoin(const std::string& iSessionFile, int iEnds) {
  const std::string data = ReadFile(iSessionFile);
  const size_t offset = data.find('\n') + 1;
  JORSupport::Items items;
  EXPECT_EQ(Streamer::Inspect(data.data() + offset, data.size() - offset, &items), S_OK);
  if (items.empty() || items[0].ItemKind != Streamer::Kind::Int) {
    ADD_FAILURE() << "no log count in " << iSessionFile;
    return "";
  }
  const size_t logs = size_t(items[0].Int);
  ZAVListValZAVUnicodeString paths;
  for (size_t i = logs + 1; i < items.size(); ++i)
    if (items[i].ItemKind == Streamer::Kind::Text) paths.Append(items[i].Text.c_str());

  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  ZAVStandIn::ScopedLazyChildren lazy(iEnds);
  ZAVStandIn::ScopedHoldCompletions hold;
  ZAVFrmWindow* window = nullptr;
  ZAVUNICmdServices::CreateDefaultWindow(window, nullptr);
  EXPECT_NE(window, nullptr);
  if (!window) return "";
  ZAVFrmEditor* editor = window->GetEditor();
  auto service = JORSupport::SceneQueryService();
  for (size_t k = 1; k <= logs && k < items.size(); ++k) {
    std::string log = items[k].Text;
    char* text = log.data();
    service->UnstreamLog(nullptr, text, uint32_t(log.size() + 1), new ReplayCallback(editor),
                         nullptr);
  }
  auto pass = [&] {
    if (paths.Size() > 0) JORLiteralRestore::RestoreExpansion(paths, editor);
  };
  pass();
  while (ZAVStandIn::ReleaseNextCompletion()) pass();
  return ZAVStandIn::FormatWindow(window);
}

class LazyChildrenJoinTest : public HostTest {
 protected:
  // join --lazy-children N of the scene's session prints the plain restore's tree, for each N.
  void ExpectJoinsAsThePlainRestore(const std::string& iScene) {
    const std::string session = Share(iScene);
    std::vector<std::string> trees;
    for (int ends : {0, 1, 2}) {
      SCOPED_TRACE("--lazy-children " + std::to_string(ends));
      Result joined = Run({"join", "--lazy-children", std::to_string(ends), session});
      ASSERT_EQ(joined.Status, 0) << joined.Err;
      EXPECT_EQ(joined.Out, PlainJoin(session, ends));
      trees.push_back(joined.Out);
    }
    // Without the option the children show at once, as with 0.
    Result plain = Run({"join", session});
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    EXPECT_EQ(plain.Out, trees[0]);
  }
};

TEST_F(LazyChildrenJoinTest, CapturedExamplesRestoreAsThePlainRestore) {
  for (const char* example : {"assembly.scene", "three-roots.scene", "same-labels.scene"}) {
    SCOPED_TRACE(example);
    ExpectJoinsAsThePlainRestore(kExamples + example);
  }
}

// Chains deeper than the replays that follow their root: with N ends a level, the last levels
// stay collapsed, and where a chain ends depends on N and on its root's place.
TEST_F(LazyChildrenJoinTest, DeepChainsStopWhereTheEndsRunOut) {
  WriteFile(Path("deep.scene"),
            "+ A\n"
            "  + B\n"
            "    + C\n"
            "      + D\n"
            "        - E\n"
            "  - F\n"
            "+ G\n"
            "  + H\n"
            "    + I\n"
            "- J\n"
            "+ K\n"
            "  + L\n"
            "    + O\n"
            "      + P\n"
            "        - Q\n"
            "+ M\n"
            "- N\n");
  ExpectJoinsAsThePlainRestore(Path("deep.scene"));
  // The replays run out before the levels do: with 1 end a level K's chain stops at P, the level
  // its root's place leaves no end for; with 2, A's stops at D too.
  const std::string session = Path("s.session");
  const std::string one = Run({"join", "--lazy-children", "1", session}).Out;
  const std::string two = Run({"join", "--lazy-children", "2", session}).Out;
  EXPECT_NE(one.find("    + O\n      - P\n"), std::string::npos) << one;
  EXPECT_NE(one.find("    + C\n      + D\n"), std::string::npos) << one;
  EXPECT_NE(two.find("    + C\n      - D\n"), std::string::npos) << two;
}

TEST_F(LazyChildrenJoinTest, CountIsCheckedBeforeAnythingRuns) {
  const std::string session = Share(kExamples + "assembly.scene");
  for (const std::string bad : {"-1", "x", "", "1000001", "99999999999", "1e3", " 1"}) {
    SCOPED_TRACE("'" + bad + "'");
    Result result = Run({"join", "--lazy-children", bad, session});
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Err.rfind("collab-host: join: --lazy-children takes a count of replay "
                               "ends from 0 to 1000000, not '" +
                                   bad + "'",
                               0),
              0u)
        << result.Err;
    EXPECT_EQ(result.Out, "");
  }
  Result missing = Run({"join", session, "--lazy-children"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Err.rfind("collab-host: join: --lazy-children needs a value", 0), 0u)
      << missing.Err;
  // Neither share nor dump takes it, in either form, nor does the program before a command.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"share", kExamples + "assembly.scene", "-o", Path("o"), "--lazy-children=1"},
           {"share", kExamples + "assembly.scene", "--lazy-children", "1", "-o", Path("o")},
           {"dump", session, "--lazy-children=1"},
           {"--lazy-children", "1", "join", session}}) {
    SCOPED_TRACE(args[0]);
    Result refused = Run(args);
    EXPECT_EQ(refused.Status, 2);
    EXPECT_NE(refused.Err.find("unknown option '--lazy-children'"), std::string::npos)
        << refused.Err;
    EXPECT_EQ(refused.Out, "");
  }
  EXPECT_FALSE(fs::exists(Path("o")));
  Result largest = Run({"join", "--lazy-children=1000000", session});
  EXPECT_EQ(largest.Status, 0) << largest.Err;
  EXPECT_EQ(largest.Out, PlainJoin(session, 1000000));
}

// The program help names its two commands; theirs list it without them, the others not at all.
TEST_F(LazyChildrenJoinTest, HelpsListItForJoinAndDemoOnly) {
  const std::string head = "  --lazy-children N     ";
  Result program = Run({"--help"});
  EXPECT_NE(program.Out.find(head + "demo, join: restore on a host"), std::string::npos)
      << program.Out;
  for (const char* command : {"demo", "join", "share", "dump"}) {
    SCOPED_TRACE(command);
    Result own = Run({command, "--help"});
    ASSERT_EQ(own.Status, 0) << own.Err;
    const bool takes = std::string(command) == "demo" || std::string(command) == "join";
    EXPECT_EQ(own.Out.find(head + "restore on a host") != std::string::npos, takes) << own.Out;
    EXPECT_EQ(own.Out.find("lazy-children") != std::string::npos, takes) << own.Out;
  }
}

TEST_F(LazyChildrenJoinTest, DemoJoinsOnTheSameHost) {
  Result demo = Run({"demo", "--lazy-children", "1000000", kExamples + "assembly.scene"});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  // Only the roots, expanded by the pass that follows their replay, come back expanded.
  EXPECT_NE(demo.Out.find("ended expanded:  2 of 11"), std::string::npos) << demo.Out;
  Result plain = Run({"demo", kExamples + "assembly.scene"});
  EXPECT_NE(plain.Out.find("ended expanded:  11 of 11"), std::string::npos) << plain.Out;
}

}  // namespace
