// SPDX-License-Identifier: Apache-2.0
// The scene-query service: log capture, replay of good and hostile logs, completion modes, the
// service's knobs and the query-callback base's progress display.
#include "WorldTestSupport.h"
#include "ZAVStandInScene.h"
#include "ZAVUNICmdServices.h"

using namespace ZAVStandIn;
using namespace WorldTest;
using JORSupport::SceneQueryService;

namespace {

// Bike's subtree is the first 6 nodes and Trailer is root 2; the tests use both numbers.
constexpr const char* kSource =
    "+ Bike\n"
    "  + Frame | Steel\n"
    "    - Tube.1\n"
    "    + Tube.2\n"
    "  -\n"
    "  - Wheel.1\n"
    "- Trailer\n";

// Two windows on one Desktop: logs are taken from _Source and replayed into _Target, which starts
// empty. Growth is therefore checked on _Target alone, while _Source keeps giving the same logs.
class LogReplayTest : public ::testing::Test {
 protected:
  LogReplayTest() {
    _Source = OpenScene(kSource);
    // The window comes back through the first argument, which must be set before NewCallback asks
    // it for its editor.
    ZAVUNICmdServices::CreateDefaultWindow(_Target, nullptr);
  }
  // A new callback for the target editor, handed over with its creation reference.
  JORUniOperationCB* NewCallback(CallbackLog& ioLog) {
    // The callback keeps the address of ioLog, so the log must outlive it, also when completion is
    // deferred.
    return new RecordingCallback(_Target->GetEditor(), &ioLog);
  }
  std::string SourceLog(int iRoot = 1) { return Capture(EditorOf(_Source), iRoot).Text; }

  Desktop _Desktop;
  ZAVFrmNavigGraphicWindow* _Source = nullptr;
  ZAVFrmWindow* _Target = nullptr;
};

TEST_F(LogReplayTest, LogRoundTripKeepsLabelsAndStructureAllCollapsed) {
  ScopedLines odd(FindNode(_Source, "Bike/FrameSteel/Tube.1"), {"tab\there", "back\\slash\nnew"});
  Captured captured = Capture(EditorOf(_Source), 1);
  ASSERT_EQ(captured.Result, S_OK);
  ASSERT_TRUE(captured.HasText);
  // The length counts the closing NUL.
  EXPECT_EQ(captured.Length, captured.Text.size() + 1);

  CallbackLog log;
  EXPECT_EQ(Replay(captured.Text, NewCallback(log)).Result, S_OK);
  EXPECT_EQ(log.Ends, std::vector<HRESULT>{S_OK});
  EXPECT_EQ(log.ObjectCounts, std::vector<int>{1});
  // Nothing holds the callback once the replay is over: its creation reference has been given up
  // too.
  EXPECT_TRUE(log.Destroyed);

  Scene source = SceneOfWindow(_Source);
  Scene restored = SceneOfWindow(_Target);
  source.Nodes.resize(6);  // the Bike subtree
  // The log carries no expansion state, so a restored tree is collapsed throughout, while depths
  // and separate lines survive.
  for (SceneNode& node : source.Nodes) node.Expanded = false;
  EXPECT_EQ(restored, source);

  // A second replay appends a second root: the tree grows.
  CallbackLog again;
  Replay(SourceLog(2), NewCallback(again));
  Scene grown = SceneOfWindow(_Target);
  EXPECT_EQ(grown.RootCount(), 2);
  EXPECT_EQ(grown.Nodes.back().Label(), "Trailer");
  EXPECT_EQ(grown.Nodes.back().Depth, 0);
}

TEST_F(LogReplayTest, DeepestAllowedLogReplaysWithoutRecursion) {
  // The depths run from 0 to kMaxSceneDepth inclusive, which makes kMaxSceneDepth + 1 rows, and
  // the header must name exactly that count. With a limit of 3 it would be 4 rows.
  std::string text = "ZAVSCENELOG 1 " + std::to_string(kMaxSceneDepth + 1) + "\n";
  for (int depth = 0; depth <= kMaxSceneDepth; ++depth) text += std::to_string(depth) + "\tN\n";
  CallbackLog log;
  EXPECT_EQ(Replay(text, NewCallback(log)).Result, S_OK);
  EXPECT_EQ(SceneOfWindow(_Target).Nodes.size(), size_t(kMaxSceneDepth + 1));
}

TEST_F(LogReplayTest, StreamLogAnswersPerRoot) {
  struct Row {
    const char* Name;
    StreamLogAnswer Answer;
    bool UseFlagScene;
    const char* FlagScene;
    HRESULT Result;
    bool HasText;
    const char* Text;
    uint32_t Length;
  };
  // Length follows the text plus its NUL, 4 for "xyz" and 5 for "kept", unless the answer sets its
  // own, as the row with length 0 does. A text can come with a failure code, so Result and HasText
  // are checked apart.
  const Row kRows[] = {
      {"refuse flag", {}, true, "- A {refuse}\n", S_FALSE, false, "", 0},
      {"fail flag", {}, true, "- A {fail}\n", E_FAIL, false, "", 0},
      {"empty flag", {}, true, "- A {empty}\n", S_OK, false, "", 0},
      {"two with a text", StreamLogAnswer::WithText(2, "xyz"), false, "", 2, true, "xyz", 4},
      {"text of length 0", StreamLogAnswer::WithText(S_OK, "abc", 0), false, "", S_OK, true, "abc",
       0},
      {"failure", StreamLogAnswer::Of(E_INVALIDARG), false, "", E_INVALIDARG, false, "", 0},
      {"failure with a text", StreamLogAnswer::WithText(E_FAIL, "kept"), false, "", E_FAIL, true,
       "kept", 5},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.Name);
    ZAVUNIEditor* editor = EditorOf(row.UseFlagScene ? OpenScene(row.FlagScene) : _Source);
    std::unique_ptr<ScopedStreamLogAnswer> answer;
    // Made only for rows without a flag scene, hence the pointer. It dies at the end of each pass,
    // so one row's answer does not reach the next.
    if (!row.UseFlagScene) answer = std::make_unique<ScopedStreamLogAnswer>(editor, 1, row.Answer);
    Captured captured = Capture(editor, 1);
    EXPECT_EQ(captured.Result, row.Result);
    EXPECT_EQ(captured.HasText, row.HasText);
    EXPECT_EQ(captured.Text, row.Text);
    EXPECT_EQ(captured.Length, row.Length);
  }
  // Undone: the source root gives its own log again; every call was recorded by root index.
  EXPECT_EQ(Capture(EditorOf(_Source), 2).Text, "ZAVSCENELOG 1 1\n0\tTrailer\n");
  // Seven rows asked for root 1, then the check above asked for root 2.
  EXPECT_EQ(StreamLogCalls(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 2}));
  // The text of the failure is still the service's, until the Desktop ends.
  EXPECT_EQ(LogsKeptByService(), std::vector<std::string>{"kept"});
}

TEST_F(LogReplayTest, MalformedAndHostileLogsFailWithoutGrowth) {
  // One row more than the deepest log allowed, with a matching count, so that only the nesting is
  // at fault.
  std::string deep = "ZAVSCENELOG 1 " + std::to_string(kMaxSceneDepth + 2) + "\n";
  for (int depth = 0; depth <= kMaxSceneDepth + 1; ++depth) deep += std::to_string(depth) + "\tN\n";
  // Most rows below spoil one thing in an otherwise good log, so the failure can be put down to
  // it.
  const std::string kHead = "ZAVSCENELOG 1 ";
  struct Row {
    const char* Name;
    std::string Log;
    long Length;  // -1: the text's size plus its NUL
  };
  // The count with too many digits is 2^64 + 1, which would wrap to 1 in 64 bits and then fit the
  // single row. The row without a NUL has 6 bytes after kHead but passes 5, so the length ends
  // before the terminator. The raw NUL is appended as a std::string because a literal would end
  // there.
  const Row kRows[] = {
      {"empty", "", -1},
      {"bad header", "SCENELOG 1 1\n0\tA\n", -1},
      {"zero count", kHead + "0\n", -1},
      {"huge count", kHead + "999999999\n0\tA\n", -1},
      {"count with too many digits", kHead + "18446744073709551617\n0\tA\n", -1},
      {"count above the rows", kHead + "3\n0\tA\n1\tB\n", -1},
      {"rows above the count", kHead + "1\n0\tA\n1\tB\n", -1},
      {"truncated row", kHead + "1\n0\tA", -1},
      {"truncated escape", kHead + "1\n0\tA\\x4", -1},
      {"bad escape", kHead + "1\n0\tA\\q\n", -1},
      {"raw control byte", kHead + "1\n0\tA\x01\n", -1},
      {"escaped NUL in a line", kHead + "1\n0\tR\\x00S\n", -1},
      {"escaped NUL in a later row", kHead + "2\n0\tA\n1\tB\tC\\x00\n", -1},
      {"first row below the root", kHead + "1\n1\tA\n", -1},
      {"second root", kHead + "2\n0\tA\n0\tB\n", -1},
      {"level skipped", kHead + "2\n0\tA\n2\tB\n", -1},
      {"negative depth", kHead + "2\n0\tA\n-1\tB\n", -1},
      {"depth overflow", kHead + "2\n0\tA\n99999999999999999999\tB\n", -1},
      {"nesting beyond the limit", deep, -1},
      {"NUL inside the rows", kHead + "2\n0\tA\n" + std::string(1, '\0') + "1\tB\n", -1},
      {"no NUL within the length", kHead + "1\n0\tA\n", long(kHead.size() + 5)},
      {"length 0", kHead + "1\n0\tA\n", 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.Name);
    CallbackLog log;
    HRESULT result = Replay(row.Log, NewCallback(log), row.Length).Result;
    // Failure codes are negative HRESULTs; which one is left open, but the callback must be told
    // the same one exactly once.
    EXPECT_LT(result, 0);
    EXPECT_EQ(log.Ends, std::vector<HRESULT>{result});
    EXPECT_TRUE(log.Destroyed);
  }
  // Checked after all rows: even logs that go wrong only in a later row leave no partial tree, so
  // nodes may be added only once the whole log has been accepted.
  EXPECT_EQ(FormatWindow(_Target), "");
}

TEST_F(LogReplayTest, DeferredCompletionWaitsForThePump) {
  ScopedCompletionMode deferred(CompletionMode::Deferred);
  CallbackLog log;
  // S_OK only says that the log was taken; the tree grows and the callback hears of it in Pump.
  EXPECT_EQ(Replay(SourceLog(), NewCallback(log)).Result, S_OK);
  EXPECT_TRUE(log.Ends.empty());
  EXPECT_FALSE(log.Destroyed);  // the service holds its own reference meanwhile
  EXPECT_EQ(PendingReplays(), 1);
  EXPECT_EQ(FormatWindow(_Target), "");
  // Pump returns how many replays it completed.
  EXPECT_EQ(Pump(), 1);
  EXPECT_EQ(log.Ends, std::vector<HRESULT>{S_OK});
  EXPECT_TRUE(log.Destroyed);
  EXPECT_EQ(PendingReplays(), 0);
  // The seven characters are the whole first line, with the - of a collapsed node.
  EXPECT_EQ(FormatWindow(_Target).substr(0, 7), "- Bike\n");
}

TEST_F(LogReplayTest, HeldCompletionsAreReleasedOneByOne) {
  ScopedCompletionMode deferred(CompletionMode::Deferred);
  CallbackLog first, second;
  {
    ScopedHoldCompletions hold;
    Replay(SourceLog(1), NewCallback(first));
    Replay(SourceLog(2), NewCallback(second));
    EXPECT_EQ(HeldCompletions(), 2);
    // Held replays still count as pending, yet Pump passes them over and returns 0.
    EXPECT_EQ(PendingReplays(), 2);
    EXPECT_EQ(Pump(), 0);
    // Released in the order they were held: the first replay ends and adds its root, the second
    // stays untouched.
    ASSERT_TRUE(ReleaseNextCompletion());
    EXPECT_EQ(first.Ends.size(), 1u);
    EXPECT_TRUE(second.Ends.empty());
    EXPECT_EQ(SceneOfWindow(_Target).RootCount(), 1);
    EXPECT_EQ(PendingReplays(), 1);
  }
  // The one still held goes back to the deferred way at scope exit.
  EXPECT_EQ(HeldCompletions(), 0);
  EXPECT_FALSE(ReleaseNextCompletion());
  EXPECT_TRUE(second.Ends.empty());
  // Leaving the scope completed nothing by itself; the second replay needed this Pump.
  EXPECT_EQ(Pump(), 1);
  EXPECT_EQ(second.Ends.size(), 1u);
  EXPECT_EQ(SceneOfWindow(_Target).RootCount(), 2);
  EXPECT_EQ(PendingReplays(), 0);
}

TEST_F(LogReplayTest, NullCallbackGrowsTheCurrentEditorWithoutEndOperation) {
  EXPECT_EQ(Replay(SourceLog(2), nullptr).Result, S_OK);
  // With no callback to name an editor, the log lands in the target window.
  EXPECT_EQ(FormatWindow(_Target), "- Trailer\n");
  ASSERT_EQ(UnstreamCalls().size(), 1u);
  EXPECT_FALSE(UnstreamCalls()[0].HadCallback);
}

TEST_F(LogReplayTest, GoodLogWithoutUniversalEditorAddsNothing) {
  CallbackLog log;
  // The log is good and only the editor is of the wrong kind, so the error comes from the
  // callback's editor. The callback is still ended with that code.
  EXPECT_EQ(Replay(SourceLog(2), new RecordingCallback(MakePlainEditor(), &log)).Result,
            E_INVALIDARG);
  EXPECT_EQ(log.Ends, std::vector<HRESULT>{E_INVALIDARG});
  EXPECT_EQ(FormatWindow(_Target), "");
}

TEST_F(LogReplayTest, ServiceKnobs) {
  std::string text = SourceLog(2);
  {
    // The set answer wins over a good log: the tree stays empty and the callback receives E_FAIL.
    // Taking over the buffer is independent of success.
    ScopedUnstreamAnswer answer(E_FAIL);
    ScopedBufferTakeover takeover;
    CallbackLog log;
    Replayed replayed = Replay(text, NewCallback(log));
    EXPECT_EQ(replayed.Result, E_FAIL);
    EXPECT_TRUE(replayed.BufferTaken);
    EXPECT_EQ(log.Ends, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(FormatWindow(_Target), "");
  }
  {
    // Only the callback sees the base's answer; the replay still returns S_OK and Trailer is
    // added.
    ScopedBaseEndOperationAnswer base(E_INVALIDARG);
    CallbackLog log;
    Replayed replayed = Replay(text, NewCallback(log));
    EXPECT_EQ(replayed.Result, S_OK);
    EXPECT_FALSE(replayed.BufferTaken);
    EXPECT_EQ(log.BaseAnswer, E_INVALIDARG);
    EXPECT_EQ(FormatWindow(_Target), "- Trailer\n");
  }
  ASSERT_EQ(UnstreamCalls().size(), 2u);
  // Index 1 is the second block's call. The recorded text includes the NUL, so it is one longer
  // than the log.
  EXPECT_EQ(UnstreamCalls()[1].Text, text + '\0');
  EXPECT_EQ(UnstreamCalls()[1].Length, text.size() + 1);
  EXPECT_TRUE(UnstreamCalls()[1].HadCallback);
  // Both blocks reached the base, the failed replay included.
  EXPECT_EQ(BaseEndOperationCalls(), 2);
  {
    ScopedNoService none;
    EXPECT_EQ(JORUniSceneQueryServices::Factory(), nullptr);
  }
  // The service is back as soon as the guard has gone.
  EXPECT_TRUE(!!SceneQueryService());
}

// A plain TEST, because the Desktop has to end inside the body to be checked.
TEST(LogReplayTeardownTest, DesktopEndDeliversPendingCompletions) {
  // Outside the block on purpose: the callback writes to it while the Desktop ends.
  CallbackLog log;
  {
    Desktop desktop(CompletionMode::Deferred);
    ZAVFrmWindow* target = nullptr;
    ZAVUNICmdServices::CreateDefaultWindow(target, nullptr);
    Replay("ZAVSCENELOG 1 1\n0\tA\n", new RecordingCallback(target->GetEditor(), &log));
    EXPECT_TRUE(log.Ends.empty());
  }
  EXPECT_EQ(log.Ends, std::vector<HRESULT>{S_OK});
  EXPECT_TRUE(log.Destroyed);
  EXPECT_EQ(PendingReplays(), 0);
}

TEST_F(LogReplayTest, ProgressDisplayCopiesTheCountAndReachesTheSink) {
  std::vector<ProgressEvent> shown;
  // The sink holds a reference to shown, so it is taken off again before shown goes out of scope.
  SetProgressSink([&](const ProgressEvent& iEvent) { shown.push_back(iEvent); });
  CallbackLog log;
  auto callback =
      ZAVVar<RecordingCallback>::Adopt(new RecordingCallback(_Target->GetEditor(), &log));
  {
    // The variable is both changed and gone before the count is read, so a kept pointer would show
    // up.
    int count = 3;
    callback->SetMultipleOperation(count);
    count = 7;  // the callback kept its own copy
  }
  EXPECT_EQ(callback->GetNumberOfOperations(), 3);
  callback->StartExpandProgressUI(SceneQueryService().Get());
  callback->StopExpandProgressUI();
  callback->StopExpandProgressUI();
  SetProgressSink(nullptr);
  ASSERT_EQ(ProgressEvents().size(), 3u);
  EXPECT_EQ(ProgressEvents()[0].What, ProgressEvent::Start);
  EXPECT_EQ(ProgressEvents()[0].Count, 3);
  EXPECT_EQ(ProgressEvents()[1].What, ProgressEvent::Stop);
  // A stop carries the id of the start it ends.
  EXPECT_EQ(ProgressEvents()[1].Id, ProgressEvents()[0].Id);
  EXPECT_EQ(ProgressEvents()[2].Id, 0);  // nothing was running any more
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(callback->CancelOperation(), E_NOTIMPL);
}

}  // namespace

// A session of more logs than the records keep: the first kMaxRecords of each record stay, the
// sinks see every event and every end still names its own call.
TEST_F(LogReplayTest, RecordsKeepTheirFirstItemsAndSinksSeeEveryOne) {
  const size_t logs = kMaxRecords + 5;
  size_t progress = 0, ends = 0;
  int lastCall = 0;
  SetProgressSink([&](const ProgressEvent&) { ++progress; });
  SetReplayEndSink([&](const ReplayEnd& iEnd) {
    ++ends;
    lastCall = iEnd.Call;
  });
  CallbackLog log;
  for (size_t k = 0; k < logs; ++k) {
    RecordingCallback* callback = new RecordingCallback(_Target->GetEditor(), &log);
    // Only the start is called here; the matching stop follows without a call from the test, which
    // gives the 2 * logs events below.
    callback->StartExpandProgressUI(nullptr);
    // "-" is no valid log, so each replay fails without growing the target and the loop stays
    // cheap.
    Replay("-", callback);
  }
  // Both sinks capture locals by reference and must not outlive them.
  SetProgressSink(nullptr);
  SetReplayEndSink(nullptr);
  EXPECT_EQ(ends, logs);
  // Calls are numbered from 1 and go on past kMaxRecords, so a call number is not always an index
  // into the records.
  EXPECT_EQ(lastCall, int(logs));
  EXPECT_EQ(progress, 2 * logs);
  EXPECT_EQ(UnstreamCalls().size(), kMaxRecords);
  EXPECT_EQ(ReplayEnds().size(), kMaxRecords);
  EXPECT_EQ(ProgressEvents().size(), kMaxRecords);
  EXPECT_EQ(UnstreamCalls().back().Text, std::string("-") + '\0');
}
