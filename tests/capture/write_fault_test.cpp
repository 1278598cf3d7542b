// SPDX-License-Identifier: Apache-2.0
// Failed writes: the first one ends the capture with E_FAIL and leaves only what was written
// before it; positive write answers are no failure.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORTestSupport.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"

using namespace JORSupport;
using ZAVStandIn::Streamer;
using Op = Streamer::Op;

namespace {

// Wider: the example tree with B and R2 expanded too, so that records follow every failure.
enum class World { Example, Wider, NoRoots, NoService };

struct WriteCase {
  const char* Name;
  World Setup;
  Op Write;
  int Nth;  // counted among the calls of that write operation
  HRESULT Result;
  size_t Kept;                   // items of the full stream left in the streamer
  HRESULT Entry;                 // StreamDataStructure
  HRESULT Logs;                  // StreamSceneLogs
  std::optional<HRESULT> Nodes;  // StreamExpandedNodes, when it is called
};

Items Prefix(const Items& iItems, size_t iCount) {
  return Items(iItems.begin(), iItems.begin() + static_cast<long>(iCount));
}

// The stream that a capture of the world writes when no write fails.
Items FullStream(World iWorld) {
  std::vector<Record> records = ExampleRecords();
  if (iWorld == World::Wider)
    records.insert(records.end(), {{"B", "R1"}, {"E", "B", "R1"}, {"R2"}});
  const Items section = Section(records);
  if (iWorld == World::NoRoots || iWorld == World::NoService)
    return Concat(LogSection({}), section);
  return Concat(LogSection(LogsOf(kExampleSharedTree)), section);
}

TEST(WriteFaultTest, FirstFailedWriteEndsTheCaptureWithEFail) {
  // Positions in the example's full stream: 1 L, 2-3 logs, 4-12 the records of R1, A and C,
  // 13 the end marker. WriteInt calls: L, the three counts, the end marker. WriteString calls:
  // the two logs, then R1 | A R1 | C A R1. Columns: the world, the call that answers (operation,
  // n-th call, answer), the items kept, then the answers of StreamDataStructure, StreamSceneLogs
  // and StreamExpandedNodes (none: not called).
  const std::vector<WriteCase> cases = {
      {"L", World::Example, Op::WriteInt, 1, E_FAIL, 0, E_FAIL, E_FAIL, std::nullopt},
      {"L, with its own code", World::Example, Op::WriteInt, 1, E_OUTOFMEMORY, 0, E_FAIL,
       E_OUTOFMEMORY, std::nullopt},
      {"the first log", World::Example, Op::WriteString, 1, E_FAIL, 1, E_FAIL, E_FAIL,
       std::nullopt},
      {"the last log", World::Example, Op::WriteString, 2, E_OUTOFMEMORY, 2, E_FAIL, E_OUTOFMEMORY,
       std::nullopt},
      {"the first record's count", World::Example, Op::WriteInt, 2, E_FAIL, 3, E_FAIL, S_OK,
       E_FAIL},
      {"the first record's label", World::Example, Op::WriteString, 3, E_FAIL, 4, E_FAIL, S_OK,
       E_FAIL},
      {"the last label of the middle record", World::Example, Op::WriteString, 5, E_FAIL, 7, E_FAIL,
       S_OK, E_FAIL},
      {"the last record's count", World::Example, Op::WriteInt, 4, E_OUTOFMEMORY, 8, E_FAIL, S_OK,
       E_FAIL},
      {"the last label", World::Example, Op::WriteString, 8, E_FAIL, 11, E_FAIL, S_OK, E_FAIL},
      {"the end marker", World::Example, Op::WriteInt, 5, E_FAIL, 12, E_FAIL, S_OK, E_FAIL},
      // Wider: WriteString 8 is the last label of C's record, WriteString 13 that of E's.
      {"a record before an expanded sibling", World::Wider, Op::WriteString, 8, E_FAIL, 11, E_FAIL,
       S_OK, E_FAIL},
      {"a record before an expanded root", World::Wider, Op::WriteString, 13, E_FAIL, 18, E_FAIL,
       S_OK, E_FAIL},
      {"L = 0 without roots", World::NoRoots, Op::WriteInt, 1, E_FAIL, 0, E_FAIL, E_FAIL,
       std::nullopt},
      {"L = 0 without service", World::NoService, Op::WriteInt, 1, E_OUTOFMEMORY, 0, E_FAIL,
       E_OUTOFMEMORY, std::nullopt},
      {"a record after L = 0", World::NoRoots, Op::WriteInt, 2, E_FAIL, 1, E_FAIL, S_OK, E_FAIL},
      // A positive answer is no failure; the log section answers its last write's.
      {"L answering S_FALSE", World::Example, Op::WriteInt, 1, S_FALSE, 13, S_OK, S_OK, S_OK},
      {"the last log answering S_FALSE", World::Example, Op::WriteString, 2, S_FALSE, 13, S_OK,
       S_FALSE, S_OK},
      {"a label answering S_FALSE", World::Example, Op::WriteString, 4, S_FALSE, 13, S_OK, S_OK,
       S_OK},
      {"the end marker answering S_FALSE", World::Example, Op::WriteInt, 5, S_FALSE, 13, S_OK, S_OK,
       S_OK},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::Desktop desktop;
    ZAVFrmNavigGraphicWindow* window = ZAVStandIn::OpenScene(kExampleSharedTree);
    Faults faults;
    if (c.Setup == World::NoRoots)
      faults.emplace_back(ZAVStandIn::ScopedEditorRoots(ZAVStandIn::EditorOf(window), {}));
    if (c.Setup == World::NoService) faults.emplace_back(ZAVStandIn::ScopedNoService());
    if (c.Setup == World::Wider) {
      ZAVStandIn::SetExpanded(ZAVStandIn::FindNode(window, "R1/B"), true);
      ZAVStandIn::SetExpanded(ZAVStandIn::FindNode(window, "R2"), true);
    }
    const Items kept = Prefix(FullStream(c.Setup), c.Kept);
    ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();

    // Through the entry.
    ZAVStandIn::Streamer_var entry = Streamer::Create();
    entry->SetNthAnswer(c.Write, c.Nth, c.Result);
    ZAVIBBStreamer_var entryHandle = HandleOf(entry);
    EXPECT_EQ(capturer->StreamDataStructure(entryHandle), c.Entry);
    EXPECT_EQ(entry->Items(), kept);

    // Through the two sections, called as the entry calls them.
    ZAVStandIn::Streamer_var members = Streamer::Create();
    members->SetNthAnswer(c.Write, c.Nth, c.Result);
    ZAVIBBStreamer_var membersHandle = HandleOf(members);
    const HRESULT logs = capturer->StreamSceneLogs(membersHandle);
    EXPECT_EQ(logs, c.Logs);
    std::optional<HRESULT> nodes;
    if (SUCCEEDED(logs)) nodes = capturer->StreamExpandedNodes(membersHandle);
    EXPECT_EQ(nodes, c.Nodes);
    EXPECT_EQ(members->Items(), kept);
    // Nothing is written after the failing call.
    EXPECT_EQ(members->CallCount(Op::WriteInt) + members->CallCount(Op::WriteString),
              c.Result < 0 ? static_cast<int>(c.Kept) + 1 : static_cast<int>(c.Kept));
  }
}

}  // namespace
