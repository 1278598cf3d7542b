// SPDX-License-Identifier: Apache-2.0
// The blocking notifications the module shows: a message of its catalog on the application
// window.
#ifndef JORNotification_h
#define JORNotification_h

#include "ZAVDialog.h"

struct JORNotification {
  const char* DialogName;
  ZAVDlgStyle Style;
  const char* Catalog;
  const char* TitleKey;
  const char* TextKey;
};

// Builds title and text from the catalog (the text with iParams put in), shows them and leaves
// the dialog to the host, which destroys it after display. Nothing is shown when the dialog
// cannot be allocated.
void JORShowNotification(const JORNotification& iWhat, ZAVUnicodeString* iParams = nullptr,
                         int iNbParams = 0);

#endif
