// SPDX-License-Identifier: Apache-2.0
// Allocation-failure sweeps: the n-th global operator new throwing in capture and in restore, and
// ZAVBaseUnknown::operator new answering null at each of the module's allocations.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "SweepTestSupport.h"
#include "ZAVStandIn.h"
#include "ZAVVar.h"
#include "capture/ZAVEUNIDataStructureToStream.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

using namespace JORSupport;
using namespace JORSweep;
using ZAVStandIn::CompletionMode;

namespace {

// Stands for "no answer": the knob took the extension itself.
const HRESULT kNoExtension = static_cast<HRESULT>(0x8000FFFF);

const char kRefusedScene[] =
    "+ Bike\n"
    "  + Frame\n"
    "- Prototype {refuse}\n"
    "- Trailer\n";

// Ends the records that a desktop keeps after it ends (they are cleared when the next starts),
// so that only blocks that nobody can free are left counted.
long SettledBlocks() {
  { ZAVStandIn::Desktop settle; }
  return LiveGlobalBlocks();
}

// What one run of an operation under the allocation knob did.
struct Run {
  bool Threw = false;
  bool Fired = false;
  bool AnsweredNull = false;
};

// Runs iOperation with the n-th global operator new failing, for n = 1, 2, ... until it
// completes without the knob firing. After every run no host object may be alive and no block
// may be left over; every throwing allocation must reach the caller as std::bad_alloc (a nothrow
// one, as ZAVBaseUnknown::operator new makes, answers null instead). Answers how many
// allocations were failed.
long SweepGlobalNew(const std::function<void(const std::function<void()>&)>& iOnDesktop,
                    const std::function<void()>& iOperation) {
  // A first run fills the caches that live as long as the program (meta-classes, catalogs).
  iOnDesktop(iOperation);
  const long baseline = SettledBlocks();
  long n = 1;
  for (;; ++n) {
    Run run;
    iOnDesktop([&] {
      try {
        ThrowOnNthNew knob(n);
        iOperation();
        run.Fired = knob.Fired();
        run.AnsweredNull = knob.AnsweredNull();
      } catch (const std::bad_alloc&) {
        run.Threw = true;
      }
    });
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), 0) << "after failing allocation " << n;
    EXPECT_EQ(SettledBlocks(), baseline) << "blocks left over after failing allocation " << n;
    EXPECT_FALSE(run.Fired) << "allocation " << n << " failed and no exception reached the caller";
    if (!run.Threw && !run.Fired && !run.AnsweredNull) break;
    if (::testing::Test::HasFailure()) break;
  }
  return n - 1;
}

struct CaptureCase {
  const char* Name;
  const char* Scene;
  HRESULT Answer;
};

const std::vector<CaptureCase>& CaptureCases() {
  static const std::vector<CaptureCase> cases = {
      {"example tree", kExampleSharedTree, S_OK},
      {"refused root: the stream error notification", kRefusedScene, E_FAIL},
  };
  return cases;
}

TEST(GlobalNewSweepTest, CaptureLetsEveryFailedAllocationThroughAndLeavesNothingBehind) {
  for (const CaptureCase& c : CaptureCases()) {
    SCOPED_TRACE(c.Name);
    const ZAVStandIn::Scene scene = ParseOrFail(c.Scene);
    HRESULT answer = kNoExtension;
    ZAVStandIn::Streamer_var streamer;
    const long failed = SweepGlobalNew(
        [&](const std::function<void()>& iRun) {
          ZAVStandIn::Desktop desktop;
          ZAVStandIn::OpenScene(scene);
          streamer = ZAVStandIn::Streamer::Create();
          iRun();
          streamer = ZAVStandIn::Streamer_var();
        },
        [&] {
          ZAVVar<ZAVEUNIDataStructureToStream> capture = NewCapturer();
          if (!capture) return;
          ZAVIBBStreamer_var handle(streamer);
          answer = capture->StreamDataStructure(handle);
        });
    EXPECT_EQ(answer, c.Answer);
    std::printf("[ sweep ] capture, %s: %ld allocations failed in turn\n", c.Name, failed);
  }
}

TEST(GlobalNewSweepTest, RestoreLetsEveryFailedAllocationThroughAndLeavesNothingBehind) {
  const Items session = ShareScene(kExampleSharedTree).Written;
  for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
    const char* name = mode == CompletionMode::Deferred ? "deferred" : "synchronous";
    SCOPED_TRACE(name);
    HRESULT answer = kNoExtension;
    ZAVStandIn::Streamer_var streamer;
    const long failed = SweepGlobalNew(
        [&](const std::function<void()>& iRun) {
          ZAVStandIn::Desktop desktop(mode);
          streamer = StreamOf(session);
          iRun();
          streamer = ZAVStandIn::Streamer_var();
        },
        [&] {
          // The host's part of a join: the extension, the call, and the pump of completions.
          ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
          if (!restorer) return;
          ZAVIBBStreamer_var handle(streamer);
          answer = restorer->UnstreamDataStructure(handle);
          restorer = ZAVVar<ZAVEUNIDataStructureFromStream>();
          ZAVStandIn::Pump();
        });
    EXPECT_EQ(answer, S_OK);
    std::printf("[ sweep ] restore of the example tree, %s: %ld allocations failed in turn\n", name,
                failed);
  }
}

// ---- ZAVBaseUnknown::operator new answering null ----

// What a capture under the knob left: its answer (kNoExtension when no extension could be
// made), the items written and the notifications shown.
struct CaptureOutcome {
  HRESULT Answer = kNoExtension;
  size_t Items = 0;
  size_t Notifications = 0;
  bool operator==(const CaptureOutcome& iOther) const {
    return Answer == iOther.Answer && Items == iOther.Items &&
           Notifications == iOther.Notifications;
  }
};

void PrintTo(const CaptureOutcome& iOutcome, std::ostream* oOut) {
  *oOut << "{answer 0x" << std::hex << static_cast<unsigned>(iOutcome.Answer) << std::dec << ", "
        << iOutcome.Items << " items, " << iOutcome.Notifications << " notifications}";
}

struct NullCaptureCase {
  const char* Name;
  const char* Scene;
  // Outcome when the k-th allocation of the module answers null (index k - 1), then the
  // outcome when none does.
  std::vector<CaptureOutcome> Outcomes;
};

TEST(NullAllocationSweepTest, CaptureGivesTheStatedOutcomeAtEachOfTheModulesAllocations) {
  const std::vector<NullCaptureCase> cases = {
      // The extension itself, then nothing: the capture allocates no host object of its own.
      {"example tree", kExampleSharedTree, {{kNoExtension, 0, 0}, {S_OK, 13, 0}}},
      // A notification that cannot be made is not shown; the capture still fails.
      {"refused root", kRefusedScene, {{kNoExtension, 0, 0}, {E_FAIL, 0, 0}, {E_FAIL, 0, 1}}},
  };
  for (const NullCaptureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const ZAVStandIn::Scene scene = ParseOrFail(c.Scene);
    for (size_t k = 1; k <= c.Outcomes.size(); ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k) + " answers null");
      CaptureOutcome outcome;
      bool fired = false;
      {
        ZAVStandIn::Desktop desktop;
        ZAVStandIn::OpenScene(scene);
        ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
        ZAVStandIn::FailNthAllocation knob(static_cast<long>(k));
        ZAVVar<ZAVEUNIDataStructureToStream> capture = NewCapturer();
        if (!!capture) {
          ZAVIBBStreamer_var handle(streamer);
          outcome.Answer = capture->StreamDataStructure(handle);
        }
        fired = knob.Fired();
        outcome.Items = streamer->Items().size();
        outcome.Notifications = ZAVStandIn::Notifications().size();
      }
      EXPECT_EQ(outcome, c.Outcomes[k - 1]);
      // Exactly as many allocations as the table has rows before the last.
      EXPECT_EQ(fired, k < c.Outcomes.size());
      EXPECT_EQ(ZAVStandIn::LiveObjectCount(), 0);
    }
  }
}

// What a join under the knob left.
struct RestoreOutcome {
  bool Restorer = true;           // the extension could be made
  std::vector<bool> HadCallback;  // per UnstreamLog call
  int ProgressStarts = 0;
  std::vector<std::string> Expanded;
  bool operator==(const RestoreOutcome& iOther) const {
    return Restorer == iOther.Restorer && HadCallback == iOther.HadCallback &&
           ProgressStarts == iOther.ProgressStarts && Expanded == iOther.Expanded;
  }
};

void PrintTo(const RestoreOutcome& iOutcome, std::ostream* oOut) {
  *oOut << "{restorer " << iOutcome.Restorer << ", callbacks";
  for (bool had : iOutcome.HadCallback) *oOut << (had ? " yes" : " no");
  *oOut << ", " << iOutcome.ProgressStarts << " progress displays, expanded";
  for (const std::string& path : iOutcome.Expanded) *oOut << " " << path;
  *oOut << "}";
}

TEST(NullAllocationSweepTest, RestoreGivesTheStatedOutcomeAtEachOfTheModulesAllocations) {
  const Items session = ShareScene(kExampleSharedTree).Written;
  const std::vector<std::string> expanded = {"R1", "R1/A", "R1/A/C"};
  // The extension, then one replay callback per log. A log whose callback cannot be made is
  // still replayed, without progress display; the other replay's end still applies the expansion.
  const std::vector<RestoreOutcome> outcomes = {
      {false, {}, 0, {}},
      {true, {false, true}, 1, expanded},
      {true, {true, false}, 1, expanded},
      {true, {true, true}, 2, expanded},
  };
  for (CompletionMode mode : {CompletionMode::Synchronous, CompletionMode::Deferred}) {
    SCOPED_TRACE(mode == CompletionMode::Deferred ? "deferred" : "synchronous");
    for (size_t k = 1; k <= outcomes.size(); ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k) + " answers null");
      RestoreOutcome outcome;
      bool fired = false;
      {
        ZAVStandIn::Desktop desktop(mode);
        ZAVStandIn::Streamer_var streamer = StreamOf(session);
        {
          ZAVStandIn::FailNthAllocation knob(static_cast<long>(k));
          ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
          outcome.Restorer = !!restorer;
          if (!!restorer) {
            ZAVIBBStreamer_var handle(streamer);
            EXPECT_EQ(restorer->UnstreamDataStructure(handle), S_OK);
          }
          fired = knob.Fired();
        }
        ZAVStandIn::Pump();
        for (const ZAVStandIn::UnstreamCall& call : ZAVStandIn::UnstreamCalls())
          outcome.HadCallback.push_back(call.HadCallback);
        for (const ZAVStandIn::ProgressEvent& event : ZAVStandIn::ProgressEvents())
          outcome.ProgressStarts += event.What == ZAVStandIn::ProgressEvent::Start;
        if (outcome.Restorer)
          outcome.Expanded = ZAVStandIn::ExpandedPaths(ZAVStandIn::CurrentWindow());
      }
      EXPECT_EQ(outcome, outcomes[k - 1]);
      EXPECT_EQ(fired, k < outcomes.size());
      EXPECT_EQ(ZAVStandIn::LiveObjectCount(), 0);
    }
  }
}

}  // namespace
