// The navigation guard: counts how deeply extended PLM navigation is allowed.
#include <atomic>

#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "ZAVStandIn.h"

namespace {
std::atomic<int> gUnlockDepth{0};
}

ZAVPLMExtendedNavigationUnlocker::ZAVPLMExtendedNavigationUnlocker(
    ZAVPLMExtendedNavigationUnlockerMode iMode)
    : _Mode(iMode) {
  ++gUnlockDepth;
}

ZAVPLMExtendedNavigationUnlocker::~ZAVPLMExtendedNavigationUnlocker() {
  --gUnlockDepth;
}

int ZAVStandIn::NavigationUnlockDepth() {
  return gUnlockDepth.load();
}
