// SPDX-License-Identifier: Apache-2.0
// The navigation guard: counts how deeply extended PLM navigation is allowed.
#include <atomic>

#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "ZAVStandIn.h"

namespace {

std::atomic<int> gUnlockDepth{0};
// Guards made with a mode the host does not know; they allow nothing but are counted too.
std::atomic<int> gUnknownModeDepth{0};

bool KnownMode(ZAVPLMExtendedNavigationUnlockerMode iMode) {
  return iMode == ZAVPLMExtendedNavigationUnlockAll;
}

}  // namespace

ZAVPLMExtendedNavigationUnlocker::ZAVPLMExtendedNavigationUnlocker(
    ZAVPLMExtendedNavigationUnlockerMode iMode)
    : _Mode(iMode) {
  ++gUnlockDepth;
  if (!KnownMode(_Mode)) ++gUnknownModeDepth;
}

ZAVPLMExtendedNavigationUnlocker::~ZAVPLMExtendedNavigationUnlocker() {
  --gUnlockDepth;
  if (!KnownMode(_Mode)) --gUnknownModeDepth;
}

int ZAVStandIn::NavigationUnlockDepth() {
  return gUnlockDepth.load() - gUnknownModeDepth.load();
}
