// SPDX-License-Identifier: Apache-2.0
// Log section capture: what each root's StreamLog answer makes of the stream and the answers,
// the editor conditions, and the stream error notification.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
using ZAVStandIn::StreamLogAnswer;

namespace {

// One entry of the editor's roots list.
struct RootEntry {
  // Answer has a meaning for Answering entries only; CaptureCase never reads it for the other two
  // kinds.
  enum Kind { Answering, NullHandle, NoInterface } What = Answering;
  StreamLogAnswer Answer;
};
RootEntry Gives(HRESULT iResult, std::string iText) {
  return {RootEntry::Answering, StreamLogAnswer::WithText(iResult, std::move(iText))};
}
// Sets the reported length apart from the text, so a row can give a length that does not fit it,
// such as 4096 for "log P" or 0 for a text that is not empty.
RootEntry Gives(HRESULT iResult, std::string iText, uint32_t iLength) {
  return {RootEntry::Answering, StreamLogAnswer::WithText(iResult, std::move(iText), iLength)};
}
// A result code alone, with no text handed over, whether the code is a failure or a success.
RootEntry Bare(HRESULT iResult) {
  return {RootEntry::Answering, StreamLogAnswer::Of(iResult)};
}
const RootEntry kNullRoot{RootEntry::NullHandle, {}};
const RootEntry kNoInterface{RootEntry::NoInterface, {}};

using Logs = std::optional<std::vector<std::string>>;
// The optional holds a value even for an empty list. Written({}) therefore expects a log section
// without logs, while kNothing expects that not one item is written.
Logs Written(std::vector<std::string> iLogs) {
  return iLogs;
}
const Logs kNothing;

struct OutcomeCase {
  const char* Name;
  std::vector<RootEntry> Roots;
  HRESULT RootsAnswer;  // of GetRootsByIID
  bool NoService;
  HRESULT LogsAnswer;  // of StreamSceneLogs
  // The logs written after L; none: nothing at all is written, and StreamDataStructure answers
  // E_FAIL. Otherwise the expansion section follows and StreamDataStructure answers S_OK.
  Logs WrittenLogs;
  std::vector<int> Asked;  // answering roots whose StreamLog was called, counted from 1
  bool Notified;
};

// Copies of all that a case is checked on, taken before CaptureCase's desktop is destroyed, so
// they can be compared after it is gone.
struct Outcome {
  HRESULT Answer = E_FAIL;
  Items Written;
  std::vector<int> Asked;
  std::vector<ZAVStandIn::Notification> Shown;
  std::vector<std::string> KeptByService;
};

// Calls StreamDataStructure (iEntry) or StreamSceneLogs on a fresh world whose current window
// shows the example tree and whose editor's roots list is the case's.
Outcome CaptureCase(const OutcomeCase& iCase, bool iEntry) {
  // Declared first and so destroyed last: the capturer, the streamer and the scoped faults all end
  // while the desktop still stands.
  ZAVStandIn::Desktop desktop;
  std::string productScene;
  // One root line for each answering entry, whatever lies between them. A list of a text, a
  // failure, a null handle and a root without interface gives two lines, and so two products.
  for (const RootEntry& root : iCase.Roots)
    if (root.What == RootEntry::Answering) productScene += "- P\n";
  std::vector<ZAVBaseUnknown_var> products;
  ZAVUNIEditor* productEditor = nullptr;
  // Without an answering entry no product scene is opened. productEditor then stays null and
  // products empty, and neither is used, as the Answering case below is not reached.
  if (!productScene.empty()) {
    productEditor = ZAVStandIn::EditorOf(ZAVStandIn::OpenScene(productScene));
    products = ZAVStandIn::EditorRoots(productEditor);
  }
  // Opened after the product scene, so that the example tree is in the current window. The
  // products only lend their roots to this editor's list.
  ZAVUNIEditor* editor = ZAVStandIn::EditorOf(ZAVStandIn::OpenScene(kExampleSharedTree));

  Faults faults;
  std::vector<ZAVBaseUnknown_var> roots;
  int answering = 0;
  for (const RootEntry& root : iCase.Roots) {
    switch (root.What) {
      case RootEntry::Answering:
        roots.push_back(products[size_t(answering)]);
        faults.emplace_back(
            ZAVStandIn::ScopedStreamLogAnswer(productEditor, ++answering, root.Answer));
        break;
      case RootEntry::NullHandle:
        // A default-made handle, which is null. It keeps its place in the list but takes no
        // answering number.
        roots.emplace_back();
        break;
      case RootEntry::NoInterface:
        roots.push_back(ZAVStandIn::MakeRootWithoutInterface());
        break;
    }
  }
  // Set once the list is complete, in the order of the case's entries; that order decides which
  // answer comes last.
  faults.emplace_back(ZAVStandIn::ScopedEditorRoots(editor, roots));
  if (iCase.RootsAnswer != S_OK)
    faults.emplace_back(ZAVStandIn::ScopedRootsAnswer(editor, iCase.RootsAnswer));
  if (iCase.NoService) faults.emplace_back(ZAVStandIn::ScopedNoService());

  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
  Outcome outcome;
  outcome.Answer =
      iEntry ? capturer->StreamDataStructure(handle) : capturer->StreamSceneLogs(handle);
  outcome.Written = streamer->Items();
  outcome.Asked = ZAVStandIn::StreamLogCalls();
  outcome.Shown = ZAVStandIn::Notifications();
  outcome.KeptByService = ZAVStandIn::LogsKeptByService();
  return outcome;
}

// The rows expect these rules. The last answer received counts, beginning with the roots list's
// own. A failing root does not stop the gathering, but as the last answer it is returned and drops
// the logs. S_FALSE from a root stops at once, while 2 lets the next root be asked. A success
// other than S_OK left at the end turns into E_FAIL with the notification, except that an empty
// roots list passes its S_FALSE on.
TEST(SceneLogCaptureTest, EachRootsAnswerDecidesWhatIsWrittenAndAnswered) {
  // Columns: the roots list; GetRootsByIID's answer, no service; then StreamSceneLogs' answer,
  // the logs written, the answering roots asked, and whether the notification was shown.
  // clang-format off
  const std::vector<OutcomeCase> cases = {
      {"a text, a failure, a text",
       {Gives(S_OK, "log P"), Bare(E_FAIL), Gives(S_OK, "log S")},
       S_OK, false, S_OK, Written({"log P", "log S"}), {1, 2, 3}, false},
      {"a failure last drops the logs gathered before it, without notification",
       {Gives(S_OK, "log P"), Bare(E_OUTOFMEMORY)},
       S_OK, false, E_OUTOFMEMORY, kNothing, {1, 2}, false},
      {"the last call decides, not the last root",
       {Gives(S_OK, "log P"), Bare(E_FAIL), kNullRoot, kNoInterface},
       S_OK, false, E_FAIL, kNothing, {1, 2}, false},
      {"S_FALSE first stops the gathering",
       {Bare(S_FALSE), Gives(S_OK, "never asked")},
       S_OK, false, E_FAIL, kNothing, {1}, true},
      {"S_FALSE with a text after a log",
       {Gives(S_OK, "log P"), Gives(S_FALSE, "refused"), Gives(S_OK, "never asked")},
       S_OK, false, E_FAIL, kNothing, {1, 2}, true},
      {"S_FALSE after a failure",
       {Bare(E_FAIL), Bare(S_FALSE)},
       S_OK, false, E_FAIL, kNothing, {1, 2}, true},
      {"2 with a text last",
       {Gives(S_OK, "log P"), Gives(2, "log Q")},
       S_OK, false, E_FAIL, kNothing, {1, 2}, true},
      {"2 with a text before a last S_OK gives a log",
       {Gives(2, "log P"), Gives(S_OK, "log Q")},
       S_OK, false, S_OK, Written({"log P", "log Q"}), {1, 2}, false},
      // A text given with a failure stays the service's: the capture neither keeps nor frees
      // it (a free shows as a double free when the desktop ends).
      {"a failure with a text, then a text",
       {Gives(E_FAIL, "kept by the service"), Gives(S_OK, "log Q")},
       S_OK, false, S_OK, Written({"log Q"}), {1, 2}, false},
      {"a failure with a text last",
       {Gives(S_OK, "log P"), Gives(E_OUTOFMEMORY, "kept by the service")},
       S_OK, false, E_OUTOFMEMORY, kNothing, {1, 2}, false},
      {"S_OK without a text",
       {Bare(S_OK), Bare(S_OK)},
       S_OK, false, S_OK, Written({}), {1, 2}, false},
      {"a text given with the length 0 adds no log",
       {Gives(S_OK, "not empty", 0), Gives(S_OK, "log Q")},
       S_OK, false, S_OK, Written({"log Q"}), {1, 2}, false},
      {"an empty text is a log",
       {Gives(S_OK, "")},
       S_OK, false, S_OK, Written({""}), {1}, false},
      {"a text travels up to its first NUL",
       {Gives(S_OK, std::string("log\0tail", 8))},
       S_OK, false, S_OK, Written({"log"}), {1}, false},
      {"the length serves only for the test against 0",
       {Gives(S_OK, "log P", 4096), Gives(S_OK, "log Q", 1)},
       S_OK, false, S_OK, Written({"log P", "log Q"}), {1, 2}, false},
      {"null root handles, roots list S_OK",
       {kNullRoot, kNullRoot},
       S_OK, false, S_OK, Written({}), {}, false},
      {"null root handles, roots list S_FALSE",
       {kNullRoot, kNullRoot},
       S_FALSE, false, E_FAIL, kNothing, {}, true},
      {"roots without the root interface leave the outcome",
       {kNoInterface, Gives(S_OK, "log Q"), kNoInterface},
       S_OK, false, S_OK, Written({"log Q"}), {1}, false},
      {"only a root without the root interface, roots list S_FALSE",
       {kNoInterface},
       S_FALSE, false, E_FAIL, kNothing, {}, true},
      {"roots list S_FALSE replaced by the roots' answers",
       {Gives(S_OK, "log P")},
       S_FALSE, false, S_OK, Written({"log P"}), {1}, false},
      {"no roots",
       {},
       S_OK, false, S_OK, Written({}), {}, false},
      {"no roots, roots list S_FALSE: no refusal",
       {},
       S_FALSE, false, S_FALSE, Written({}), {}, false},
      {"no scene-query service",
       {Gives(S_OK, "log P")},
       S_OK, true, S_OK, Written({}), {}, false},
      {"roots list failing",
       {Gives(S_OK, "log P")},
       E_OUTOFMEMORY, false, E_OUTOFMEMORY, kNothing, {}, false},
  };
  // clang-format on
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case runs twice, each time in a world of its own, so the notifications and kept texts
    // of one run do not count in the other.
    for (bool entry : {true, false}) {
      SCOPED_TRACE(entry ? "StreamDataStructure" : "StreamSceneLogs");
      const Outcome outcome = CaptureCase(c, entry);
      Items expected;
      // Without logs the expected items stay empty, so even a part of a section written before the
      // refusal fails the comparison.
      if (c.WrittenLogs) {
        expected = LogSection(*c.WrittenLogs);
        if (entry) expected = Concat(expected, Section(ExampleRecords()));
      }
      // StreamDataStructure narrows the answer to two values. Where StreamSceneLogs answers
      // E_OUTOFMEMORY it answers E_FAIL, and where an empty list gives S_FALSE it answers S_OK.
      EXPECT_EQ(outcome.Answer, entry ? (c.WrittenLogs ? S_OK : E_FAIL) : c.LogsAnswer);
      EXPECT_EQ(outcome.Written, expected);
      EXPECT_EQ(outcome.Asked, c.Asked);
      EXPECT_EQ(outcome.Shown.size(), c.Notified ? 1u : 0u);
      // Intact: read from the service's buffers.
      std::vector<std::string> kept;
      // Asked numbers count answering roots only, so they cannot index the case's full list. With
      // a root without interface in front of "log Q", number 1 is the second entry of Roots but
      // the first one here.
      std::vector<const RootEntry*> answering;
      for (const RootEntry& root : c.Roots)
        if (root.What == RootEntry::Answering) answering.push_back(&root);
      for (int asked : c.Asked) {
        const StreamLogAnswer& answer = answering[size_t(asked - 1)]->Answer;
        // S_FALSE is a success code, so the text "refused" given with it is not expected among the
        // kept ones; a text given with E_FAIL or E_OUTOFMEMORY is.
        if (FAILED(answer.Result) && answer.HasText) kept.push_back(answer.Text);
      }
      EXPECT_EQ(outcome.KeptByService, kept);
    }
  }
}

TEST(SceneLogCaptureTest, WithoutAUniversalEditorNothingIsAskedOrWritten) {
  struct Case {
    const char* Name;
    bool PlainEditor;  // else no current editor at all
  };
  for (const Case& c : {Case{"no current editor", false}, Case{"not a ZAVUNIEditor", true}}) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::Desktop desktop;
    ZAVStandIn::OpenScene(kExampleSharedTree);
    // Takes the place of the editor that the opened scene brought, so a window with a full tree is
    // there and only the editor is missing or of the wrong kind.
    ZAVStandIn::ScopedCurrentEditor current(c.PlainEditor ? ZAVStandIn::MakePlainEditor()
                                                          : nullptr);
    ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    ZAVIBBStreamer_var handle = HandleOf(streamer);

    EXPECT_EQ(capturer->StreamDataStructure(handle), E_FAIL);
    EXPECT_EQ(capturer->StreamSceneLogs(handle), E_FAIL);

    // The checks after both calls cover the two together: neither may write an item, ask a root
    // for its log or call a factory.
    EXPECT_TRUE(streamer->Items().empty());
    EXPECT_TRUE(ZAVStandIn::StreamLogCalls().empty());
    EXPECT_EQ(ZAVStandIn::FactoryCalls(), 0);
  }
}

// ---- The stream error notification ----

constexpr const char* kShippedTitle = "Session not shared";
// The literals join into one string that is compared whole, so the blanks at the ends of the
// pieces are part of the expected text.
constexpr const char* kShippedText =
    "The current scene could not be captured for sharing, so nothing was sent to the other "
    "participants. Check that every part of the scene can be shared, then share the session "
    "again.";

// GoogleTest makes a new fixture for each test, so each one starts with its own desktop, scene and
// streamer.
class StreamErrorTest : public ::testing::Test {
 protected:
  // May be called more than once in a test; each call makes a new capturer but writes to the same
  // streamer. The capturer and the handle are released before the caller goes on, so they do not
  // show in a later count of live objects.
  HRESULT CaptureRefusal() {
    ZAVIBBStreamer_var handle = HandleOf(_Streamer);
    return NewCapturer()->StreamDataStructure(handle);
  }

  // Must stay the first member: members are made in the order of their declaration, and the scene
  // is opened on this desktop. It is also the last one destroyed.
  ZAVStandIn::Desktop _Desktop;
  // A refused first root; the second is never asked.
  ZAVFrmNavigGraphicWindow* _Window = ZAVStandIn::OpenScene("+ R1 {refuse}\n  + A\n+ R2\n");
  ZAVStandIn::Streamer_var _Streamer = ZAVStandIn::Streamer::Create();
};

TEST_F(StreamErrorTest, RefusedRootShowsTheCatalogsMessageAndNothingIsWritten) {
  EXPECT_EQ(CaptureRefusal(), E_FAIL);

  EXPECT_TRUE(_Streamer->Items().empty());
  // The call counts are checked besides the items, since a write that was tried and failed would
  // leave no item.
  EXPECT_EQ(_Streamer->CallCount(ZAVStandIn::Streamer::Op::WriteInt), 0);
  EXPECT_EQ(_Streamer->CallCount(ZAVStandIn::Streamer::Op::WriteString), 0);
  EXPECT_EQ(ZAVStandIn::StreamLogCalls(), std::vector<int>{1});
  // An ASSERT, as the lines below read the first entry and must not run on an empty list.
  ASSERT_EQ(ZAVStandIn::Notifications().size(), 1u);
  const ZAVStandIn::Notification& shown = ZAVStandIn::Notifications()[0];
  EXPECT_EQ(shown.Name, "Stream-Error");
  EXPECT_EQ(shown.Style, 0x8100000u);
  EXPECT_EQ(shown.Title, kShippedTitle);
  EXPECT_EQ(shown.Text, kShippedText);
}

TEST_F(StreamErrorTest, NotificationIsLeftToTheHostToDestroyLater) {
  // Taken when the fixture's scene and streamer already exist, so the one object more after the
  // refusal is the notification.
  const long before = ZAVStandIn::LiveObjectCount();
  ASSERT_EQ(CaptureRefusal(), E_FAIL);
  // Alive after the call, until the host's queue runs its delayed destruction.
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before + 1);
  EXPECT_EQ(ZAVStandIn::QueuedEvents(), 1);
  ZAVStandIn::Pump();
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before);
}

TEST_F(StreamErrorTest, TitleAndTextComeFromTheCatalogUnderItsKeys) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("jor-capture-catalog-" + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the stream, so the catalog is fully on disk before the capture looks
    // it up.
    std::ofstream catalog(dir / "ZAVEUNIDataStructureToStream.catalog");
    // The third key is built from the notification's name, "Stream-Error", instead of
    // "StreamError". A lookup under that name would show "wrong key" as the title.
    catalog << "StreamError.Text = \"Other words for the text\";\n"
               "StreamError.Title = \"Other title\";\n"
               "Stream-Error.Title = \"wrong key\";\n";
  }
  {
    ZAVStandIn::ScopedResourceDir resources(dir.string());
    ASSERT_EQ(CaptureRefusal(), E_FAIL);
  }
  // Without the catalog the empty default texts are shown.
  {
    // This subdirectory is never created, so no catalog can be found there.
    ZAVStandIn::ScopedResourceDir resources((dir / "missing").string());
    ASSERT_EQ(CaptureRefusal(), E_FAIL);
  }
  std::filesystem::remove_all(dir);

  // Both captures ran on one desktop, so their notifications stand in the order of the calls:
  // first the one with the catalog, then the one without.
  ASSERT_EQ(ZAVStandIn::Notifications().size(), 2u);
  EXPECT_EQ(ZAVStandIn::Notifications()[0].Title, "Other title");
  EXPECT_EQ(ZAVStandIn::Notifications()[0].Text, "Other words for the text");
  EXPECT_EQ(ZAVStandIn::Notifications()[1].Title, "");
  EXPECT_EQ(ZAVStandIn::Notifications()[1].Text, "");
}

// Every allocation that a refused capture makes is failed in turn: the answer stays E_FAIL,
// nothing is written and nothing leaks; only the notification's own allocation hides it.
TEST(StreamErrorAllocationTest, FailedAllocationsStillAnswerEFail) {
  // A first run without faults counts the capture's allocations, which gives the loop below its
  // bound.
  long calls = 0;
  {
    ZAVStandIn::Desktop desktop;
    ZAVStandIn::OpenScene("+ R1 {refuse}\n");
    ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    // Read after the setup, so that the allocations of the scene, the capturer and the streamer
    // are left out of the count.
    const long start = ZAVStandIn::AllocationCalls();
    ASSERT_EQ(capturer->StreamDataStructure(handle), E_FAIL);
    calls = ZAVStandIn::AllocationCalls() - start;
  }
  ASSERT_GE(calls, 1) << "the notification is allocated";
  int hidden = 0;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    ZAVStandIn::Desktop desktop;
    ZAVStandIn::OpenScene("+ R1 {refuse}\n");
    ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    ZAVIBBStreamer_var handle = HandleOf(streamer);
    // Armed last, at the point where the first run began to count, so that n numbers the capture's
    // own allocations and none of the setup's.
    ZAVStandIn::FailNthAllocation fault(n);
    EXPECT_EQ(capturer->StreamDataStructure(handle), E_FAIL);
    // Shows that the run really reached its nth allocation; otherwise the other checks would only
    // have seen a capture without a fault.
    EXPECT_TRUE(fault.Fired());
    EXPECT_TRUE(streamer->Items().empty());
    if (ZAVStandIn::Notifications().empty()) ++hidden;
  }
  // With three allocations, for example, one run may end without a notification and the other two
  // must still show it. A higher number would mean that some other failed allocation also
  // suppresses the message.
  EXPECT_EQ(hidden, 1);
}

}  // namespace
