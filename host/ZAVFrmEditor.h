// SPDX-License-Identifier: Apache-2.0
// Frame editors; the universal editor lists its roots.
#ifndef ZAVFrmEditor_h
#define ZAVFrmEditor_h

#include "ZAVBaseUnknown.h"
#include "ZAVListValZAVBaseUnknown_var.h"

class ExportedByZAVPlatform ZAVFrmEditor : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  // The current editor, or null; borrowed.
  static ZAVFrmEditor* GetCurrentEditor();
};

class ExportedByZAVPlatform ZAVUNIEditor : public ZAVFrmEditor {
 public:
  static ZAVMetaClass* MetaObject();
  // Appends a handle for every root of the editor, in the editor's order; a handle may be null.
  virtual HRESULT GetRootsByIID(ZAVListValZAVBaseUnknown_var& oRoots, const IID& iIID) = 0;
};

#endif
