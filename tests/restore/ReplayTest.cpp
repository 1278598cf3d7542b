// From-stream entry and log replay: the log section, the restore window, one replay per log, and
// the expansion section read after the last pass.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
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
  // Built anew for each test and before _Logs. Tests that expect absolute counts, such as one
  // default window call, rely on those counts starting at zero.
  ZAVStandIn::Desktop _Desktop;
  const std::vector<std::string> _Logs = LogsOf(kExampleCollapsedTree);  // R1's and R2's
};

TEST_F(ReplayTest, ReplaysEachLogIntoANewWindowThenRestoresTheExpansion) {
  ZAVStandIn::Streamer_var streamer =
      StreamOf(Concat(LogSection(_Logs), Section(ExampleRecords())));
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<JORUniSceneQueryServices> service = SceneQueryService();
  ASSERT_TRUE(!!service);
  // Taken while the test holds its own reference; the equal count at the end shows that the
  // restore released each reference it took on the service.
  const ULONG serviceReferences = RefCount(service.Get());
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

  EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls(), 1);
  const std::vector<ZAVStandIn::UnstreamCall>& calls = ZAVStandIn::UnstreamCalls();
  ASSERT_EQ(calls.size(), 2u);
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("log " + std::to_string(i + 1));
    // The service gets the log with its terminating null, and the length counts that null: a log
    // of 10 characters arrives with length 11.
    EXPECT_EQ(calls[i].Text, _Logs[i] + '\0');
    EXPECT_EQ(calls[i].Length, _Logs[i].size() + 1);
    EXPECT_TRUE(calls[i].HadCallback);
  }
  // Each replay grew the editor its callback was made with: the restore window's.
  ZAVFrmWindow* window = ZAVStandIn::CurrentWindow();
  EXPECT_EQ(ZAVStandIn::FormatWindow(window), kExampleRestoredTree);
  EXPECT_EQ(ProgressLog(),
            (std::vector<std::string>{"start#1/2", "stop#1", "start#2/2", "stop#2"}));
  // One operation end for each of the two callbacks, matching the two stops in the progress log.
  EXPECT_EQ(ZAVStandIn::BaseEndOperationCalls(), 2);
  // The list is flat, with each path running from the node up to its root: R1, then A R1, then C A
  // R1.
  EXPECT_EQ(Labels(*restorer), (std::vector<std::string>{"R1", "A", "R1", "C", "A", "R1"}));
  EXPECT_EQ(RefCount(service.Get()), serviceReferences);
  int atEnd = 0;
  // Nothing may be left over: the section has to be read through its end marker, or whatever
  // follows in the stream would be misread.
  EXPECT_EQ(streamer->IsAtEnd(&atEnd), S_OK);
  EXPECT_NE(atEnd, 0);
}

// ---- Reading that ends before the passes ----

struct EarlyEnd {
  const char* Name;
  Items Stream;
  void (*Setup)(Streamer& ioStreamer, Faults& oFaults);  // may be null
  // Counts the attempts, so it is 1 even where the call yields no window; WindowOpened tells the
  // two apart.
  int WindowCalls;
  int FactoryCalls;
  // 0 when the first read fails, as a failed read leaves its item in the stream; 1 once the log
  // count has been taken.
  int ItemsRead;
  bool WindowOpened;
};

TEST_F(ReplayTest, EndsEarlyWithoutCountWindowEditorOrService) {
  // Holds a complete log and section, so a restore that read on past the point where it should end
  // would find items to read and show up in the counts.
  const Items logAndSection = Concat(LogSection({_Logs[0]}), Section({{"R1"}}));
  const EarlyEnd cases[] = {
      {"L = 0", Concat({Int(0)}, Section({{"R1"}})), nullptr, 0, 0, 1, false},
      {"negative L", Concat({Int(-3)}, Section({{"R1"}})), nullptr, 0, 0, 1, false},
      {"first ReadInt failing", logAndSection,
       [](Streamer& s, Faults&) { s.SetNthAnswer(Op::ReadInt, 1, E_FAIL); }, 0, 0, 0, false},
      {"no window", logAndSection,
       [](Streamer&, Faults& f) {
         // The fault lasts as long as the object does, so it is moved into the case's list; a
         // local one would be gone when the lambda returns, before the restore runs.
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
    // The counters run on from case to case, so each case measures its own share from here.
    const int windowCalls = ZAVStandIn::CreateDefaultWindowCalls();
    const int factoryCalls = ZAVStandIn::FactoryCalls();
    const long requests = ZAVStandIn::ExpandRequestCount();
    ZAVStandIn::Streamer_var streamer = StreamOf(c.Stream);
    Faults faults;
    if (c.Setup) c.Setup(*streamer, faults);
    ZAVIBBStreamer_var handle = HandleOf(streamer);

    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

    // A second ReadInt would be the section's first count, so a single call shows that the section
    // was not begun.
    EXPECT_EQ(streamer->CallCount(Op::ReadInt), 1);
    EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 0);
    EXPECT_EQ(streamer->ItemsRead(), c.ItemsRead);
    EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls() - windowCalls, c.WindowCalls);
    EXPECT_EQ(ZAVStandIn::FactoryCalls() - factoryCalls, c.FactoryCalls);
    EXPECT_TRUE(ZAVStandIn::UnstreamCalls().empty());
    // Reading the section would replace the list, so the Z put there beforehand must survive.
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

TEST_F(ReplayTest, LengthZeroInPassOneLeavesTheLogForPassTwo) {
  ZAVStandIn::Streamer_var streamer = StreamOf(Concat(LogSection(_Logs), Section({{"R1"}})));
  // Only the announced length is 0; the log itself stays at the head of the stream. Pass one
  // therefore reads nothing, and pass two gets the true length and reads the first log.
  streamer->AnnounceNthLength(1, 0);
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

  EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 2);
  EXPECT_EQ(streamer->CallCount(Op::ReadString), 1);
  ASSERT_EQ(ZAVStandIn::UnstreamCalls().size(), 1u);
  EXPECT_EQ(ZAVStandIn::UnstreamCalls()[0].Text, _Logs[0] + '\0');
  // The display is still given 2 operations: the number comes from the log count in the stream,
  // not from the replays that take place.
  EXPECT_EQ(ProgressLog(), (std::vector<std::string>{"start#1/2", "stop#1"}));
  // The second log is still unread where the section should begin.
  EXPECT_TRUE(Labels(*restorer).empty());
}

TEST_F(ReplayTest, FailedReadStringSkipsThatLogAndTheNextPassGoesOn) {
  ZAVStandIn::Streamer_var streamer = StreamOf(Concat(LogSection(_Logs), Section({{"R1"}})));
  // The failed read does not consume the log, so the second pass finds the first log again, and
  // the second log is not replayed.
  streamer->SetNthAnswer(Op::ReadString, 1, E_FAIL);
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

  EXPECT_EQ(streamer->CallCount(Op::ReadString), 2);
  ASSERT_EQ(ZAVStandIn::UnstreamCalls().size(), 1u);
  EXPECT_EQ(ZAVStandIn::UnstreamCalls()[0].Text, _Logs[0] + '\0');
  // No callback for the failed pass.
  EXPECT_EQ(ProgressLog(), (std::vector<std::string>{"start#1/2", "stop#1"}));
}

TEST_F(ReplayTest, SectionIsReadAndAppliedWhenEveryPassIsSkipped) {
  ZAVFrmWindow* shown = ZAVStandIn::OpenScene(kExampleCollapsedTree);
  // The restore works on the current window; keep it this one, not the empty restore window.
  ZAVStandIn::ScopedCurrentWindow current(shown);
  // The count promises two logs but none follow; the section comes directly after it.
  ZAVStandIn::Streamer_var streamer = StreamOf(Concat({Int(2)}, Section({{"R1"}})));
  // Zero and a negative length both skip their pass without ending the loop. These two values
  // answer the first two length calls, and the third gives the true length of the section's label.
  streamer->AnnounceNthLength(1, 0);
  streamer->AnnounceNthLength(2, -1);
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

  // Two passes that read nothing, then the section's one label.
  EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 3);
  EXPECT_EQ(streamer->CallCount(Op::ReadString), 1);
  EXPECT_TRUE(ZAVStandIn::UnstreamCalls().empty());
  EXPECT_EQ(Labels(*restorer), std::vector<std::string>{"R1"});
  // With no replay there is no callback to expand anything, so the expansion must have been
  // applied after the section was read.
  EXPECT_EQ(ZAVStandIn::ExpandedNodes(shown), std::vector<std::string>{"R1"});
}

TEST_F(ReplayTest, MissingCallbackStillReplaysWithoutProgressOrExpansionAtItsEnd) {
  ZAVStandIn::Streamer_var streamer = StreamOf(Concat(LogSection(_Logs), Section({{"R1"}})));
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  {
    // The first pass's callback is the call's first object of the module.
    ZAVStandIn::FailNthAllocation failFirst(1);
    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
    EXPECT_TRUE(failFirst.Fired());
  }
  const std::vector<ZAVStandIn::UnstreamCall>& calls = ZAVStandIn::UnstreamCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Text, _Logs[0] + '\0');
  EXPECT_FALSE(calls[0].HadCallback);
  EXPECT_TRUE(calls[1].HadCallback);
  // Only the second pass had a display to start and an operation to end.
  EXPECT_EQ(ProgressLog(), (std::vector<std::string>{"start#1/2", "stop#1"}));
  EXPECT_EQ(ZAVStandIn::BaseEndOperationCalls(), 1);
  // R1 and its children come from the first log, which was replayed without a callback. R1 is
  // expanded all the same, through the work done outside that pass.
  EXPECT_EQ(ZAVStandIn::FormatWindow(ZAVStandIn::CurrentWindow()),
            "+ R1\n"
            "  - A\n"
            "    - C\n"
            "    - D\n"
            "  - B\n"
            "    - E\n"
            "- R2\n");
}

// Freeing the buffer twice, or not at all, shows under the sanitizers.
TEST_F(ReplayTest, BufferIsFreedUnlessTheServiceTookItOver) {
  // The same stream is run under both ownership rules: the caller frees the buffer after the
  // replay, or leaves it to the service once that has taken it over.
  for (bool takeover : {false, true}) {
    SCOPED_TRACE(takeover ? "service takes the buffer over" : "service leaves the buffer");
    ZAVStandIn::Streamer_var streamer = StreamOf(Concat(LogSection(_Logs), Section({{"R1"}})));
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
    Faults faults;
    if (takeover) faults.emplace_back(ZAVStandIn::ScopedBufferTakeover());
    // The second round adds to the calls of the first, so its own two start at this index.
    const size_t before = ZAVStandIn::UnstreamCalls().size();

    EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

    ASSERT_EQ(ZAVStandIn::UnstreamCalls().size(), before + 2);
    EXPECT_EQ(ZAVStandIn::UnstreamCalls()[before + 1].Text, _Logs[1] + '\0');
    EXPECT_EQ(ZAVStandIn::ExpandedNodes(ZAVStandIn::CurrentWindow()),
              std::vector<std::string>{"R1"});
  }
}

// ---- The mended fault: a log count that the stream does not hold ----

TEST_F(ReplayTest, HugeLogCountWithNothingBehindItIsRestoredAtOnce) {
  // If the passes did not end at the first failing length, this count would mean 2147483647 of
  // them.
  ZAVStandIn::Streamer_var streamer = StreamOf({Int(INT32_MAX)});
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

  EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 1);
  EXPECT_EQ(streamer->CallCount(Op::ReadString), 0);
  // The count, then the section's first count.
  EXPECT_EQ(streamer->CallCount(Op::ReadInt), 2);
  EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls(), 1);
  EXPECT_TRUE(ZAVStandIn::UnstreamCalls().empty());
  EXPECT_TRUE(Labels(*restorer).empty());
}

TEST_F(ReplayTest, HugeLogCountGoesOnWithTheSectionAfterTheLastLog) {
  ZAVStandIn::Streamer_var streamer =
      StreamOf(Concat({Int(INT32_MAX), Text(_Logs[0])}, Section({{"R1"}})));
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

  // The log, the pass that meets the section, then the section's one label.
  EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 3);
  EXPECT_EQ(ZAVStandIn::UnstreamCalls().size(), 1u);
  EXPECT_EQ(Labels(*restorer), std::vector<std::string>{"R1"});
  EXPECT_EQ(ZAVStandIn::ExpandedNodes(ZAVStandIn::CurrentWindow()), std::vector<std::string>{"R1"});
}

TEST_F(ReplayTest, FailedLengthEndsThePassesAndTheSectionIsReadNext) {
  ZAVStandIn::Streamer_var streamer = StreamOf(Concat(LogSection(_Logs), Section({{"R1"}})));
  // A failing length ends all passes, unlike a length of 0, which skips just one. Both logs are
  // still in the stream, so it is the failure that stops the loop and not a lack of data.
  streamer->SetNthAnswer(Op::GetNextStringLength, 1, E_FAIL);
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();

  EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);

  EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 1);
  EXPECT_EQ(streamer->CallCount(Op::ReadString), 0);
  EXPECT_TRUE(ZAVStandIn::UnstreamCalls().empty());
  // The section's first count meets the first log.
  EXPECT_EQ(streamer->CallCount(Op::ReadInt), 2);
  EXPECT_TRUE(Labels(*restorer).empty());
}

// ---- Answers ----

struct AnswerCase {
  const char* Name;
  Items Stream;
  std::function<void(Streamer&, Faults&)> Setup;  // may be empty
  // What ReplaySceneLogs has to answer. The injected codes differ from what the other steps give,
  // so the value tells which call it came from.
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
         // S_FALSE counts as success, so the restore goes on to look for the service, yet it
         // differs from S_OK and shows that the count's answer is what comes back.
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
         // Makes the first pass answer S_FALSE. The expected S_OK then has to come from the second
         // length call, which succeeded with 0, and not from a leftover of the earlier pass.
         f.emplace_back(ZAVStandIn::ScopedUnstreamAnswer(S_FALSE));
       },
       S_OK},
      {"passes ended by a failing length", Concat({Int(2), Text(log)}, {Int(-1)}),
       [](Streamer& s, Faults& f) {
         // The first pass replays its log with S_FALSE; the failure of the second length must take
         // the place of that answer.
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
    // Called directly because UnstreamDataStructure answers S_OK even where a log fails to be
    // read, which would hide the codes compared here.
    EXPECT_EQ(restorer->ReplaySceneLogs(handle), c.Answer);
  }
}

TEST_F(ReplayTest, EmptyHandleIsRefusedAndNothingIsCalled) {
  ZAVIBBStreamer_var empty;
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  // The handle is checked before a window is opened or the service is asked for, as the zero
  // counts below show.
  EXPECT_EQ(restorer->UnstreamDataStructure(empty), E_INVALIDARG);
  EXPECT_EQ(restorer->ReplaySceneLogs(empty), E_INVALIDARG);
  EXPECT_EQ(ZAVStandIn::CreateDefaultWindowCalls(), 0);
  EXPECT_EQ(ZAVStandIn::FactoryCalls(), 0);
  // Checked after both calls have returned: a refusal must not leave navigation unlocked.
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
}

// ---- The navigation guard ----

TEST_F(ReplayTest, ReadsAndReplaysInsideTheNavigationGuard) {
  struct ModeCase {
    ZAVStandIn::CompletionMode Mode;
    // Each text is the event followed by the guard depth at that moment, so "stop 0" is a replay
    // that ended after the guard was released.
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
    // Declared after depths, which it captures by reference, so the sink is removed before the
    // vector is destroyed.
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
    // The depth is checked before the pump, so the deferred stops that follow run with the guard
    // already released.
    EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
    // Runs the queued replay ends. In deferred mode only the two starts have been recorded up to
    // here; in synchronous mode the four events are already there.
    ZAVStandIn::Pump();
    EXPECT_EQ(depths, c.Depths);
  }

  // A stream that ends at its first read reads it inside the guard too.
  ZAVStandIn::Streamer_var streamer = StreamOf({Int(0)});
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  EXPECT_EQ(NewRestorer()->UnstreamDataStructure(handle), S_OK);
  // The guard must be taken before the log count is read, not just around the replays: a count of
  // 0 ends the restore with that one read.
  EXPECT_EQ(streamer->LastGuardDepth(), 1);
}

}  // namespace
