// SPDX-License-Identifier: Apache-2.0
// The object model: counted references, interface and meta-class queries, the dictionary and
// the creation of extensions, the allocator knob, handles, strings and lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "JORUniOperationCB.h"
#include "JORUniSceneQueryServices.h"
#include "ZAVDialog.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVIAdpErrorMonitor.h"
#include "ZAVIAdpPLMIdentificator.h"
#include "ZAVIBBStreamer.h"
#include "ZAVIDataStructureFromStream.h"
#include "ZAVIDataStructureToStream.h"
#include "ZAVIPLMComponent.h"
#include "ZAVIPLMNavOccurrence.h"
#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVMetaClass.h"
#include "ZAVNavigBox.h"
#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "ZAVStandIn.h"
#include "ZAVString.h"
#include "ZAVUNIModelQueryCB.h"
#include "ZAVUnicodeString.h"

namespace {

// An error monitor as a module would write one: its own meta-class on top of the interface's.
class Monitor : public ZAVIAdpErrorMonitor {
 public:
  // Can be called any number of times: fct_RetrieveMetaObject answers the class already known by
  // that name, so each call gives the same meta-object. The base passed here is what lets
  // QueryInterface and IsAKindOf find ZAVIAdpErrorMonitor and ZAVBaseUnknown.
  static ZAVMetaClass* ClassMeta() {
    return fct_RetrieveMetaObject("ObjectModelTest::Monitor", ZAVTypeOfClass_Implementation,
                                  ZAVIAdpErrorMonitor::MetaObject(), "", "Tests", sizeof(Monitor));
  }
  // Without this override, IsA would name the interface's class instead of this one.
  ZAVMetaClass* GetMetaObject() const override { return ClassMeta(); }
  HRESULT AddError(HRESULT, const char*) override { return S_OK; }
};

// Takes and drops a reference of its own while it is destroyed.
class ReentrantProbe : public ZAVBaseUnknown {
 public:
  explicit ReentrantProbe(int* oDestructions) : _Destructions(oDestructions) {}
  ~ReentrantProbe() override {
    // Counted before the reference is taken and dropped, so that a second run of the destructor
    // shows as 2. The Release below brings the count back to where it was on entry; a base class
    // that took this for the last release would delete the object again from inside its own
    // destructor.
    ++*_Destructions;
    AddRef();
    Release();
  }

 private:
  int* _Destructions;
};

// Records what the factory and creator were given.
ZAVBaseUnknown* gCreatorExtended = nullptr;
// Globals, because a creator is a plain function pointer and has nowhere else to leave what it was
// given. DictionaryTest reads both after its query.
ZAVBaseUnknown* gCreatorOuter = nullptr;
// Hands over an object with its creation reference, which ToCreateBOA drops once it has queried
// the interface. When the allocator knob strikes, new gives null and so does this factory.
ZAVBaseUnknown* MakeMonitor() {
  return new Monitor;
}
// A factory without an object, for the case where ToCreateBOA has nothing to query.
ZAVBaseUnknown* MakeNothing() {
  return nullptr;
}

// The creator put in the dictionary: it notes its arguments, then passes them on unchanged, so
// that what it returns is a normal ToCreateBOA answer holding one reference for the caller.
IUnknown* CreateMonitorExtension(ZAVBaseUnknown* iExtended, ZAVBaseUnknown* iOuter) {
  gCreatorExtended = iExtended;
  gCreatorOuter = iOuter;
  return ToCreateBOA(iExtended, iOuter, Monitor::ClassMeta(), IID_ZAVIAdpErrorMonitor,
                     &MakeMonitor);
}

}  // namespace

TEST(ReferenceCountTest, TheLastReleaseDeletes) {
  // Counts are compared with the value at the start, as objects made elsewhere in the process may
  // be alive.
  const long before = ZAVStandIn::LiveObjectCount();
  Monitor* monitor = new Monitor;
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before + 1);
  // A new object starts with a count of 1, so the first AddRef gives 2. AddRef and Release both
  // return the count after the change, and the Release that returns 0 deletes.
  EXPECT_EQ(monitor->AddRef(), 2u);
  EXPECT_EQ(monitor->Release(), 1u);
  EXPECT_EQ(monitor->Release(), 0u);
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before);
}

TEST(ReferenceCountTest, ADestructorThatTakesAndDropsAReferenceDeletesOnce) {
  int destructions = 0;
  ZAVBaseUnknown* probe = new ReentrantProbe(&destructions);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_EQ(destructions, 1);
}

#ifndef NDEBUG
// Releases a destroyed object whose storage is still there, so its count reads 0. The call on a
// dead object is the point, so the sanitizer's type check is off here.
__attribute__((no_sanitize("vptr"))) void ReleaseDestroyedObject() {
  // Storage on the stack outlives the destructor call, so the count can still be read without
  // touching freed heap memory. The array needs the class's alignment for an object to be built in
  // it.
  alignas(Monitor) unsigned char storage[sizeof(Monitor)];
  // The leading :: selects the global placement new, past any operator new the class declares.
  ZAVBaseUnknown* object = ::new (storage) Monitor;
  object->~ZAVBaseUnknown();
  // The qualified name makes a direct call; a virtual one would go through the table pointer of a
  // destroyed object.
  object->ZAVBaseUnknown::Release();
}

// EXPECT_DEATH runs the call in a child process, so the abort does not end the test program.
// Either of the two messages is accepted, and the test exists only in builds without NDEBUG.
TEST(ReferenceCountDeathTest, AReleaseAtCountZeroAborts) {
  // Built with the sanitizer's type check, that check reports the dead object first.
  EXPECT_DEATH(ReleaseDestroyedObject(), "count 0|does not point to an object");
}
#endif

TEST(QueryInterfaceTest, AnswersTheInterfacesOfTheBaseChain) {
  ZAVVar<Monitor> monitor = ZAVVar<Monitor>::Adopt(new Monitor);
  void* answer = reinterpret_cast<void*>(1);
  // A successful query adds a reference for the caller. Adopt takes that reference over without
  // adding another; a plain handle copy here would leave one too many, and the object would never
  // go.
  ASSERT_EQ(monitor->QueryInterface(IID_ZAVIAdpErrorMonitor, &answer), S_OK);
  ZAVBaseUnknown_var first = ZAVBaseUnknown_var::Adopt(static_cast<ZAVBaseUnknown*>(answer));
  EXPECT_EQ(first.Get(), monitor.Get());
  ASSERT_EQ(monitor->QueryInterface(CLSID_ZAVBaseUnknown, &answer), S_OK);
  ZAVBaseUnknown_var second = ZAVBaseUnknown_var::Adopt(static_cast<ZAVBaseUnknown*>(answer));

  // answer still holds the pointer of the query before, so finding null shows that a failed query
  // clears it.
  EXPECT_EQ(monitor->QueryInterface(IID_ZAVIBBStreamer, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  // Three handles hold it now; a failed query took nothing.
  EXPECT_EQ(monitor->AddRef(), 4u);
  // Gives back the reference taken to read the count; monitor, first and second hold the other
  // three.
  monitor->Release();

  // The query by name returns its pointer directly, again with a reference for the caller, and
  // null for a class outside the base chain.
  ZAVBaseUnknown_var byName =
      ZAVBaseUnknown_var::Adopt(monitor->QueryInterface("ZAVIAdpErrorMonitor"));
  EXPECT_EQ(byName.Get(), monitor.Get());
  EXPECT_EQ(monitor->QueryInterface("ZAVIBBStreamer"), nullptr);

  // Building a typed handle from another handle queries the interface. It ends up empty when the
  // object lacks it, as the streamer handle does; operator! is true for an empty handle.
  ZAVVar<ZAVIAdpErrorMonitor> typed(first);
  EXPECT_FALSE(!typed);
  EXPECT_TRUE(!ZAVIBBStreamer_var(first));
}

TEST(QueryInterfaceTest, ImplementationAndIdentity) {
  ZAVVar<Monitor> a = ZAVVar<Monitor>::Adopt(new Monitor);
  ZAVVar<Monitor> b = ZAVVar<Monitor>::Adopt(new Monitor);
  // An object is its own implementation until SetImpl names another.
  EXPECT_EQ(a->GetImpl(1), a.Get());
  EXPECT_FALSE(a->IsEqual(b.Get()));
  // Identity goes by implementation: once b stands for a, the two are equal though they are
  // separate objects. Before this line the same comparison was false.
  b->SetImpl(a.Get());
  EXPECT_EQ(b->GetImpl(1), a.Get());
  EXPECT_TRUE(b->IsEqual(a.Get()));
  EXPECT_FALSE(a->IsEqual(nullptr));
  EXPECT_EQ(a->IsNull(), 0);
  EXPECT_EQ(a->GetTypeInfoCount(nullptr), E_NOTIMPL);
  EXPECT_EQ(a->ChangeComponentState(ComponentIdleState, ComponentStartedState, nullptr), S_OK);
  EXPECT_STREQ(a->IsA(), "ObjectModelTest::Monitor");
  EXPECT_TRUE(a->IsAKindOf("ZAVIAdpErrorMonitor"));
  EXPECT_TRUE(a->IsAKindOf("ZAVBaseUnknown"));
  EXPECT_FALSE(a->IsAKindOf("ZAVIBBStreamer"));
  // A null class name is answered with no, like a name outside the chain.
  EXPECT_FALSE(a->IsAKindOf(nullptr));
}

struct HostClassCase {
  ZAVMetaClass* Meta;
  const char* Name;
  // The whole chain in order, the class itself left out; empty for ZAVBaseUnknown, which has no
  // base.
  std::vector<const char*> Bases;  // nearest first
  // Null when the class must have no identifier; its meta-object then has to answer null as well.
  const IID* Iid;
};

// The host's classes: names, base chains and identifiers as the C++ classes have them.
TEST(MetaClassTest, HostClassesFollowTheirCppBases) {
  const HostClassCase cases[] = {
      {ZAVBaseUnknown::MetaObject(), "ZAVBaseUnknown", {}, &CLSID_ZAVBaseUnknown},
      {ZAVIBBStreamer::MetaObject(), "ZAVIBBStreamer", {"ZAVBaseUnknown"}, &IID_ZAVIBBStreamer},
      {ZAVIDataStructureToStream::MetaObject(),
       "ZAVIDataStructureToStream",
       {"ZAVBaseUnknown"},
       &IID_ZAVIDataStructureToStream},
      {ZAVIDataStructureFromStream::MetaObject(),
       "ZAVIDataStructureFromStream",
       {"ZAVBaseUnknown"},
       &IID_ZAVIDataStructureFromStream},
      {ZAVIAdpErrorMonitor::MetaObject(),
       "ZAVIAdpErrorMonitor",
       {"ZAVBaseUnknown"},
       &IID_ZAVIAdpErrorMonitor},
      {ZAVIAdpPLMIdentificator::MetaObject(),
       "ZAVIAdpPLMIdentificator",
       {"ZAVBaseUnknown"},
       &IID_ZAVIAdpPLMIdentificator},
      {ZAVIPLMComponent::MetaObject(),
       "ZAVIPLMComponent",
       {"ZAVBaseUnknown"},
       &IID_ZAVIPLMComponent},
      {ZAVIPLMNavOccurrence::MetaObject(),
       "ZAVIPLMNavOccurrence",
       {"ZAVBaseUnknown"},
       &IID_ZAVIPLMNavOccurrence},
      {ZAVIGraphNode::MetaObject(), "ZAVIGraphNode", {"ZAVBaseUnknown"}, &IID_ZAVIGraphNode},
      {ZAVINavigElement::MetaObject(),
       "ZAVINavigElement",
       {"ZAVBaseUnknown"},
       &IID_ZAVINavigElement},
      {ZAVNavigBox::MetaObject(), "ZAVNavigBox", {"ZAVBaseUnknown"}, nullptr},
      {ZAVNavigController::MetaObject(), "ZAVNavigController", {"ZAVBaseUnknown"}, nullptr},
      {ZAVGRChildEntry::MetaObject(), "ZAVGRChildEntry", {"ZAVBaseUnknown"}, nullptr},
      {ZAVGRNode::MetaObject(), "ZAVGRNode", {"ZAVBaseUnknown"}, nullptr},
      {ZAVFrmEditor::MetaObject(), "ZAVFrmEditor", {"ZAVBaseUnknown"}, nullptr},
      {ZAVUNIEditor::MetaObject(), "ZAVUNIEditor", {"ZAVFrmEditor", "ZAVBaseUnknown"}, nullptr},
      {ZAVFrmWindow::MetaObject(), "ZAVFrmWindow", {"ZAVBaseUnknown"}, nullptr},
      {ZAVFrmNavigGraphicWindow::MetaObject(),
       ZAVFrmNavigGraphicWindow::ClassName(),
       {"ZAVFrmWindow", "ZAVBaseUnknown"},
       nullptr},
      {ZAVFrmLayout::MetaObject(), "ZAVFrmLayout", {"ZAVBaseUnknown"}, nullptr},
      {ZAVDialog::MetaObject(), "ZAVDialog", {"ZAVBaseUnknown"}, nullptr},
      {ZAVDlgWindow::MetaObject(), "ZAVDlgWindow", {"ZAVDialog", "ZAVBaseUnknown"}, nullptr},
      {ZAVDlgNotify::MetaObject(), "ZAVDlgNotify", {"ZAVDialog", "ZAVBaseUnknown"}, nullptr},
      {JORUniOperationCB::MetaObject(), "JORUniOperationCB", {"ZAVBaseUnknown"}, nullptr},
      {ZAVUNIModelQueryCB::MetaObject(),
       "ZAVUNIModelQueryCB",
       {"JORUniOperationCB", "ZAVBaseUnknown"},
       nullptr},
      {JORUniSceneQueryServices::MetaObject(),
       "JORUniSceneQueryServices",
       {"ZAVBaseUnknown"},
       nullptr},
  };
  // Gathers the identifiers seen so far. Each new one is compared with those before it, so that
  // two interfaces sharing an identifier by a copying mistake are found.
  std::vector<IID> identifiers;
  for (const HostClassCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Meta, nullptr);
    EXPECT_STREQ(c.Meta->GetClassName(), c.Name);
    EXPECT_STREQ(ZAVFrmNavigGraphicWindow::ClassName(), "ZAVFrmNavigGraphicWindow");
    // Walks up one base for each expected name. For ZAVUNIEditor that is ZAVFrmEditor, then
    // ZAVBaseUnknown, then null. The ASSERT in the loop stops a chain that is too short before
    // null is used, and the check for null after it catches one that is too long.
    const ZAVMetaClass* base = c.Meta->GetBaseMetaClass();
    for (const char* expected : c.Bases) {
      ASSERT_NE(base, nullptr);
      EXPECT_STREQ(base->GetClassName(), expected);
      EXPECT_TRUE(c.Meta->IsAKindOf(expected));
      base = base->GetBaseMetaClass();
    }
    EXPECT_EQ(base, nullptr);
    EXPECT_TRUE(c.Meta->IsAKindOf(c.Name));
    EXPECT_FALSE(c.Meta->IsAKindOf("ZAVStandInNoSuchClass"));
    if (c.Iid) {
      ASSERT_NE(c.Meta->GetIID(), nullptr);
      EXPECT_TRUE(*c.Meta->GetIID() == *c.Iid);
      for (const IID& other : identifiers) EXPECT_FALSE(other == *c.Iid);
      identifiers.push_back(*c.Iid);
    } else {
      EXPECT_EQ(c.Meta->GetIID(), nullptr);
    }
  }
}

TEST(MetaClassTest, RetrieveAnswersTheClassAlreadyKnownByName) {
  // Class names are known across the whole process, so test classes carry the ObjectModelTest::
  // prefix to stay clear of the platform's and the plug-in's.
  ZAVMetaClass* made = fct_RetrieveMetaObject(
      "ObjectModelTest::Extension", ZAVTypeOfClass_DataExtension,
      ZAVIDataStructureToStream::MetaObject(), "LateThing", "TestFramework", 24);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTypeOfClass(), ZAVTypeOfClass_DataExtension);
  EXPECT_STREQ(made->GetLateType(), "LateThing");
  EXPECT_STREQ(made->GetFrameworkName(), "TestFramework");
  EXPECT_EQ(made->GetInstanceSize(), 24);
  // The identifier is not inherited: the base, ZAVIDataStructureToStream, has one, but this class
  // was described without it.
  EXPECT_EQ(made->GetIID(), nullptr);
  EXPECT_TRUE(made->IsAKindOf("ZAVIDataStructureToStream"));
  // The name alone decides. The kind, base and size given here differ from the first call's and
  // are ignored, and the first meta-object comes back.
  EXPECT_EQ(fct_RetrieveMetaObject("ObjectModelTest::Extension", ZAVTypeOfClass_Implementation,
                                   nullptr, "", "", 0),
            made);
}

TEST(CreationTest, ToCreateBOAAnswersTheInterfaceWithOneReference) {
  const long before = ZAVStandIn::LiveObjectCount();
  // With neither an extended nor an outer object, this is the plain path: the factory makes the
  // instance, the interface is queried, and the creation reference is dropped.
  IUnknown* created =
      ToCreateBOA(nullptr, nullptr, Monitor::ClassMeta(), IID_ZAVIAdpErrorMonitor, &MakeMonitor);
  ASSERT_NE(created, nullptr);
  ZAVBaseUnknown_var held = ZAVBaseUnknown_var::Adopt(static_cast<ZAVBaseUnknown*>(created));
  // Only the handle's reference is left: the creation reference was dropped.
  EXPECT_EQ(held->AddRef(), 2u);
  held->Release();
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before + 1);
  // Assigning an empty handle releases the object held, here by its last reference.
  held = ZAVBaseUnknown_var();
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before);

  // An interface the instance lacks: no answer, and the instance is gone.
  EXPECT_EQ(ToCreateBOA(nullptr, nullptr, Monitor::ClassMeta(), IID_ZAVIBBStreamer, &MakeMonitor),
            nullptr);
  // The failed query left the creation reference as the only one, so dropping it deleted the
  // instance. A leak on this path would show here as one object too many.
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before);
  EXPECT_EQ(
      ToCreateBOA(nullptr, nullptr, Monitor::ClassMeta(), IID_ZAVIAdpErrorMonitor, &MakeNothing),
      nullptr);
  // Makes the next counted allocation fail, so that MakeMonitor returns null. Fired shows that the
  // null came from the knob and not from some earlier refusal.
  ZAVStandIn::FailNthAllocation failing(1);
  EXPECT_EQ(
      ToCreateBOA(nullptr, nullptr, Monitor::ClassMeta(), IID_ZAVIAdpErrorMonitor, &MakeMonitor),
      nullptr);
  EXPECT_TRUE(failing.Fired());
}

TEST(CreationTest, TheAllocatorKnobFailsOnlyTheChosenCall) {
  const long calls = ZAVStandIn::AllocationCalls();
  {
    // Counts from its own construction: the first Monitor is call 1 and succeeds, the second is
    // call 2 and gets null, and the third is call 3 and succeeds again. The failure happens once
    // and does not last.
    ZAVStandIn::FailNthAllocation failing(2);
    ZAVVar<Monitor> first = ZAVVar<Monitor>::Adopt(new Monitor);
    EXPECT_FALSE(failing.Fired());
    // A plain pointer, as null is the expected answer: new yields null here instead of throwing,
    // and no constructor runs.
    Monitor* second = new Monitor;
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(failing.Fired());
    ZAVVar<Monitor> third = ZAVVar<Monitor>::Adopt(new Monitor);
    EXPECT_FALSE(!first);
    EXPECT_FALSE(!third);
  }
  // The failed call is counted too, hence 3 and not 2.
  EXPECT_EQ(ZAVStandIn::AllocationCalls(), calls + 3);
  // The platform's own objects never meet the knob.
  ZAVStandIn::FailNthAllocation failing(1);
  // The knob is set to fail the very next call, yet this object is made and the count stays the
  // same. Tests can therefore build their platform objects while a failure is pending without
  // using it up.
  EXPECT_FALSE(!ZAVStandIn::CreateLateTypeObject("Thing"));
  EXPECT_EQ(ZAVStandIn::AllocationCalls(), calls + 3);
}

TEST(DictionaryTest, EntriesKeepTheirOrderAndFindTheirLateType) {
  ZAVMetaClass* first =
      fct_RetrieveMetaObject("ObjectModelTest::FirstExtension", ZAVTypeOfClass_DataExtension,
                             Monitor::ClassMeta(), "ObjectModelTestLate", "TestFramework", 0);
  ZAVMetaClass* second =
      fct_RetrieveMetaObject("ObjectModelTest::SecondExtension", ZAVTypeOfClass_DataExtension,
                             Monitor::ClassMeta(), "ObjectModelTestLate", "TestFramework", 0);
  // Constructing a ZAVFillDictionary enters the class in the dictionary; the test uses nothing
  // else of the object.
  ZAVFillDictionary firstEntry(first, ZAVIAdpErrorMonitor::MetaObject(), &CreateMonitorExtension,
                               nullptr, 1);
  int reserved = 0;
  // This entry shares the late type and interface of the first but has no creator, so the query
  // below succeeds through the first entry. Reserved and flag get values unlike the first's, to
  // show that each entry keeps its own.
  ZAVFillDictionary secondEntry(second, ZAVIAdpErrorMonitor::MetaObject(), nullptr, &reserved, 7);

  std::vector<ZAVStandIn::DictionaryEntry> entries = ZAVStandIn::DictionaryEntries();
  ASSERT_GE(entries.size(), 2u);
  // Entries are kept in the order they were made, so the two newest are the last two, whatever was
  // entered before this test.
  const ZAVStandIn::DictionaryEntry& a = entries[entries.size() - 2];
  const ZAVStandIn::DictionaryEntry& b = entries[entries.size() - 1];
  EXPECT_EQ(a.ClassName, "ObjectModelTest::FirstExtension");
  EXPECT_EQ(a.InterfaceName, "ZAVIAdpErrorMonitor");
  EXPECT_EQ(a.LateType, "ObjectModelTestLate");
  EXPECT_EQ(a.FrameworkName, "TestFramework");
  EXPECT_EQ(a.Creator, &CreateMonitorExtension);
  EXPECT_EQ(a.Reserved, nullptr);
  EXPECT_EQ(a.Flag, 1);
  EXPECT_EQ(b.ClassName, "ObjectModelTest::SecondExtension");
  EXPECT_EQ(b.Reserved, &reserved);
  EXPECT_EQ(b.Flag, 7);

  // The object's class is named after the late type, and that name links it to the entries above.
  ZAVBaseUnknown_var object = ZAVStandIn::CreateLateTypeObject("ObjectModelTestLate");
  EXPECT_STREQ(object->IsA(), "ObjectModelTestLate");
  ZAVBaseUnknown_var extension = ZAVStandIn::QueryExtension(object, IID_ZAVIAdpErrorMonitor);
  ASSERT_FALSE(!extension);
  EXPECT_TRUE(extension->IsAKindOf("ZAVIAdpErrorMonitor"));
  // The creator received the queried object as the one to extend, and no outer object.
  EXPECT_EQ(gCreatorExtended, object.Get());
  EXPECT_EQ(gCreatorOuter, nullptr);

  // Two misses: the late type is right but no entry offers this interface, then the interface is
  // offered but for another late type. Both give an empty handle and no error.
  EXPECT_TRUE(!ZAVStandIn::QueryExtension(object, IID_ZAVIBBStreamer));
  EXPECT_TRUE(!ZAVStandIn::QueryExtension(ZAVStandIn::CreateLateTypeObject("Other"),
                                          IID_ZAVIAdpErrorMonitor));
}

TEST(LoadedModuleTest, UnloadingRemovesTheEntriesItsLoadAdded) {
  const size_t before = ZAVStandIn::DictionaryEntries().size();
  {
    ZAVStandIn::LoadedModule module;
    std::string error;
    ASSERT_TRUE(module.Load(JOR_PLUGIN_PATH, &error)) << error;
    // A module that is already loaded refuses another load; the entries of the first load stay, as
    // the count below shows.
    EXPECT_FALSE(module.Load(JOR_PLUGIN_PATH, &error));
    // In the order in which the plug-in's load entered them, with the FromStream class first.
    std::vector<ZAVStandIn::DictionaryEntry> added = module.AddedEntries();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].ClassName, "ZAVEUNIDataStructureFromStream");
    EXPECT_EQ(added[1].ClassName, "ZAVEUNIDataStructureToStream");
    EXPECT_EQ(ZAVStandIn::DictionaryEntries().size(), before + 2);
    EXPECT_NE(module.Symbol("KVELTOR_RUVO_INTERNAL_JORUniversalCollaboration"), nullptr);
    EXPECT_EQ(module.Symbol("ZAVStandInNoSuchSymbol"), nullptr);
  }
  // The module's destructor has unloaded the library. Its entries have to go with it, because
  // their creators point into code that is no longer mapped, and a later query would call them.
  EXPECT_EQ(ZAVStandIn::DictionaryEntries().size(), before);
  for (const ZAVStandIn::DictionaryEntry& entry : ZAVStandIn::DictionaryEntries())
    EXPECT_NE(entry.ClassName, "ZAVEUNIDataStructureToStream");

  ZAVStandIn::LoadedModule missing;
  std::string error;
  // A library that cannot be opened is reported by the return value and a text, and the module
  // stays unloaded.
  EXPECT_FALSE(missing.Load("/nonexistent/libNothing.so", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(missing.IsLoaded());
}

TEST(HandleTest, UsingAnEmptyHandleRaisesThePlatformError) {
  ZAVIBBStreamer_var empty;
  // Written as try and catch, not EXPECT_THROW, because the error's content is checked too: it has
  // to name the interface of the handle that was empty.
  try {
    empty->Rewind();
    FAIL() << "no error raised";
  } catch (const ZAVStandIn::NullVarError& error) {
    EXPECT_EQ(error.InterfaceName(), "ZAVIBBStreamer");
    EXPECT_NE(std::string(error.what()).find("ZAVIBBStreamer"), std::string::npos);
  }
  // Binding to std::runtime_error shows that callers who know nothing of the platform can catch
  // the error. The const reference keeps the temporary alive until the end of the test.
  const std::runtime_error& base = ZAVStandIn::NullVarError("X");
  EXPECT_NE(std::string(base.what()).find('X'), std::string::npos);
}

TEST(NavigationGuardTest, CountsHowDeeplyItIsHeld) {
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
  {
    // Each guard adds one to the depth when built and takes one away when destroyed: 1 with the
    // outer, 2 with the inner, then 1 and 0 as the scopes close. A plain flag would already read
    // unlocked after the inner guard ended.
    ZAVPLMExtendedNavigationUnlocker outer(ZAVPLMExtendedNavigationUnlockAll);
    {
      ZAVPLMExtendedNavigationUnlocker inner(ZAVPLMExtendedNavigationUnlockAll);
      EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 2);
    }
    EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 1);
  }
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
}

TEST(StringTest, NarrowStringIsNullUntilTextIsAssigned) {
  ZAVString text;
  EXPECT_TRUE(text.IsNull());
  EXPECT_STREQ(text.CastToCharPtr(), "");
  // Null and empty are different states. A null string reads as "" through CastToCharPtr, but it
  // does not equal "" until an empty text has been assigned.
  EXPECT_FALSE(text == "");
  text = "";
  EXPECT_FALSE(text.IsNull());
  EXPECT_TRUE(text == "");
  text = "abc";
  EXPECT_TRUE(text == "abc");
  EXPECT_TRUE(text != "abd");
  EXPECT_EQ(text.GetLengthInByte(), 3);
  // The cast picks the const char* assignment; null text takes the string back to the null state.
  text = static_cast<const char*>(nullptr);
  EXPECT_TRUE(text.IsNull());
  ZAVString moved(ZAVString("x"));
  EXPECT_TRUE(moved == "x");
}

TEST(StringTest, UnicodeStringComparesAndAppends) {
  ZAVUnicodeString a("Rad");
  ZAVUnicodeString b(nullptr);
  EXPECT_TRUE(b.IsEmpty());
  // Compare answers 1 for equal and 0 for different, the reverse of what a reader used to strcmp
  // expects.
  EXPECT_EQ(a.Compare(ZAVUnicodeString("Rad")), 1);
  EXPECT_EQ(a.Compare(ZAVUnicodeString("Rad.1")), 0);
  a.Append(ZAVUnicodeString(".1 \xC3\xBC"));
  EXPECT_STREQ(static_cast<const char*>(a), "Rad.1 \xC3\xBC");
  // Bytes, not characters: "Rad" is 3, ".1 " is 3, and the last letter takes 2 in UTF-8, so 8
  // bytes for 7 characters.
  EXPECT_EQ(a.GetLengthInByte(), 8);
}

// One string given text after text: shorter, longer, empty, null, and its own text or a part
// of it.
TEST(StringTest, AssigningNarrowTextAgainKeepsExactlyTheNewText) {
  // The steps run on one string, so each finds the text of the step before. The change from 100
  // characters to none, and from none to null, shows whether an old tail or an old length is left
  // behind.
  ZAVUnicodeString text("a longer text than fits in place");
  const std::string longer(100, 'x');
  const struct {
    const char* Given;
    const char* Expected;
  } kCases[] = {
      {"short", "short"}, {"", ""}, {longer.c_str(), longer.c_str()}, {nullptr, ""}, {"ab", "ab"}};
  for (const auto& step : kCases) {
    text = step.Given;
    EXPECT_STREQ(text.CastToCharPtr(), step.Expected);
    EXPECT_EQ(text.GetLengthInByte(), int(std::strlen(step.Expected)));
  }
  text = "self and more";
  // The source is the string's own buffer, so the assignment may not free or overwrite it before
  // the text has been read.
  text = text.CastToCharPtr();
  EXPECT_STREQ(text.CastToCharPtr(), "self and more");
  // Source and destination overlap here: skipping the 5 characters of "self " moves the rest to
  // the front of the same buffer.
  text = text.CastToCharPtr() + 5;
  EXPECT_STREQ(text.CastToCharPtr(), "and more");
}

// Narrow text of every length around the in-place size and the measuring's first 16 bytes, each
// in a heap block of its exact size so that a read past the NUL is caught under ASan.
TEST(StringTest, NarrowTextOfEveryLengthIsMeasuredUpToItsNul) {
  for (size_t length = 0; length <= 40; ++length) {
    std::unique_ptr<char[]> block(new char[length + 1]);
    for (size_t i = 0; i < length; ++i) block[i] = char('a' + i % 26);
    block[length] = '\0';
    ZAVUnicodeString made(block.get());
    // Starts with a text of its own, so that assignment over existing content is measured as well
    // as construction.
    ZAVUnicodeString assigned("x");
    assigned = block.get();
    for (const ZAVUnicodeString* text : {&made, &assigned}) {
      EXPECT_EQ(text->GetLengthInByte(), int(length));
      EXPECT_EQ(std::string(text->CastToCharPtr()), std::string(block.get()));
    }
  }
}

// Texts kept in place and on the heap, across the boundary between the two: appending one
// piece after another, to itself, copying, moving and giving a heap string short text again.
TEST(StringTest, TextsOfEveryLengthSurviveAppendCopyAndMove) {
  ZAVUnicodeString grown;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    // Pieces run from 0 to 6 characters, so empty ones are appended too. Over the 200 rounds they
    // add up to 594 bytes, and the check after every round names the first piece at which a change
    // of storage loses text.
    const std::string piece(size_t(i % 7), char('a' + i % 26));
    grown.Append(ZAVUnicodeString(piece.c_str()));
    expected += piece;
    ASSERT_EQ(std::string(grown.CastToCharPtr()), expected) << "after piece " << i;
    ASSERT_EQ(grown.GetLengthInByte(), int(expected.size()));
  }
  // Appending to itself doubles each length: 7 becomes 14, 15 becomes 30, 16 becomes 32. The
  // results therefore lie close around the same boundaries as the starting lengths.
  for (const size_t length :
       {size_t(0), size_t(7), size_t(15), size_t(16), size_t(31), size_t(32), size_t(100)}) {
    const std::string text(length, 'q');
    ZAVUnicodeString original(text.c_str());
    // The argument is the string being changed. If it has to grow, its old text must still be
    // readable while it is copied into the new storage.
    original.Append(original);
    EXPECT_EQ(std::string(original.CastToCharPtr()), text + text) << length;
    ZAVUnicodeString copy(original);
    ZAVUnicodeString moved(std::move(copy));
    EXPECT_EQ(moved.Compare(original), 1);
    // copy was moved from above; it must still accept a new text.
    copy = moved;
    moved = "short";
    EXPECT_STREQ(moved.CastToCharPtr(), "short");
    // moved has since been given another text, so this shows that copy has a text of its own and
    // did not share the buffer.
    EXPECT_EQ(copy.Compare(original), 1);
    copy = std::move(moved);
    EXPECT_STREQ(copy.CastToCharPtr(), "short");
  }
}

TEST(ListTest, ListsCountFromOne) {
  ZAVListValZAVUnicodeString labels;
  labels.Append("a");
  labels.Append("b");
  EXPECT_EQ(labels.Size(), 2);
  EXPECT_STREQ(labels[1].CastToCharPtr(), "a");
  EXPECT_STREQ(labels[2].CastToCharPtr(), "b");
  // Both neighbours of the valid range 1 to Size() throw; index 0 is the mistake that code used to
  // counting from zero would make.
  EXPECT_THROW(labels[0], std::out_of_range);
  EXPECT_THROW(labels[3], std::out_of_range);
  labels.RemoveAll(1);
  EXPECT_EQ(labels.Size(), 0);

  ZAVListValZAVBaseUnknown_var objects;
  objects.Append(ZAVBaseUnknown_var::Adopt(new Monitor));
  // An empty handle is an item like any other: it is counted and keeps its place.
  objects.Append(ZAVBaseUnknown_var());
  ZAVListValZAVBaseUnknown_var copy = objects;
  EXPECT_EQ(copy.Size(), 2);
  // Copying the list copies handles, not objects, so both lists point to the same Monitor.
  EXPECT_EQ(copy[1].Get(), objects[1].Get());
  EXPECT_TRUE(!copy[2]);
  EXPECT_THROW(copy[3], std::out_of_range);
}

// Copies of a handle list are lists of their own: a change to one (through Append, RemoveAll or
// an item it handed out, even before the copy was made) reaches no other, and an item lives
// while any of them holds it.
TEST(ListTest, CopiesOfAHandleListChangeOnTheirOwn) {
  const long before = ZAVStandIn::LiveObjectCount();
  const ZAVBaseUnknown_var a = ZAVBaseUnknown_var::Adopt(new Monitor);
  const ZAVBaseUnknown_var b = ZAVBaseUnknown_var::Adopt(new Monitor);
  {
    // On the heap, so that the first list can be destroyed while its copy lives on.
    auto list = std::make_unique<ZAVListValZAVBaseUnknown_var>();
    list->Append(a);
    // No handle of the test keeps this object; the lists alone hold it.
    list->Append(ZAVBaseUnknown_var::Adopt(new Monitor));
    ZAVListValZAVBaseUnknown_var copy = *list;
    // Reads go through the const indexing, apart from the non-const one, which hands out an item
    // that can be changed.
    const ZAVListValZAVBaseUnknown_var& view = copy;
    ZAVBaseUnknown* const second = view[2].Get();
    list.reset();
    // The three are a, b and the second item; had the copy not held its own reference, it would be
    // 2.
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before + 3);  // the second lives on in the copy
    EXPECT_EQ(view[2].Get(), second);

    ZAVListValZAVBaseUnknown_var other = copy;
    other.Append(b);
    // Replaces an item after the copy was made; copy must still show a in that place.
    other[1] = b;
    EXPECT_EQ(copy.Size(), 2);
    EXPECT_EQ(view[1].Get(), a.Get());
    EXPECT_EQ(other.Size(), 3);
    EXPECT_EQ(other[1].Get(), b.Get());

    // An item handed out before a copy: changing it later reaches the first list only.
    ZAVBaseUnknown_var& first = copy[1];
    ZAVListValZAVBaseUnknown_var later = copy;
    // first refers to an item inside copy and was handed out before later existed. A list that
    // simply shared its storage when copied would let this assignment reach later as well.
    first = ZAVBaseUnknown_var();
    EXPECT_TRUE(!copy[1]);
    EXPECT_EQ(later[1].Get(), a.Get());

    // The argument lies in the list's own storage, which may move while the list grows, so the
    // handle has to be taken before that.
    later.Append(later[2]);
    EXPECT_EQ(later.Size(), 3);
    EXPECT_EQ(later[3].Get(), second);
    ZAVListValZAVBaseUnknown_var emptied = later;
    emptied.RemoveAll(1);
    EXPECT_EQ(emptied.Size(), 0);
    EXPECT_EQ(later.Size(), 3);
    emptied.Append(a);
    EXPECT_EQ(emptied[1].Get(), a.Get());
  }
  // Every list is gone, and with them the second item; a and b are still held by their handles.
  EXPECT_EQ(ZAVStandIn::LiveObjectCount(), before + 2);
}

// A long list keeps every item in its place across the storage it grows into, when copied,
// and after being emptied and filled again.
TEST(ListTest, LongListsKeepEveryItemInPlace) {
  // 12293 items: three runs of 4096 and 5 more, so that the last indices lie beyond the third
  // multiple.
  constexpr int kItems = 3 * 4096 + 5;
  ZAVListValZAVUnicodeString labels;
  for (int i = 1; i <= kItems; ++i) labels.Append(std::to_string(i).c_str());
  ZAVListValZAVUnicodeString copy = labels;
  // Changed after the copy was made, at the first index past 4096. The loop below expects
  // "changed" in labels and still "4097" in copy.
  labels[4097] = "changed";
  for (const ZAVListValZAVUnicodeString* list : {&labels, &copy}) {
    ASSERT_EQ(list->Size(), kItems);
    // The first and last items, and those on either side of the multiples of 4096, where a mistake
    // in finding an item's place would show.
    for (int i : {1, 4096, 4097, 4098, 8192, 8193, 12288, kItems}) {
      const std::string expected = list == &labels && i == 4097 ? "changed" : std::to_string(i);
      EXPECT_EQ((*list)[i].CastToCharPtr(), expected) << "item " << i;
    }
    EXPECT_THROW((*list)[kItems + 1], std::out_of_range);
  }
  labels.RemoveAll(1);
  EXPECT_EQ(labels.Size(), 0);
  EXPECT_THROW(labels[1], std::out_of_range);
  // Negative numbers tell the new items from any left over: index 4097 last held "changed" and
  // must now read "-4097".
  for (int i = 1; i <= 5000; ++i) labels.Append(std::to_string(-i).c_str());
  EXPECT_STREQ(labels[4097].CastToCharPtr(), "-4097");
  EXPECT_STREQ(labels[5000].CastToCharPtr(), "-5000");
  // Assigns over a list of 12293 items; the copy has to shrink to 5000 and keep nothing of its
  // former content.
  copy = labels;
  EXPECT_EQ(copy.Size(), 5000);
  EXPECT_STREQ(copy[4500].CastToCharPtr(), "-4500");
}
