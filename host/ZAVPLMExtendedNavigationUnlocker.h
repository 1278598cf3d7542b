// SPDX-License-Identifier: Apache-2.0
// Scoped guard that allows extended PLM navigation while it lives.
#ifndef ZAVPLMExtendedNavigationUnlocker_h
#define ZAVPLMExtendedNavigationUnlocker_h

#include "ZAVBaseTypes.h"

// Ties extended navigation to a scope, from the guard's constructor to its destructor.
enum ZAVPLMExtendedNavigationUnlockerMode { ZAVPLMExtendedNavigationUnlockAll = 0 };

class ExportedByZAVPlatform ZAVPLMExtendedNavigationUnlocker {
 public:
  explicit ZAVPLMExtendedNavigationUnlocker(ZAVPLMExtendedNavigationUnlockerMode iMode);
  ~ZAVPLMExtendedNavigationUnlocker();
  // A copy would run a destructor of its own, so deleting both copy operations keeps one
  // construction matched with one destruction.
  ZAVPLMExtendedNavigationUnlocker(const ZAVPLMExtendedNavigationUnlocker&) = delete;
  ZAVPLMExtendedNavigationUnlocker& operator=(const ZAVPLMExtendedNavigationUnlocker&) = delete;

 private:
  ZAVPLMExtendedNavigationUnlockerMode _Mode;
};

#endif
