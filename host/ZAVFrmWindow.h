// SPDX-License-Identifier: Apache-2.0
// Frame windows and the layout that holds them. No answer here is a counted reference.
#ifndef ZAVFrmWindow_h
#define ZAVFrmWindow_h

#include "ZAVBaseUnknown.h"

class ZAVDlgWindow;
class ZAVFrmEditor;
class ZAVNavigBox;

class ExportedByZAVPlatform ZAVFrmWindow : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  virtual ZAVFrmEditor* GetEditor() = 0;
};

// A window that shows a navigation tree.
class ExportedByZAVPlatform ZAVFrmNavigGraphicWindow : public ZAVFrmWindow {
 public:
  static ZAVMetaClass* MetaObject();
  static const char* ClassName();
  // The window's navigation box, or null.
  virtual ZAVNavigBox* GetNavigBox() = 0;
};

class ExportedByZAVPlatform ZAVFrmLayout : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  // The current layout, or null.
  static ZAVFrmLayout* GetCurrentLayout();
  // The current window, or null.
  virtual ZAVFrmWindow* GetCurrentWindow() = 0;

  // The application's main window, parent of application-wide dialogs.
  static ZAVDlgWindow* applicationWindow;
};

#endif
