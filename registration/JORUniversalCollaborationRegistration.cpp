// SPDX-License-Identifier: Apache-2.0
// The module's load-time registrations, its exported creators and marker, and the meta-class
// queries and life cycle of the two extension classes.
#include "ZAVMetaClass.h"
#include "capture/ZAVEUNIDataStructureToStream.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

// Registers two extension classes, one for reading a data structure from a stream and one for
// writing it, when the module is loaded. Two namespace-scope entries are built during static
// initialisation; each obtains its class's meta-object and pairs it with an interface and an
// exported creator. A creator later passes that same meta-object, the interface's IID and the
// class's CreateInstance to ToCreateBOA. Both routes, and the identity queries on instances, go
// through ClassMetaObject, which fills a file-level pointer on first use, so whichever runs first
// does the retrieval.
#define ExportedByJORUniversalCollaboration __attribute__((visibility("default")))

extern "C" {
// C linkage keeps the exported symbol free of C++ mangling, so the name must stay spelled exactly
// like this. The definition below takes its visibility from this declaration.
ExportedByJORUniversalCollaboration IUnknown*
CreateBOAZAVIDataStructureFromStreamZAVEUNIDataStructureFromStream(ZAVBaseUnknown* iExtended,
                                                                   ZAVBaseUnknown* iOuter);
ExportedByJORUniversalCollaboration IUnknown*
CreateBOAZAVIDataStructureToStreamZAVEUNIDataStructureToStream(ZAVBaseUnknown* iExtended,
                                                               ZAVBaseUnknown* iOuter);
ExportedByJORUniversalCollaboration int KVELTOR_RUVO_INTERNAL_JORUniversalCollaboration();
}

namespace {

const char kFromStreamClass[] = "ZAVEUNIDataStructureFromStream";
const char kToStreamClass[] = "ZAVEUNIDataStructureToStream";
const char kFrameworkName[] = "JORUniversalEditor";

// Set at load and never reset; plain pointers, constant-initialised before any load-time code.
ZAVMetaClass* g_FromStreamMetaClass = nullptr;
// Being constant-initialised matters: if another file's static initialiser calls ClassMetaObject
// first, the pointer it stores is not overwritten when this file's own initialisation runs.
ZAVMetaClass* g_ToStreamMetaClass = nullptr;

// Load order matters: the from-stream class is entered first.
ZAVFillDictionary MakeFromStreamEntry() {
  ZAVMetaClass* meta = ZAVEUNIDataStructureFromStream::ClassMetaObject();
  // Only the creator's address is passed here; no extension instance is made at load.
  return ZAVFillDictionary(meta, ZAVIDataStructureFromStream::MetaObject(),
                           &CreateBOAZAVIDataStructureFromStreamZAVEUNIDataStructureFromStream,
                           nullptr, 1);
}

ZAVFillDictionary MakeToStreamEntry() {
  ZAVMetaClass* meta = ZAVEUNIDataStructureToStream::ClassMetaObject();
  return ZAVFillDictionary(meta, ZAVIDataStructureToStream::MetaObject(),
                           &CreateBOAZAVIDataStructureToStreamZAVEUNIDataStructureToStream, nullptr,
                           1);
}

// Dynamic initialisation within one source file follows definition order, so swapping this line
// with the next would swap the registrations.
ZAVFillDictionary g_FromStreamEntry = MakeFromStreamEntry();
ZAVFillDictionary g_ToStreamEntry = MakeToStreamEntry();

}  // namespace

extern "C" IUnknown* CreateBOAZAVIDataStructureFromStreamZAVEUNIDataStructureFromStream(
    ZAVBaseUnknown* iExtended, ZAVBaseUnknown* iOuter) {
  // CreateInstance is passed as a function pointer, leaving it to ToCreateBOA to call it.
  return ToCreateBOA(iExtended, iOuter, ZAVEUNIDataStructureFromStream::ClassMetaObject(),
                     IID_ZAVIDataStructureFromStream,
                     &ZAVEUNIDataStructureFromStream::CreateInstance);
}

extern "C" IUnknown* CreateBOAZAVIDataStructureToStreamZAVEUNIDataStructureToStream(
    ZAVBaseUnknown* iExtended, ZAVBaseUnknown* iOuter) {
  return ToCreateBOA(iExtended, iOuter, ZAVEUNIDataStructureToStream::ClassMetaObject(),
                     IID_ZAVIDataStructureToStream, &ZAVEUNIDataStructureToStream::CreateInstance);
}

// Returns a constant and touches none of the registration state.
extern "C" int KVELTOR_RUVO_INTERNAL_JORUniversalCollaboration() {
  return 1;
}

// ---- ZAVEUNIDataStructureFromStream

ZAVMetaClass* ZAVEUNIDataStructureFromStream::ClassMetaObject() {
  // Only a non-null result ends the retrieval: were null returned, the next call would ask again.
  if (!g_FromStreamMetaClass)
    g_FromStreamMetaClass = fct_RetrieveMetaObject(
        kFromStreamClass, ZAVTypeOfClass_DataExtension, ZAVIDataStructureFromStream::MetaObject(),
        "UNICollab", kFrameworkName, static_cast<int>(sizeof(ZAVEUNIDataStructureFromStream)));
  return g_FromStreamMetaClass;
}

ZAVBaseUnknown* ZAVEUNIDataStructureFromStream::CreateInstance() {
  // ZAVBaseUnknown::operator new may answer null; the new-expression then constructs nothing.
  return new ZAVEUNIDataStructureFromStream();
}

// The explicit initialiser value-initialises the member, so it would start zeroed even if its type
// were a plain one.
ZAVEUNIDataStructureFromStream::ZAVEUNIDataStructureFromStream() : _ExpandedPaths() {}

ZAVEUNIDataStructureFromStream::~ZAVEUNIDataStructureFromStream() {}

ZAVMetaClass* ZAVEUNIDataStructureFromStream::GetMetaObject() const {
  return ClassMetaObject();
}

const char* ZAVEUNIDataStructureFromStream::IsA() const {
  // The name is read from the meta-object, not from kFromStreamClass directly, so it agrees with
  // what was retrieved.
  return ClassMetaObject()->GetClassName();
}

int ZAVEUNIDataStructureFromStream::IsAKindOf(const char* iClassName) const {
  return ClassMetaObject()->IsAKindOf(iClassName);
}

// ---- ZAVEUNIDataStructureToStream

ZAVMetaClass* ZAVEUNIDataStructureToStream::ClassMetaObject() {
  // Same fill-on-first-use scheme as the from-stream class, with its own pointer, so neither class
  // depends on the other having been retrieved.
  if (!g_ToStreamMetaClass)
    g_ToStreamMetaClass = fct_RetrieveMetaObject(
        kToStreamClass, ZAVTypeOfClass_DataExtension, ZAVIDataStructureToStream::MetaObject(),
        "ZAVUNIEditor", kFrameworkName, static_cast<int>(sizeof(ZAVEUNIDataStructureToStream)));
  return g_ToStreamMetaClass;
}

ZAVBaseUnknown* ZAVEUNIDataStructureToStream::CreateInstance() {
  return new ZAVEUNIDataStructureToStream();
}

ZAVEUNIDataStructureToStream::ZAVEUNIDataStructureToStream() {}

ZAVEUNIDataStructureToStream::~ZAVEUNIDataStructureToStream() {}

ZAVMetaClass* ZAVEUNIDataStructureToStream::GetMetaObject() const {
  return ClassMetaObject();
}

const char* ZAVEUNIDataStructureToStream::IsA() const {
  return ClassMetaObject()->GetClassName();
}

int ZAVEUNIDataStructureToStream::IsAKindOf(const char* iClassName) const {
  // The answer comes from the meta-object alone; no instance state is consulted.
  return ClassMetaObject()->IsAKindOf(iClassName);
}
