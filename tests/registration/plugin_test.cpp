// SPDX-License-Identifier: Apache-2.0
// The plug-in as a host sees it: loaded with dlopen, its classes found through the dictionary.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ZAVIDataStructureFromStream.h"
#include "ZAVIDataStructureToStream.h"
#include "ZAVStandIn.h"
// The class declarations, for their sizes only: nothing of the module is linked in.
#include "capture/ZAVEUNIDataStructureToStream.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace {

// Loads the module afresh for each fixture test and checks what it enters in the dictionary, what
// its creators build and what is left after unloading. Objects are reached by one path: a late
// type name gives a host object, which is then queried for an interface. Tests that index the
// entries depend on their order, from-stream first and to-stream second. The export test needs no
// fixture, as it reads the library file's symbol table through nm.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp makes googletest skip the test body, so no test has to check that
    // the module is loaded.
    ASSERT_TRUE(_Module.Load(JOR_PLUGIN_PATH, &error)) << error;
  }

  // Makes a new host object on every call, so two calls query two different objects. The answer is
  // an empty handle when no extension is found, which callers test with !!.
  ZAVBaseUnknown_var Extension(const char* iLateType, const IID& iIID) {
    return ZAVStandIn::QueryExtension(ZAVStandIn::CreateLateTypeObject(iLateType), iIID);
  }

  ZAVStandIn::LoadedModule _Module;
};

TEST_F(PluginTest, LoadEntersBothClassesFromStreamFirst) {
  std::vector<ZAVStandIn::DictionaryEntry> entries = _Module.AddedEntries();
  // Must stop the test on failure: the loop below runs over the entries but indexes a table of two
  // rows, so a third entry would read past its end.
  ASSERT_EQ(entries.size(), 2u);
  struct Expected {
    const char* Class;
    const char* Interface;
    const char* LateType;
    const char* Creator;
    size_t Size;
  } expected[] = {
      {"ZAVEUNIDataStructureFromStream", "ZAVIDataStructureFromStream", "UNICollab",
       "CreateBOAZAVIDataStructureFromStreamZAVEUNIDataStructureFromStream",
       sizeof(ZAVEUNIDataStructureFromStream)},
      {"ZAVEUNIDataStructureToStream", "ZAVIDataStructureToStream", "ZAVUNIEditor",
       "CreateBOAZAVIDataStructureToStreamZAVEUNIDataStructureToStream",
       sizeof(ZAVEUNIDataStructureToStream)},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].Class);
    EXPECT_EQ(entries[i].ClassName, expected[i].Class);
    EXPECT_EQ(entries[i].InterfaceName, expected[i].Interface);
    EXPECT_EQ(entries[i].LateType, expected[i].LateType);
    EXPECT_EQ(entries[i].FrameworkName, "JORUniversalEditor");
    // The entry holds the exported creator itself.
    EXPECT_EQ(reinterpret_cast<void*>(entries[i].Creator), _Module.Symbol(expected[i].Creator));
    EXPECT_EQ(entries[i].Reserved, nullptr);
    EXPECT_EQ(entries[i].Flag, 1);
    // The registration record: the class's own meta-class as the host was told it.
    EXPECT_EQ(entries[i].Class->GetTypeOfClass(), ZAVTypeOfClass_DataExtension);
    // Compares the text, because the module and this test each hold their own copy of the string
    // at different addresses.
    EXPECT_STREQ(entries[i].Class->GetLateType(), expected[i].LateType);
    EXPECT_EQ(entries[i].Class->GetBaseMetaClass(), entries[i].Interface);
    EXPECT_EQ(entries[i].Class->GetInstanceSize(), static_cast<int>(expected[i].Size));
  }
}

TEST_F(PluginTest, CreatorsBuildInstancesOfTheRegisteredClasses) {
  std::vector<ZAVStandIn::DictionaryEntry> entries = _Module.AddedEntries();
  ASSERT_EQ(entries.size(), 2u);
  struct Case {
    const char* LateType;
    const IID* Interface;
    const char* Class;
    const char* InterfaceName;
    const ZAVMetaClass* Meta;
  } cases[] = {
      {"UNICollab", &IID_ZAVIDataStructureFromStream, "ZAVEUNIDataStructureFromStream",
       "ZAVIDataStructureFromStream", entries[0].Class},
      {"ZAVUNIEditor", &IID_ZAVIDataStructureToStream, "ZAVEUNIDataStructureToStream",
       "ZAVIDataStructureToStream", entries[1].Class},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Class);
    // Both handles stay alive together; if the first were released before the second was made, a
    // new instance could get the same address and the comparison would prove nothing.
    ZAVBaseUnknown_var first = Extension(c.LateType, *c.Interface);
    ZAVBaseUnknown_var second = Extension(c.LateType, *c.Interface);
    ASSERT_TRUE(!!first);
    ASSERT_TRUE(!!second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_STREQ(first->IsA(), c.Class);
    // One meta-class per class, the one built at load.
    EXPECT_EQ(first->GetMetaObject(), c.Meta);
    EXPECT_EQ(second->GetMetaObject(), c.Meta);
    EXPECT_TRUE(first->IsAKindOf(c.Class));
    EXPECT_TRUE(first->IsAKindOf(c.InterfaceName));
    EXPECT_TRUE(first->IsAKindOf("ZAVBaseUnknown"));
    // This is the late type the to-stream class is registered under, not one of the ancestors of
    // either class.
    EXPECT_FALSE(first->IsAKindOf("ZAVUNIEditor"));
  }
  // The to-stream class is not found on the wrong late type.
  EXPECT_FALSE(!!Extension("UNICollab", IID_ZAVIDataStructureToStream));
}

TEST_F(PluginTest, NullAllocationGivesNoInstance) {
  for (const char* lateType : {"UNICollab", "ZAVUNIEditor"}) {
    SCOPED_TRACE(lateType);
    // Made before the count and the fault, so that the failing allocation falls in the query and
    // the host object is already part of the baseline.
    ZAVBaseUnknown_var object = ZAVStandIn::CreateLateTypeObject(lateType);
    const long alive = ZAVStandIn::LiveObjectCount();
    ZAVStandIn::FailNthAllocation fail(1);
    ZAVBaseUnknown_var extension = ZAVStandIn::QueryExtension(
        object, std::string(lateType) == "UNICollab" ? IID_ZAVIDataStructureFromStream
                                                     : IID_ZAVIDataStructureToStream);
    // Shows that the empty handle comes from the failed allocation, since a lookup that found no
    // entry would give an empty handle too.
    EXPECT_TRUE(fail.Fired());
    EXPECT_FALSE(!!extension);
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), alive);
  }
}

TEST_F(PluginTest, ReservedOperationAnswersNotImplemented) {
  ZAVVar<ZAVIDataStructureFromStream> restorer(
      Extension("UNICollab", IID_ZAVIDataStructureFromStream));
  ASSERT_TRUE(!!restorer);
  // The two calls differ in both arguments, null with 0 and the object itself with -7, to show
  // that the answer depends on neither.
  EXPECT_EQ(restorer->ReservedOperation(nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(restorer->ReservedOperation(restorer.Get(), -7), E_NOTIMPL);
}

TEST_F(PluginTest, MarkerAnswersOne) {
  auto marker = reinterpret_cast<int (*)()>(
      _Module.Symbol("KVELTOR_RUVO_INTERNAL_JORUniversalCollaboration"));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker(), 1);
  EXPECT_EQ(marker(), 1);
}

TEST_F(PluginTest, UnloadRemovesTheEntries) {
  // The dictionary may hold entries besides the module's two, so the test checks the difference
  // and not a total.
  const size_t before = ZAVStandIn::DictionaryEntries().size();
  _Module.Unload();
  EXPECT_EQ(ZAVStandIn::DictionaryEntries().size(), before - 2);
  EXPECT_FALSE(!!Extension("UNICollab", IID_ZAVIDataStructureFromStream));
}

// The library's dynamic symbol table holds the module's exports and nothing else.
TEST(PluginExportsTest, OnlyTheListedSymbolsAreExported) {
  // -D reads the dynamic table, --defined-only leaves out imported symbols and -C turns mangled
  // C++ names into readable ones.
  std::string command = std::string("nm -D --defined-only -C ") + JOR_PLUGIN_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // A multiset, because cutting the parameters makes overloads equal: operator= is expected twice,
  // and a set would hide the loss of one.
  std::multiset<std::string> exported;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "ADDRESS TYPE NAME(PARAMETERS)"
    size_t nameStart = text.find(' ', text.find(' ') + 1);
    ASSERT_NE(nameStart, std::string::npos) << text;
    std::string name = text.substr(nameStart + 1);
    // "Foo::Bar(int)" becomes "Foo::Bar". A C name has no parenthesis, so find gives npos and
    // substr keeps it whole.
    exported.insert(name.substr(0, name.find('(')));
  }
  // popen succeeds once the shell starts, even if nm is missing or fails; that shows only in the
  // exit status, so it is checked before the names are compared.
  ASSERT_EQ(pclose(pipe), 0);
  const std::multiset<std::string> expected = {
      "CreateBOAZAVIDataStructureFromStreamZAVEUNIDataStructureFromStream",
      "CreateBOAZAVIDataStructureToStreamZAVEUNIDataStructureToStream",
      "KVELTOR_RUVO_INTERNAL_JORUniversalCollaboration",
      "JORUniversalCollabServices::GetAdpPLMIDFromOccurrence",
      "JORUniversalCollabServices::StreamPLMID",
      "JORUniversalCollabServices::UnstreamPLMID",
      "JORUniversalCollabServices::operator=",
      "JORUniversalCollabServices::operator=",
  };
  EXPECT_EQ(exported, expected);
}

}  // namespace
