// SPDX-License-Identifier: Apache-2.0
// Universal-editor commands.
#ifndef ZAVUNICmdServices_h
#define ZAVUNICmdServices_h

#include "ZAVBaseTypes.h"

class ZAVFrmWindow;

// Options of a new window; null selects the defaults.
class ExportedByZAVPlatform ZAVUNIWindowOptions {
 public:
  ZAVUNIWindowOptions();
  int _ShowNavigationTree;
};

class ExportedByZAVPlatform ZAVUNICmdServices {
 public:
  // Opens a new default universal-editor window and sets oWindow to it (borrowed).
  static HRESULT CreateDefaultWindow(ZAVFrmWindow*& oWindow, ZAVUNIWindowOptions* iOptions);
};

#endif
