// SPDX-License-Identifier: Apache-2.0
// From-stream entry and log replay: the log section, the restore window, one replay per log, and
// the expansion section read after the last pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "JORUniSceneQueryServices.h"
#include "RestoreTestSupport.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

using namespace JORRestoreTest;
using namespace JORSupport;
using ZAVStandIn::Streamer;
using Op = Streamer::Op;

namespace {

class ReplayTest : public ::testing::Test {
 protected:
  ZAVStandIn::Desktop _Desktop;
  const std::vector<std::string> _Logs = LogsOf(kExampleCollapsedTree);  // R1's and R2's
};

// ---- Reading that ends before the passes ----

struct EarlyEnd {
  const char* Name;
  Items Stream;
  void (*Setup)(Streamer& ioStreamer, Faults& oFaults);  // may be null
  int WindowCalls;
  int FactoryCalls;
  int ItemsRead;
  bool WindowOpened;
};

TEST_F(ReplayTest, EndsEarlyWithoutCountWindowEditorOrService) {
  const Items logAndSection = Concat(LogSection({_Logs[0]}), Section({{"R1"}}));
  const EarlyEnd cases[] = {
      {"L = 0", Concat({Int(0)}, Section({{"R1"}})), nullptr, 0, 0, 1, false},
      {"negative L", Concat({Int(-3)}, Section({{"R1"}})), nullptr, 0, 0, 1, false},
      {"first ReadInt failing", logAndSection,
       [](Streamer& s, Faults&) { s.SetNthAnswer(Op::ReadInt, 1, E_FAIL); }, 0, 0, 0, false},
      {"no window", logAndSection,
       [](Streamer&, Faults& f) {
         f.emplace_back(
             ZAVStandIn::ScopedDefaultWindowFault(ZAVStandIn::DefaultWindowFault::NullWindow));
       },
       1, 0, 1, false},
      {"window without editor", logAndSection,
       [](Streamer&, Faults& f) {
         f.emplace_back(ZAVStandIn::ScopedDefaultWindowFault(
             ZAVStandIn::DefaultWindowFault::WindowWithoutEditor));
       },
       1, 0, 1, true},
      {"no service", logAndSection,
       [](Streamer&, Faults& f) { f.emplace_back(ZAVStandIn::ScopedNoService()); }, 1, 1, 1, true},
  };
  for (const EarlyEnd& c : cases) {
    SCOPED_TRACE(c.Name);
    // A window whose R1 a wrongly applied expansion would expand, and a list it would replace.
    ZAVFrmWindow* prior = ZAVStandIn::OpenScene(kExampleCollapsedTree);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    ASSERT_EQ(ReadSection(*restorer, Section({{"Z"}})), S_OK);
    const int windowCalls = ZAVStandIn::CreateDefaultWindowCalls();
    const int factoryCalls = ZAVStandIn::FactoryCalls();
    const long requests = ZAVStandIn::ExpandRequestCount();
    ZAVStandIn::Streamer_var streamer = StreamOf(c.Stream);
    Faults faults;
    if (c.Setup) c.Setup(*streamer, faults);
    ZAVIBBStreamer_var handle = HandleOf(streamer);

    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

    EXPECT_EQ(streamer->CallCount(Op::ReadInt), 1);
    EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 0);
    EXPECT_EQ(streamer->ItemsRead(), c.ItemsRead);
    EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls() - windowCalls, c.WindowCalls);
    EXPECT_EQ(ZAVStandIn::FactoryCalls() - factoryCalls, c.FactoryCalls);
    EXPECT_TRUE(ZAVStandIn::UnstreamCalls().empty());
    EXPECT_EQ(Labels(*restorer), std::vector<std::string>{"Z"});
    EXPECT_EQ(ZAVStandIn::ExpandRequestCount(), requests);
    ZAVFrmWindow* current = ZAVStandIn::CurrentWindow();
    EXPECT_EQ(current != prior, c.WindowOpened);
    // An opened window stays open, and empty.
    if (c.WindowOpened) {
      EXPECT_EQ(ZAVStandIn::FormatWindow(current), "");
    }
  }
}

// ---- The passes ----

// One join: the stream, the knobs, and what the join leaves. Each row is a test of its own,
// named by Id.
struct PassCase {
  const char* Id;
  Items Stream;
  std::function<void(Streamer&, Faults&)> Setup;  // may be empty
  bool FirstAllocationFails;                      // the first pass's callback cannot be made
  // The logs handed to UnstreamLog, in order, and the one (from 1; 0: none) handed over without
  // a callback.
  std::vector<std::string> Replayed;
  size_t ReplayedWithoutCallback;
  std::vector<std::string> Progress;  // ProgressLog()
  std::vector<std::string> Labels;    // the extension's list afterwards
  std::string Tree;                   // the current window afterwards
  int ItemsRead;                      // where the join leaves the stream
  // Host calls, where their count is the behaviour.
  std::optional<int> LengthQueries;    // GetNextStringLength: where the passes end
  std::optional<int> OperationsEnded;  // the base EndOperation: one per callback that ended
};

void PrintTo(const PassCase& iCase, std::ostream* oOut) {
  *oOut << iCase.Id;
}

// What the replays of R1's and R2's logs build, all collapsed, and R1's with R1 expanded.
const std::string kR1 = "- R1\n  - A\n    - C\n    - D\n  - B\n    - E\n";
const std::string kR1Expanded = "+ R1\n  - A\n    - C\n    - D\n  - B\n    - E\n";
const std::string kR2 = "- R2\n";

const std::vector<PassCase>& PassCases() {
  static const std::vector<PassCase> cases = [] {
    const std::vector<std::string> logs = LogsOf(kExampleCollapsedTree);
    const Items logsThenR1 = Concat(LogSection(logs), Section({{"R1"}}));
    const std::vector<std::string> twoDisplays = {"start#1/2", "stop#1", "start#2/2", "stop#2"};
    const std::vector<std::string> firstDisplay = {"start#1/2", "stop#1"};
    // Rows: the id; the stream, its knobs, whether the first allocation fails; then the logs
    // replayed, the one without callback, the progress log, the label list, the tree, the
    // items read, and the counts where they are the behaviour.
    // clang-format off
    return std::vector<PassCase>{
        // Each replay grows the editor its callback was made with, the restore window's.
        {"ReplaysEachLogIntoANewWindowThenRestoresTheExpansion",
         Concat(LogSection(logs), Section(ExampleRecords())), nullptr, false,
         logs, 0, twoDisplays, {"R1", "A", "R1", "C", "A", "R1"}, kExampleRestoredTree, 13,
         std::nullopt, 2},
        // The second log is still unread where the section should begin.
        {"LengthZeroInPassOneLeavesTheLogForPassTwo",
         logsThenR1, [](Streamer& s, Faults&) { s.AnnounceNthLength(1, 0); }, false,
         {logs[0]}, 0, firstDisplay, {}, kR1, 2,
         std::nullopt, std::nullopt},
        // No callback for the failed pass.
        {"FailedReadStringSkipsThatLogAndTheNextPassGoesOn",
         logsThenR1, [](Streamer& s, Faults&) { s.SetNthAnswer(Op::ReadString, 1, E_FAIL); },
         false,
         {logs[0]}, 0, firstDisplay, {}, kR1, 2,
         std::nullopt, std::nullopt},
        // The restore works on the current window: kept one that shows the tree, not the empty
        // restore window.
        {"SectionIsReadAndAppliedWhenEveryPassIsSkipped",
         Concat({Int(2)}, Section({{"R1"}})),
         [](Streamer& s, Faults& f) {
           s.AnnounceNthLength(1, 0);
           s.AnnounceNthLength(2, -1);
           f.emplace_back(
               ZAVStandIn::ScopedCurrentWindow(ZAVStandIn::OpenScene(kExampleCollapsedTree)));
         },
         false,
         {}, 0, {}, {"R1"}, kR1Expanded + kR2, 4,
         std::nullopt, std::nullopt},
        // The first pass's callback is the call's first object of the module: that replay has
        // no display to start and no operation to end.
        {"MissingCallbackStillReplaysWithoutProgressOrExpansionAtItsEnd",
         logsThenR1, nullptr, true,
         logs, 1, firstDisplay, {"R1"}, kR1Expanded + kR2, 6,
         std::nullopt, 1},
        // Its last byte is made NUL, so the service finds the log's end within its length.
        {"LogFillingItsBufferWithoutNulIsHandedOverWithItsLastByteNul",
         logsThenR1, [](Streamer& s, Faults&) { s.FillNthRead(1, '#'); }, false,
         logs, 0, twoDisplays, {"R1"}, kR1Expanded + kR2, 6,
         std::nullopt, std::nullopt},
        // Freeing the buffer twice, or not at all, shows under the sanitizers.
        {"BufferIsFreedWhenTheServiceLeavesIt",
         logsThenR1, nullptr, false,
         logs, 0, twoDisplays, {"R1"}, kR1Expanded + kR2, 6,
         std::nullopt, std::nullopt},
        {"BufferIsLeftToTheServiceThatTookItOver",
         logsThenR1,
         [](Streamer&, Faults& f) { f.emplace_back(ZAVStandIn::ScopedBufferTakeover()); }, false,
         logs, 0, twoDisplays, {"R1"}, kR1Expanded + kR2, 6,
         std::nullopt, std::nullopt},
        // The mended fault: a log count that the stream does not hold. The passes end at the
        // first length that cannot be had, then the section is read from there.
        {"HugeLogCountWithNothingBehindItIsRestoredAtOnce",
         {Int(INT32_MAX)}, nullptr, false,
         {}, 0, {}, {}, "", 1,
         1, std::nullopt},
        {"HugeLogCountGoesOnWithTheSectionAfterTheLastLog",
         Concat({Int(INT32_MAX), Text(logs[0])}, Section({{"R1"}})), nullptr, false,
         {logs[0]}, 0, {"start#1/2147483647", "stop#1"}, {"R1"}, kR1Expanded, 5,
         3, std::nullopt},
        // The section's first count meets the first log.
        {"FailedLengthEndsThePassesAndTheSectionIsReadNext",
         logsThenR1,
         [](Streamer& s, Faults&) { s.SetNthAnswer(Op::GetNextStringLength, 1, E_FAIL); }, false,
         {}, 0, {}, {}, "", 1,
         1, std::nullopt},
    };
    // clang-format on
  }();
  return cases;
}

class ReplayPassTest : public ::testing::TestWithParam<PassCase> {
 protected:
  ZAVStandIn::Desktop _Desktop;
};

TEST_P(ReplayPassTest, JoinReplaysShowsAndExpandsAsTheCaseSays) {
  const PassCase& c = GetParam();
  ZAVStandIn::Streamer_var streamer = StreamOf(c.Stream);
  Faults faults;
  if (c.Setup) c.Setup(*streamer, faults);
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<JORUniSceneQueryServices> service = SceneQueryService();
  ASSERT_TRUE(!!service);
  const ULONG serviceReferences = RefCount(service.Get());
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  {
    std::optional<ZAVStandIn::FailNthAllocation> failFirst;
    if (c.FirstAllocationFails) failFirst.emplace(1);
    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    if (failFirst) {
      EXPECT_TRUE(failFirst->Fired());
    }
  }

  // One restore window, whatever the passes do.
  EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls(), 1);
  const std::vector<ZAVStandIn::UnstreamCall>& calls = ZAVStandIn::UnstreamCalls();
  ASSERT_EQ(calls.size(), c.Replayed.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("replay " + std::to_string(i + 1));
    EXPECT_EQ(calls[i].Text, c.Replayed[i] + '\0');
    EXPECT_EQ(calls[i].Length, c.Replayed[i].size() + 1);
    EXPECT_EQ(calls[i].HadCallback, c.ReplayedWithoutCallback != i + 1);
  }
  EXPECT_EQ(ProgressLog(), c.Progress);
  EXPECT_EQ(Labels(*restorer), c.Labels);
  EXPECT_EQ(ZAVStandIn::FormatWindow(ZAVStandIn::CurrentWindow()), c.Tree);
  EXPECT_EQ(streamer->ItemsRead(), c.ItemsRead);
  // Every reference to the service that the join took is given back.
  EXPECT_EQ(RefCount(service.Get()), serviceReferences);
  if (c.LengthQueries) {
    EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), *c.LengthQueries);
  }
  if (c.OperationsEnded) {
    EXPECT_EQ(ZAVStandIn::BaseEndOperationCalls(), *c.OperationsEnded);
  }
}

INSTANTIATE_TEST_SUITE_P(Passes, ReplayPassTest, ::testing::ValuesIn(PassCases()),
                         [](const ::testing::TestParamInfo<PassCase>& iInfo) {
                           return std::string(iInfo.param.Id);
                         });

// ---- A reused extension ----

// Replays that end inside UnstreamLog run before the new section is read. On an extension that
// read a stream before, they must not expand what that stream recorded.
TEST_F(ReplayTest, AReusedExtensionExpandsNothingByThePreviousStreamsList) {
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  ZAVStandIn::Streamer_var first = StreamOf(Concat(LogSection(_Logs), Section({{"R1"}})));
  ZAVIBBStreamer_var firstHandle = HandleOf(first);
  ASSERT_EQ(restorer->UnstreamDataStructure(firstHandle), S_OK);
  ASSERT_EQ(Labels(*restorer), std::vector<std::string>{"R1"});

  ZAVStandIn::Streamer_var second = StreamOf(Concat(LogSection(_Logs), Section({{"R2"}})));
  ZAVIBBStreamer_var secondHandle = HandleOf(second);
  const long requests = ZAVStandIn::ExpandRequestCount();
  EXPECT_EQ(restorer->UnstreamDataStructure(secondHandle), S_OK);

  EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls(), 2);
  EXPECT_EQ(ZAVStandIn::FormatWindow(ZAVStandIn::CurrentWindow()), kR1 + "+ R2\n");
  EXPECT_EQ(ZAVStandIn::ExpandRequestCount() - requests, 1);
  EXPECT_EQ(Labels(*restorer), std::vector<std::string>{"R2"});
}

// ---- Answers ----

struct AnswerCase {
  const char* Name;
  Items Stream;
  std::function<void(Streamer&, Faults&)> Setup;  // may be empty
  HRESULT Answer;
};

TEST_F(ReplayTest, ReplaySceneLogsAnswersTheCountOrTheLastCallOfTheLastPass) {
  const std::string log = _Logs[0];
  const AnswerCase cases[] = {
      {"count failing",
       {Int(1), Text(log)},
       [](Streamer& s, Faults&) { s.SetNthAnswer(Op::ReadInt, 1, E_OUTOFMEMORY); },
       E_OUTOFMEMORY},
      {"count 0 read with a positive code",
       {Int(0)},
       [](Streamer& s, Faults&) { s.SetNthAnswer(Op::ReadInt, 1, S_FALSE); },
       S_FALSE},
      {"no service",
       {Int(1), Text(log)},
       [](Streamer& s, Faults& f) {
         s.SetNthAnswer(Op::ReadInt, 1, S_FALSE);
         f.emplace_back(ZAVStandIn::ScopedNoService());
       },
       S_FALSE},
      {"last pass replayed", Concat({Int(1), Text(log)}, {Int(-1)}),
       [](Streamer&, Faults& f) { f.emplace_back(ZAVStandIn::ScopedUnstreamAnswer(S_FALSE)); },
       S_FALSE},
      {"last pass failing to replay", Concat({Int(1), Text(log)}, {Int(-1)}),
       [](Streamer&, Faults& f) { f.emplace_back(ZAVStandIn::ScopedUnstreamAnswer(E_FAIL)); },
       E_FAIL},
      {"last pass failing to read its log", Concat({Int(1), Text(log)}, {Int(-1)}),
       [](Streamer& s, Faults&) { s.SetNthAnswer(Op::ReadString, 1, E_OUTOFMEMORY); },
       E_OUTOFMEMORY},
      {"last pass announcing length 0", Concat({Int(2), Text(log), Text(log)}, {Int(-1)}),
       [](Streamer& s, Faults& f) {
         s.AnnounceNthLength(2, 0);
         f.emplace_back(ZAVStandIn::ScopedUnstreamAnswer(S_FALSE));
       },
       S_OK},
      {"passes ended by a failing length", Concat({Int(2), Text(log)}, {Int(-1)}),
       [](Streamer& s, Faults& f) {
         s.SetNthAnswer(Op::GetNextStringLength, 2, E_OUTOFMEMORY);
         f.emplace_back(ZAVStandIn::ScopedUnstreamAnswer(S_FALSE));
       },
       E_OUTOFMEMORY},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::Streamer_var streamer = StreamOf(c.Stream);
    Faults faults;
    if (c.Setup) c.Setup(*streamer, faults);
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    EXPECT_EQ(restorer->ReplaySceneLogs(handle), c.Answer);
  }
}

TEST_F(ReplayTest, EmptyHandleIsRefusedAndNothingIsCalled) {
  ZAVIBBStreamer_var empty;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  EXPECT_EQ(restorer->UnstreamDataStructure(empty), E_INVALIDARG);
  EXPECT_EQ(restorer->ReplaySceneLogs(empty), E_INVALIDARG);
  EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls(), 0);
  EXPECT_EQ(ZAVStandIn::FactoryCalls(), 0);
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
}

// ---- The navigation guard ----

TEST_F(ReplayTest, ReadsAndReplaysInsideTheNavigationGuard) {
  struct ModeCase {
    ZAVStandIn::CompletionMode Mode;
    std::vector<std::string> Depths;  // at each progress event
  };
  const ModeCase cases[] = {
      // Replays that end inside UnstreamLog end inside the guard ...
      {ZAVStandIn::CompletionMode::Synchronous, {"start 1", "stop 1", "start 1", "stop 1"}},
      // ... and those that end from the event queue, without one.
      {ZAVStandIn::CompletionMode::Deferred, {"start 1", "start 1", "stop 0", "stop 0"}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.Mode == ZAVStandIn::CompletionMode::Synchronous ? "synchronous" : "deferred");
    ZAVStandIn::ScopedCompletionMode mode(c.Mode);
    std::vector<std::string> depths;
    ScopedProgressSink sink([&depths](const ZAVStandIn::ProgressEvent& iEvent) {
      depths.push_back((iEvent.What == ZAVStandIn::ProgressEvent::Start ? "start " : "stop ") +
                       std::to_string(ZAVStandIn::NavigationUnlockDepth()));
    });
    ZAVStandIn::Streamer_var streamer =
        StreamOf(Concat(LogSection(_Logs), Section(ExampleRecords())));
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    // The last read, the section's end marker, came inside the guard; the guard is gone now.
    EXPECT_EQ(streamer->LastGuardDepth(), 1);
    EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
    ZAVStandIn::Pump();
    EXPECT_EQ(depths, c.Depths);
  }

  // A stream that ends at its first read reads it inside the guard too.
  ZAVStandIn::Streamer_var streamer = StreamOf({Int(0)});
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  EXPECT_EQ(NewRestorer()->UnstreamDataStructure(handle), S_OK);
  EXPECT_EQ(streamer->LastGuardDepth(), 1);
}

}  // namespace
