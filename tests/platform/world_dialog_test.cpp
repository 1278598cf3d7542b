// SPDX-License-Identifier: Apache-2.0
// Dialogs (recorded notifications, delayed destruction) and message catalogs.
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "WorldTestSupport.h"
#include "ZAVDialog.h"
#include "ZAVStandIn.h"

using namespace ZAVStandIn;

namespace {

// The fallback text is always "default", so a lookup that finds nothing is easy to tell from one
// that does.
ZAVUnicodeString Message(const char* iCatalog, const char* iKey,
                         ZAVUnicodeString* iParams = nullptr, int iCount = 0) {
  return ZAVMsgCatalog::BuildMessage(ZAVString(iCatalog), ZAVString(iKey), iParams, iCount,
                                     ZAVUnicodeString("default"), nullptr);
}

TEST(NotificationTest, IsRecordedShownAndDestroyedOnlyWhenTheQueueRuns) {
  Desktop desktop;
  std::vector<Notification> shown;
  // The sink captures a local vector by reference, so it has to be removed before this test
  // returns.
  SetNotificationSink([&](const Notification& iShown) { shown.push_back(iShown); });
  // Taken before the dialog is created, so the counts below measure this one object whatever else
  // is alive.
  long before = LiveObjectCount();
  ZAVDlgNotify* notify =
      new ZAVDlgNotify(ZAVFrmLayout::applicationWindow, ZAVString("Stream-Error"), 0x8100000);
  ASSERT_NE(notify, nullptr);
  EXPECT_EQ(notify->GetDialogParent(), ZAVFrmLayout::applicationWindow);
  EXPECT_EQ(notify->DisplayBlocked(ZAVUnicodeString("text"), ZAVUnicodeString("title")), 1);
  // The request only queues an event: the object is still counted until Pump runs that event. The
  // pointer must not be used after that.
  notify->RequestDelayedDestruction();
  EXPECT_EQ(LiveObjectCount(), before + 1);
  EXPECT_EQ(QueuedEvents(), 1);
  EXPECT_EQ(Pump(), 1);
  EXPECT_EQ(LiveObjectCount(), before);
  SetNotificationSink(nullptr);

  ASSERT_EQ(Notifications().size(), 1u);
  // The record is read after the dialog is gone, so it has to hold its own copies of name, style
  // and texts.
  const Notification& recorded = Notifications()[0];
  EXPECT_EQ(recorded.Name, "Stream-Error");
  EXPECT_EQ(recorded.Style, 0x8100000u);
  EXPECT_EQ(recorded.Title, "title");
  EXPECT_EQ(recorded.Text, "text");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Title, "title");
}

// Uses the catalog found through the default resource folder. A missing key and a missing catalog
// both end in the fallback text.
TEST(CatalogTest, ShippedStreamErrorMessages) {
  EXPECT_STREQ(Message("ZAVEUNIDataStructureToStream", "StreamError.Title").CastToCharPtr(),
               "Session not shared");
  std::string text = Message("ZAVEUNIDataStructureToStream", "StreamError.Text").CastToCharPtr();
  EXPECT_NE(text.find("nothing was sent"), std::string::npos) << text;
  EXPECT_STREQ(Message("ZAVEUNIDataStructureToStream", "StreamError.Nope").CastToCharPtr(),
               "default");
  EXPECT_STREQ(Message("NoSuchCatalog", "StreamError.Title").CastToCharPtr(), "default");
}

// A folder of its own for each process: ctest runs every case in a process of its own, and two
// of them at once.
std::string NewTempFolder() {
  std::string pattern = ::testing::TempDir() + "world_catalogs.XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the writable string, and the
  // result is read from that same string.
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp " << pattern;
  return pattern + "/";
}

class CatalogDirTest : public ::testing::Test {
 protected:
  CatalogDirTest() {
    // The folder has to exist first because ofstream creates files but no directories. The members
    // are already initialised when this body runs, so the paths are ready.
    std::filesystem::create_directories(_Dir);
    // The last two entries are broken, one without a closing quote and one without a semicolon.
    // The escapes are doubled for C++; the file itself holds \" and \\.
    Write(_Dir + "Probe.catalog",
          "// comment\n"
          "# also a comment\n"
          "Plain = \"plain text\";\n"
          "  Spaced   =   \"with \\\"quotes\\\" and \\\\ back\";\n"
          "Params = \"{2} before {1}, {3} kept\";\n"
          "Unterminated = \"no end\n"
          "NoSemicolon = \"text\"\n");
    Write(_Outer + "Outside.catalog", "Key = \"outside\";\n");
  }
  // Removing the outer folder takes both catalogs with it. The member that restores the resource
  // folder is destroyed after this body.
  ~CatalogDirTest() override { std::filesystem::remove_all(_Outer); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // lookup reads it.
  static void Write(const std::string& iPath, const char* iText) { std::ofstream(iPath) << iText; }

  // Probe.catalog lies in a folder of its own, Outside.catalog one level above it.
  std::string _Outer = NewTempFolder();
  // Members are initialised in the order of declaration: this path needs the outer folder, and the
  // resource scope below needs this path. Reordering them would use a string before it exists.
  std::string _Dir = _Outer + "catalogs/";
  ScopedResourceDir _Resources{_Dir};
};

TEST_F(CatalogDirTest, ReadsKeysEscapesAndParameters) {
  EXPECT_EQ(ResourceDir(), _Dir);
  EXPECT_STREQ(Message("Probe", "Plain").CastToCharPtr(), "plain text");
  EXPECT_STREQ(Message("Probe", "Spaced").CastToCharPtr(), "with \"quotes\" and \\ back");
  ZAVUnicodeString params[] = {ZAVUnicodeString("one"), ZAVUnicodeString("two")};
  // Placeholders count from 1 and may appear in any order. With two parameters {3} has no value
  // and stays as written.
  EXPECT_STREQ(Message("Probe", "Params", params, 2).CastToCharPtr(), "two before one, {3} kept");
  EXPECT_STREQ(Message("Probe", "Unterminated").CastToCharPtr(), "default");
  EXPECT_STREQ(Message("Probe", "NoSemicolon").CastToCharPtr(), "default");
}

TEST_F(CatalogDirTest, RefusesCatalogNamesThatAreNoPlainIdentifier) {
  // Each name would reach an existing file if it were used as a path.
  for (const char* name : {"../Outside", "./Probe", "sub/Probe", "", "Probe.catalog", "9Probe"}) {
    SCOPED_TRACE(name);
    EXPECT_STREQ(Message(name, "Plain").CastToCharPtr(), "default");
  }
  // The rule concerns the catalog name alone: the resource folder itself may contain "..", and
  // Outside.catalog is then found by its plain name.
  ScopedResourceDir above(_Dir + "..");
  EXPECT_STREQ(Message("Outside", "Key").CastToCharPtr(), "outside");
}

TEST_F(CatalogDirTest, CatalogThatCannotBeOpenedIsRecordedWithItsPathAndReason) {
  // Compared against a starting count, since the record may already hold entries.
  const size_t before = CatalogFailures().size();
  EXPECT_STREQ(Message("Probe", "Plain").CastToCharPtr(), "plain text");
  EXPECT_STREQ(Message("Probe", "Missing").CastToCharPtr(), "default");
  EXPECT_STREQ(Message("../Outside", "Key").CastToCharPtr(), "default");
  // A found catalog without the key, and a refused name, are no failure to open a file.
  EXPECT_EQ(CatalogFailures().size(), before);

  EXPECT_STREQ(Message("Absent", "Key").CastToCharPtr(), "default");
  ASSERT_EQ(CatalogFailures().size(), before + 1);
  EXPECT_EQ(CatalogFailures().back().Catalog, "Absent");
  // The folder already ends in a slash and the lookup adds its own, so the recorded path contains
  // two in a row.
  EXPECT_EQ(CatalogFailures().back().Path, _Dir + "/Absent.catalog");
  EXPECT_EQ(CatalogFailures().back().Reason, std::strerror(ENOENT));
  {
    // A new desktop starts with no record.
    Desktop desktop;
    EXPECT_TRUE(CatalogFailures().empty());
  }
}

TEST(CatalogTest, ScopedResourceDirUndoesItself) {
  std::string before = ResourceDir();
  {
    // The shipped title was a valid lookup with the default folder, so getting the fallback shows
    // that a changed folder takes effect at once.
    ScopedResourceDir other("/nonexistent");
    EXPECT_STREQ(Message("ZAVEUNIDataStructureToStream", "StreamError.Title").CastToCharPtr(),
                 "default");
  }
  // The previous folder must be back, or later lookups in this process would search the wrong
  // place.
  EXPECT_EQ(ResourceDir(), before);
}

}  // namespace
