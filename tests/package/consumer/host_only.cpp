// SPDX-License-Identifier: Apache-2.0
// Compiled with ZAV::Host alone: the host's headers are found, the platform's are not.
#include "ZAVBaseUnknown.h"

#if __has_include("ZAVStandIn.h")
#error "ZAV::Host gives more than the host's headers"
#endif

bool HostOnlyFailed(HRESULT iResult) {
  return FAILED(iResult);
}
