// SPDX-License-Identifier: Apache-2.0
// The object model: root class, meta-classes, the dictionary, creation of extensions and loading
// of plug-ins.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "ZAVBaseUnknown.h"
#include "ZAVMetaClass.h"
#include "ZAVStandIn.h"
#include "ZAVStandInAlloc.h"
#include "ZAVStandInInternal.h"
#include "ZAVVar.h"

namespace {

// Live objects, counted per thread so that making and dropping one takes no locked instruction:
// each of the first kCountSlots threads writes a slot of its own, later ones share the last one
// through an atomic add. The count is the sum of the slots.
constexpr int kCountSlots = 64;
// The 64-byte alignment gives each slot a 64-byte block to itself, so threads that count in
// neighbouring slots do not slow each other down by writing to the same cache line.
struct alignas(64) CountSlot {
  std::atomic<long> Value{0};
};
CountSlot gLiveSlots[kCountSlots + 1];
std::atomic<int> gNextSlot{0};
// The value -1 means that this thread has not counted anything yet. The initial-exec model reaches
// the variable at a fixed offset from the thread pointer, without a lookup call on each use.
__attribute__((tls_model("initial-exec"))) thread_local int tLiveSlot = -1;

// A thread takes its slot number at its first count and keeps it; numbers are not handed back when
// a thread ends. The 64th thread gets slot 63, the 65th and later ones get min(64, 64) or more cut
// to 64, the shared slot. An object may be dropped on another thread than the one that made it, so
// a single slot can go below zero and only the sum means anything.
void CountLive(long iDelta) {
  int slot = tLiveSlot;
  if (slot < 0) {
    slot = std::min(gNextSlot.fetch_add(1), kCountSlots);
    tLiveSlot = slot;
  }
  std::atomic<long>& value = gLiveSlots[slot].Value;
  // Only the owner writes a slot below kCountSlots, so a plain load and store cannot lose an
  // update there. In the shared slot two threads could read the same old value, which is why it
  // needs the atomic add.
  if (slot == kCountSlots)
    value.fetch_add(iDelta, std::memory_order_relaxed);
  else
    value.store(value.load(std::memory_order_relaxed) + iDelta, std::memory_order_relaxed);
}
std::atomic<long> gAllocationCalls{0};
// Number (in gAllocationCalls) of the call that answers null; 0 for none.
std::atomic<long> gFailingCall{0};
// Written by operator new when it answers null on purpose, and compared by
// FailNthAllocation::Fired with its own target.
std::atomic<long> gLastFailedCall{0};

// Meta-classes by class name; freed when the process exits.
class MetaRegistry {
 public:
  static MetaRegistry& Instance() {
    static MetaRegistry registry;
    return registry;
  }

  // The first call for a name decides everything about the meta-class: later calls get the same
  // object and their base, late type, size and IID are ignored. A null name shares the entry of
  // the empty name. The registry owns the object, so callers must not delete it.
  ZAVMetaClass* Retrieve(const char* iClassName, ENUMTypeOfClass iTypeOfClass, ZAVMetaClass* iBase,
                         const char* iLateType, const char* iFrameworkName, int iInstanceSize,
                         const IID* iIID) {
    std::string name = iClassName ? iClassName : "";
    std::lock_guard<std::mutex> lock(_Mutex);
    // The lookup inserts an empty pointer for a new name and the reference fills it in place. If
    // the construction throws, the pointer stays empty and the next call for the name tries again.
    // The lock covers both steps, so two threads asking at once get one meta-class.
    std::unique_ptr<ZAVMetaClass>& slot = _Classes[name];
    if (!slot)
      slot = std::make_unique<ZAVMetaClass>(name.c_str(), iTypeOfClass, iBase, iLateType,
                                            iFrameworkName, iInstanceSize, iIID);
    return slot.get();
  }

 private:
  std::mutex _Mutex;
  std::map<std::string, std::unique_ptr<ZAVMetaClass>> _Classes;
};

// The serial is the identity of an entry, since two entries may be equal in all other fields. The
// pointers are borrowed, and Creator may lead into the code of a loaded library.
struct StoredEntry {
  uint64_t Serial;
  ZAVMetaClass* Class;
  ZAVMetaClass* Interface;
  ZAVCreateBOAFunction Creator;
  void* Reserved;
  int Flag;
};

// The dictionary in the order of entry. Entries of a plug-in loaded through LoadedModule leave
// with it; others stay until exit.
class Dictionary {
 public:
  static Dictionary& Instance() {
    static Dictionary dictionary;
    return dictionary;
  }

  void Add(ZAVMetaClass* iClass, ZAVMetaClass* iInterface, ZAVCreateBOAFunction iCreator,
           void* iReserved, int iFlag) {
    std::lock_guard<std::mutex> lock(_Mutex);
    // Serials start at 1 and are not reused after a removal, so LoadedModule can tell new entries
    // from old ones by comparing numbers.
    _Entries.push_back(StoredEntry{++_LastSerial, iClass, iInterface, iCreator, iReserved, iFlag});
  }
  uint64_t LastSerial() {
    std::lock_guard<std::mutex> lock(_Mutex);
    return _LastSerial;
  }
  // Answers a copy, so that callers walk the entries without holding the lock. QueryExtension
  // calls creators during its walk, and one that added an entry would otherwise block on this
  // mutex, which is not recursive.
  std::vector<StoredEntry> Entries() {
    std::lock_guard<std::mutex> lock(_Mutex);
    return _Entries;
  }
  void Remove(const std::vector<uint64_t>& iSerials) {
    std::lock_guard<std::mutex> lock(_Mutex);
    for (uint64_t serial : iSerials)
      for (auto it = _Entries.begin(); it != _Entries.end(); ++it)
        if (it->Serial == serial) {
          // Erasing invalidates the iterator, and serials are unique, so the inner loop has to
          // stop here. A serial that is no longer in the list is simply passed over.
          _Entries.erase(it);
          break;
        }
  }

 private:
  std::mutex _Mutex;
  std::vector<StoredEntry> _Entries;
  uint64_t _LastSerial = 0;
};

// A missing class or interface gives empty names, so an entry registered with null pointers can
// still be listed.
ZAVStandIn::DictionaryEntry Describe(const StoredEntry& iEntry) {
  ZAVStandIn::DictionaryEntry entry;
  entry.Class = iEntry.Class;
  entry.Interface = iEntry.Interface;
  entry.ClassName = iEntry.Class ? iEntry.Class->GetClassName() : "";
  entry.InterfaceName = iEntry.Interface ? iEntry.Interface->GetClassName() : "";
  entry.LateType = iEntry.Class ? iEntry.Class->GetLateType() : "";
  entry.FrameworkName = iEntry.Class ? iEntry.Class->GetFrameworkName() : "";
  entry.Creator = iEntry.Creator;
  entry.Reserved = iEntry.Reserved;
  entry.Flag = iEntry.Flag;
  return entry;
}

// A plain root object that stands for an object of some late type.
class LateTypeObject : public ZAVStandIn::StandIn<ZAVBaseUnknown> {
 public:
  explicit LateTypeObject(const char* iLateType) : _LateType(iLateType ? iLateType : "") {}
  const char* IsA() const override { return _LateType.c_str(); }
  // The late type is checked first because no meta-class in the chain needs to carry that name.
  // This is what lets QueryExtension match such an object against the late type of a dictionary
  // entry.
  int IsAKindOf(const char* iClassName) const override {
    if (iClassName && _LateType == iClassName) return 1;
    return ZAVBaseUnknown::IsAKindOf(iClassName);
  }

 private:
  std::string _LateType;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZAVBaseUnknown

ZAVBaseUnknown::ZAVBaseUnknown() : _RefCount(1), _Impl(nullptr) {
  // The object starts with one reference, which belongs to its creator; that is why creators hand
  // new objects to a handle with Adopt.
  CountLive(1);
}

ZAVBaseUnknown::~ZAVBaseUnknown() {
  // A Release that reaches a destroyed object finds count 0 and asserts.
  _RefCount = 0;
  CountLive(-1);
}

// Matches the root's own id or the IID of any meta-class from the object's class up to the root;
// meta-classes without an IID are passed over. The answer is null on failure, and on success
// carries a reference that the caller must release. It is stored as a ZAVBaseUnknown pointer, so a
// caller has to cast the void pointer back to that type first, as ToCreateBOA does.
HRESULT ZAVBaseUnknown::QueryInterface(const IID& iIID, void** oPPV) {
  if (!oPPV) return E_INVALIDARG;
  *oPPV = nullptr;
  bool found = iIID == CLSID_ZAVBaseUnknown;
  for (const ZAVMetaClass* meta = GetMetaObject(); meta && !found; meta = meta->GetBaseMetaClass())
    found = meta->GetIID() && *meta->GetIID() == iIID;
  if (!found) return E_NOINTERFACE;
  AddRef();
  *oPPV = this;
  return S_OK;
}

ULONG ZAVBaseUnknown::AddRef() {
  return ++_RefCount;
}

// Answers the count that is left: 2 becomes 1 and the object lives on, 1 becomes 0 and the object
// is deleted. After an answer of 0 the caller must not touch the object.
ULONG ZAVBaseUnknown::Release() {
  if (_RefCount == 0) {
#ifndef NDEBUG
    // No virtual call here: the object may be destroyed already.
    std::fprintf(stderr, "ZAVBaseUnknown::Release at count 0 on the object at %p\n",
                 static_cast<void*>(this));
    std::abort();
#else
    return 0;
#endif
  }
  if (--_RefCount != 0) return _RefCount;
  // A destructor that takes and drops a reference again must not come back here at 0.
  _RefCount = 1;
  // With the count at 1, a destructor that adds and drops a reference goes 1, 2, 1 and does not
  // start a second delete.
  delete this;
  return 0;
}

HRESULT ZAVBaseUnknown::GetTypeInfoCount(unsigned int*) {
  return E_NOTIMPL;
}
HRESULT ZAVBaseUnknown::GetTypeInfo(unsigned int, LCID, ITypeInfo**) {
  return E_NOTIMPL;
}
HRESULT ZAVBaseUnknown::GetIDsOfNames(const IID&, LPOLESTR*, unsigned int, LCID, DISPID*) {
  return E_NOTIMPL;
}
HRESULT ZAVBaseUnknown::Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                               unsigned int*) {
  return E_NOTIMPL;
}

// Asks the virtual IsAKindOf, so an override such as that of LateTypeObject takes part in the
// answer. A non-null result carries a new reference for the caller to release; a null result
// leaves the count alone.
ZAVBaseUnknown* ZAVBaseUnknown::QueryInterface(const char* iInterfaceName) {
  if (!iInterfaceName || !IsAKindOf(iInterfaceName)) return nullptr;
  AddRef();
  return this;
}

ZAVMetaClass* ZAVBaseUnknown::GetMetaObject() const {
  return ZAVBaseUnknown::MetaObject();
}

const char* ZAVBaseUnknown::IsA() const {
  ZAVMetaClass* meta = GetMetaObject();
  return meta ? meta->GetClassName() : "";
}

int ZAVBaseUnknown::IsAKindOf(const char* iClassName) const {
  ZAVMetaClass* meta = GetMetaObject();
  return meta ? meta->IsAKindOf(iClassName) : 0;
}

ZAVBaseUnknown* ZAVBaseUnknown::GetImpl(int) const {
  return _Impl ? _Impl : const_cast<ZAVBaseUnknown*>(this);
}

void ZAVBaseUnknown::SetImpl(ZAVBaseUnknown* iImpl) {
  _Impl = iImpl;
}

int ZAVBaseUnknown::IsNull() const {
  return 0;
}

// Compares what the two objects stand for, not their own addresses. An object without an _Impl
// stands for itself, so two objects are equal when both name the same _Impl, or when one is the
// other's _Impl.
int ZAVBaseUnknown::IsEqual(const ZAVBaseUnknown* iOther) const {
  return iOther && iOther->GetImpl() == GetImpl();
}

HRESULT ZAVBaseUnknown::ChangeComponentState(ComponentState, ComponentState,
                                             const ZAVSysChangeComponentStateContext*) {
  return S_OK;
}

// The function is noexcept, so a new-expression checks the result: when it is null, no constructor
// runs and the expression itself gives null. Callers must therefore test the pointer instead of
// waiting for std::bad_alloc.
void* ZAVBaseUnknown::operator new(size_t iSize) noexcept {
  long call = ++gAllocationCalls;
  long failing = gFailingCall.load();
  if (failing != 0 && call == failing) {
    gLastFailedCall = call;
    return nullptr;
  }
  return ::operator new(iSize, std::nothrow);
}

void ZAVBaseUnknown::operator delete(void* iAddress) noexcept {
  ::operator delete(iAddress);
}

// ---------------------------------------------------------------------------------------------
// Meta-classes

ZAVMetaClass::ZAVMetaClass(const char* iClassName, ENUMTypeOfClass iTypeOfClass,
                           ZAVMetaClass* iBase, const char* iLateType, const char* iFrameworkName,
                           int iInstanceSize, const IID* iIID)
    : _ClassName(iClassName ? iClassName : ""),
      _TypeOfClass(iTypeOfClass),
      _Base(iBase),
      _LateType(iLateType ? iLateType : ""),
      _FrameworkName(iFrameworkName ? iFrameworkName : ""),
      _InstanceSize(iInstanceSize),
      _HasIID(iIID != nullptr),
      _IID(iIID ? *iIID : IID{}) {}

ZAVMetaClass::~ZAVMetaClass() = default;

const char* ZAVMetaClass::GetClassName() const {
  return _ClassName.c_str();
}
ENUMTypeOfClass ZAVMetaClass::GetTypeOfClass() const {
  return _TypeOfClass;
}
ZAVMetaClass* ZAVMetaClass::GetBaseMetaClass() const {
  return _Base;
}
const char* ZAVMetaClass::GetLateType() const {
  return _LateType.c_str();
}
const char* ZAVMetaClass::GetFrameworkName() const {
  return _FrameworkName.c_str();
}
int ZAVMetaClass::GetInstanceSize() const {
  return _InstanceSize;
}
const IID* ZAVMetaClass::GetIID() const {
  return _HasIID ? &_IID : nullptr;
}

// The walk starts at the class itself, so a class is a kind of its own name. Names are compared as
// text, case included, and a null name matches nothing.
int ZAVMetaClass::IsAKindOf(const char* iClassName) const {
  if (!iClassName) return 0;
  for (const ZAVMetaClass* meta = this; meta; meta = meta->_Base)
    if (std::strcmp(meta->_ClassName.c_str(), iClassName) == 0) return 1;
  return 0;
}

ZAVMetaClass* ZAVStandIn::RetrieveMetaObject(const char* iClassName, ENUMTypeOfClass iTypeOfClass,
                                             ZAVMetaClass* iBase, const char* iLateType,
                                             const char* iFrameworkName, int iInstanceSize,
                                             const IID* iIID) {
  return MetaRegistry::Instance().Retrieve(iClassName, iTypeOfClass, iBase, iLateType,
                                           iFrameworkName, iInstanceSize, iIID);
}

// A meta-class first made through this call has no IID, so a search by IID passes over it. If the
// name is already known, the existing meta-class comes back with whatever IID it has.
ZAVMetaClass* fct_RetrieveMetaObject(const char* iClassName, ENUMTypeOfClass iTypeOfClass,
                                     ZAVMetaClass* iBaseMetaClass, const char* iLateType,
                                     const char* iFrameworkName, int iInstanceSize) {
  return MetaRegistry::Instance().Retrieve(iClassName, iTypeOfClass, iBaseMetaClass, iLateType,
                                           iFrameworkName, iInstanceSize, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Dictionary and creation

ZAVFillDictionary::ZAVFillDictionary(ZAVMetaClass* iClass, ZAVMetaClass* iInterface,
                                     ZAVCreateBOAFunction iCreator, void* iReserved, int iFlag) {
  // When such an object is a static of a library, its constructor runs inside dlopen, which is the
  // moment at which LoadedModule::Load looks for new entries.
  Dictionary::Instance().Add(iClass, iInterface, iCreator, iReserved, iFlag);
}

// The handle holds the factory's reference and QueryInterface adds one for the caller. On success
// the handle drops its own at the end, leaving the caller's; when the interface is not found, that
// same drop gets rid of the new object.
IUnknown* ToCreateBOA(ZAVBaseUnknown*, ZAVBaseUnknown*, ZAVMetaClass*, const IID& iIID,
                      ZAVInstanceFactory iFactory) {
  if (!iFactory) return nullptr;
  ZAVBaseUnknown_var instance = ZAVBaseUnknown_var::Adopt(iFactory());
  if (!instance) return nullptr;
  void* answer = nullptr;
  if (FAILED(instance->QueryInterface(iIID, &answer))) return nullptr;
  return static_cast<ZAVBaseUnknown*>(answer);
}

void ThrowErrorNullVar(const char* iInterfaceName) {
  throw ZAVStandIn::NullVarError(iInterfaceName);
}

// ---------------------------------------------------------------------------------------------
// Controls

namespace ZAVStandIn {

// The slots are read one after another without a lock, so the sum is exact only while no other
// thread makes or drops objects.
long LiveObjectCount() {
  long count = 0;
  for (const CountSlot& slot : gLiveSlots) count += slot.Value.load(std::memory_order_relaxed);
  return count;
}

long AllocationCalls() {
  return gAllocationCalls.load();
}

// With 10 calls made so far and iNth 3, the target is 13 and the third allocation from now answers
// null. Zero or less gives target 0, which also switches off the failure of an enclosing scope
// until this one ends. An enclosing target that is passed in the meantime no longer fires, because
// operator new tests for equality and the call count only grows.
FailNthAllocation::FailNthAllocation(long iNth)
    : _PreviousTarget(gFailingCall.load()), _Target(iNth > 0 ? gAllocationCalls.load() + iNth : 0) {
  gFailingCall = _Target;
}

FailNthAllocation::~FailNthAllocation() {
  gFailingCall = _PreviousTarget;
}

int FailNthAllocation::Fired() const {
  return _Target != 0 && gLastFailedCall.load() == _Target;
}

void ResetAllocationFailure() {
  gFailingCall = 0;
}

// A null or empty name reads as "an interface" in the message, while the stored name stays empty.
NullVarError::NullVarError(const char* iInterfaceName)
    : std::runtime_error(std::string("use of an empty handle of ") +
                         (iInterfaceName && *iInterfaceName ? iInterfaceName : "an interface")),
      _InterfaceName(iInterfaceName ? iInterfaceName : "") {}

std::vector<DictionaryEntry> DictionaryEntries() {
  std::vector<DictionaryEntry> entries;
  for (const StoredEntry& entry : Dictionary::Instance().Entries())
    entries.push_back(Describe(entry));
  return entries;
}

ZAVBaseUnknown_var CreateLateTypeObject(const char* iLateType) {
  return ZAVBaseUnknown_var::Adopt(new LateTypeObject(iLateType));
}

// The first match in the order of entry wins: the object must be a kind of the entry's late type
// and the interface's IID must equal iIID. When that entry's creator answers null, the result is
// empty and later entries are not tried.
ZAVBaseUnknown_var QueryExtension(const ZAVBaseUnknown_var& iObject, const IID& iIID) {
  if (!iObject) return ZAVBaseUnknown_var();
  for (const StoredEntry& entry : Dictionary::Instance().Entries()) {
    if (!entry.Class || !entry.Interface || !entry.Creator) continue;
    if (!iObject->IsAKindOf(entry.Class->GetLateType())) continue;
    const IID* iid = entry.Interface->GetIID();
    if (!iid || *iid != iIID) continue;
    return ZAVBaseUnknown_var::Adopt(
        static_cast<ZAVBaseUnknown*>(entry.Creator(iObject.Get(), nullptr)));
  }
  return ZAVBaseUnknown_var();
}

LoadedModule::LoadedModule() : _Handle(nullptr) {}

LoadedModule::~LoadedModule() {
  Unload();
}

bool LoadedModule::Load(const char* iPath, std::string* oError) {
  if (_Handle) {
    if (oError) *oError = "a library is loaded already";
    return false;
  }
  // Read before dlopen, because the library's static constructors fill the dictionary while it
  // loads. With a last serial of 12, a library that adds two entries owns 13 and 14. Entries from
  // elsewhere during the load would be taken for the library's too. A library that is already in
  // the process runs no constructors again, so it adds none.
  uint64_t before = Dictionary::Instance().LastSerial();
  // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first call.
  // RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded later.
  void* handle = dlopen(iPath, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror forgets the message once it has handed it over, so it is called once and the result
    // kept.
    const char* message = dlerror();
    if (oError) *oError = message ? message : "cannot load the library";
    return false;
  }
  _Handle = handle;
  _Serials.clear();
  for (const StoredEntry& entry : Dictionary::Instance().Entries())
    if (entry.Serial > before) _Serials.push_back(entry.Serial);
  return true;
}

// The entries go before dlclose, since their creators may point into code that is about to be
// unmapped. For the same reason, objects whose classes live in the library must be gone before
// this call. Meta-classes stay in the registry.
void LoadedModule::Unload() {
  if (!_Handle) return;
  Dictionary::Instance().Remove(_Serials);
  _Serials.clear();
  dlclose(_Handle);
  _Handle = nullptr;
}

int LoadedModule::IsLoaded() const {
  return _Handle != nullptr;
}

// Null means either that nothing is loaded or that the library has no such symbol; IsLoaded tells
// the two apart.
void* LoadedModule::Symbol(const char* iName) const {
  return _Handle ? dlsym(_Handle, iName) : nullptr;
}

std::vector<DictionaryEntry> LoadedModule::AddedEntries() const {
  std::vector<DictionaryEntry> entries;
  for (const StoredEntry& entry : Dictionary::Instance().Entries())
    for (uint64_t serial : _Serials)
      if (entry.Serial == serial) entries.push_back(Describe(entry));
  return entries;
}

}  // namespace ZAVStandIn
