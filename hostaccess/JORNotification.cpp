// SPDX-License-Identifier: Apache-2.0
// The module's blocking notifications.
#include "hostaccess/JORNotification.h"

#include "ZAVFrmWindow.h"
#include "ZAVVar.h"

// Shows one catalog message in a blocking dialog. A handle owns the dialog while title and text
// are built, so an exception there still releases it; after display the dialog goes to delayed
// destruction.
void JORShowNotification(const JORNotification& iWhat, ZAVUnicodeString* iParams, int iNbParams) {
  ZAVVar<ZAVDlgNotify> notify = ZAVVar<ZAVDlgNotify>::Adopt(
      new ZAVDlgNotify(ZAVFrmLayout::applicationWindow, ZAVString(iWhat.DialogName), iWhat.Style));
  if (!notify) return;
  const ZAVString catalog(iWhat.Catalog);
  ZAVUnicodeString title = ZAVMsgCatalog::BuildMessage(catalog, ZAVString(iWhat.TitleKey), nullptr,
                                                       0, ZAVUnicodeString(), nullptr);
  ZAVUnicodeString text = ZAVMsgCatalog::BuildMessage(catalog, ZAVString(iWhat.TextKey), iParams,
                                                      iNbParams, ZAVUnicodeString(), nullptr);
  notify->DisplayBlocked(text, title);
  // Detach empties the handle first, so its destructor does not also release the dialog.
  notify.Detach()->RequestDelayedDestruction();
}
