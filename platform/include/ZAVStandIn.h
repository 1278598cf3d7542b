// SPDX-License-Identifier: Apache-2.0
// Controls of the stand-in platform for tests and the host program: object counts, allocation
// faults, the navigation guard, the dictionary and plug-in loading.
#ifndef ZAVStandIn_h
#define ZAVStandIn_h

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZAVBaseUnknown.h"
#include "ZAVMetaClass.h"
#include "ZAVVar.h"

namespace ZAVStandIn {

// Constructions minus destructions of ZAVBaseUnknown, platform objects included.
ExportedByZAVPlatform long LiveObjectCount();

// Calls of ZAVBaseUnknown::operator new since the process started; a sweep takes the difference
// around a run to learn how many allocations it can fail.
ExportedByZAVPlatform long AllocationCalls();

// While alive, the n-th next call of ZAVBaseUnknown::operator new (1: the very next one)
// answers null; every other call allocates. Restores the knob it replaced when it dies.
class ExportedByZAVPlatform FailNthAllocation {
 public:
  explicit FailNthAllocation(long iNth);
  ~FailNthAllocation();
  FailNthAllocation(const FailNthAllocation&) = delete;
  FailNthAllocation& operator=(const FailNthAllocation&) = delete;

  // Non-zero once the chosen call has answered null.
  int Fired() const;

 private:
  long _PreviousTarget;
  long _Target;
};

// Clears any allocation fault, whatever knob set it.
ExportedByZAVPlatform void ResetAllocationFailure();

// How many ZAVPLMExtendedNavigationUnlocker objects of mode ZAVPLMExtendedNavigationUnlockAll
// are alive now.
ExportedByZAVPlatform int NavigationUnlockDepth();

// What ThrowErrorNullVar raises: the use of an empty handle of the named interface.
class ExportedByZAVPlatform NullVarError : public std::runtime_error {
 public:
  explicit NullVarError(const char* iInterfaceName);
  const std::string& InterfaceName() const { return _InterfaceName; }

 private:
  std::string _InterfaceName;
};

struct DictionaryEntry {
  const ZAVMetaClass* Class;      // owned by the platform
  const ZAVMetaClass* Interface;  // owned by the platform
  std::string ClassName;
  std::string InterfaceName;
  std::string LateType;
  std::string FrameworkName;
  ZAVCreateBOAFunction Creator;
  // ZAVFillDictionary's last two arguments, as given.
  void* Reserved = nullptr;
  int Flag = 0;
};

// Every entry made by ZAVFillDictionary and not removed, in the order of entry.
ExportedByZAVPlatform std::vector<DictionaryEntry> DictionaryEntries();

// A plain root object of late type iLateType: IsAKindOf(iLateType) and IsA answer it.
ExportedByZAVPlatform ZAVBaseUnknown_var CreateLateTypeObject(const char* iLateType);

// What the host does when an interface is asked for on an object of a late type: the creator of
// the first entry whose late type iObject is a kind of and whose interface is iIID, called with
// (iObject, null). Empty when no entry fits or the creator answers null.
ExportedByZAVPlatform ZAVBaseUnknown_var QueryExtension(const ZAVBaseUnknown_var& iObject,
                                                        const IID& iIID);

// A plug-in loaded with dlopen. Its destructor removes the dictionary entries that its load
// added, then closes the library, so that no entry is left pointing into unloaded code.
class ExportedByZAVPlatform LoadedModule {
 public:
  LoadedModule();
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // False with oError set when the library cannot be loaded or one is loaded already.
  bool Load(const char* iPath, std::string* oError);
  void Unload();
  int IsLoaded() const;
  // The address of an exported symbol, or null.
  void* Symbol(const char* iName) const;
  // The entries that the load added, in the order of entry.
  std::vector<DictionaryEntry> AddedEntries() const;

 private:
  void* _Handle;
  std::vector<uint64_t> _Serials;
};

}  // namespace ZAVStandIn

#endif
