// SPDX-License-Identifier: Apache-2.0
// Dialogs, the blocking notification and message catalogs.
#ifndef ZAVDialog_h
#define ZAVDialog_h

#include "ZAVBaseUnknown.h"
#include "ZAVString.h"
#include "ZAVUnicodeString.h"

typedef uint64_t ZAVDlgStyle;

class ExportedByZAVPlatform ZAVDialog : public ZAVBaseUnknown {
 public:
  ZAVDialog(ZAVDialog* iParent, const ZAVString& iName);
  ~ZAVDialog() override;
  static ZAVMetaClass* MetaObject();

  // Leaves the destruction of the dialog to the host, which releases it later.
  virtual void RequestDelayedDestruction();

  ZAVDialog* GetDialogParent() const;
  const ZAVString& GetName() const;

 private:
  ZAVDialog* _Parent;
  ZAVString _Name;
};

class ExportedByZAVPlatform ZAVDlgWindow : public ZAVDialog {
 public:
  ZAVDlgWindow(ZAVDialog* iParent, const ZAVString& iName);
  ~ZAVDlgWindow() override;
  static ZAVMetaClass* MetaObject();
};

class ExportedByZAVPlatform ZAVDlgNotify : public ZAVDialog {
 public:
  ZAVDlgNotify(ZAVDialog* iParent, const ZAVString& iName, ZAVDlgStyle iStyle);
  ~ZAVDlgNotify() override;
  static ZAVMetaClass* MetaObject();

  // Shows the message and blocks until the user closes it.
  int DisplayBlocked(const ZAVUnicodeString& iMessage, const ZAVUnicodeString& iTitle);
  ZAVDlgStyle GetStyle() const;

 private:
  ZAVDlgStyle _Style;
};

class ExportedByZAVPlatform ZAVMsgCatalog {
 public:
  // The message under iKey in catalog iCatalog with its parameters put in, or iDefault when the
  // catalog or the key is unknown.
  static ZAVUnicodeString BuildMessage(const ZAVString& iCatalog, const ZAVString& iKey,
                                       ZAVUnicodeString* iParams, int iNbParams,
                                       const ZAVUnicodeString& iDefault, ZAVString* iLast);
};

#endif
