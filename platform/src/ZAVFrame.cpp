// SPDX-License-Identifier: Apache-2.0
// The host's frame statics: the application window, the current layout and editor, and the
// default window command.
#include "ZAVStandInWorldInternal.h"
#include "ZAVUNICmdServices.h"

// Answers the host's static lookups and the default-window command from one shared world state, so
// a knob set there changes the next call, and without a desktop they give null or E_FAIL.
ZAVDlgWindow* ZAVFrmLayout::applicationWindow = nullptr;

using namespace ZAVStandIn::World;

ZAVFrmLayout* ZAVFrmLayout::GetCurrentLayout() {
  State& state = S();
  if (state.NoLayout || !state.Desk) return nullptr;
  return state.Desk->TheLayout.Get();
}

ZAVFrmEditor* ZAVFrmEditor::GetCurrentEditor() {
  State& state = S();
  // The override itself is tested, not the editor in it, so an override holding null answers null
  // instead of falling through to the desktop's editor.
  if (state.CurrentEditorOverride) return *state.CurrentEditorOverride;
  return state.Desk ? state.Desk->CurrentEditor : nullptr;
}

ZAVUNIWindowOptions::ZAVUNIWindowOptions() : _ShowNavigationTree(1) {}

HRESULT ZAVUNICmdServices::CreateDefaultWindow(ZAVFrmWindow*& oWindow,
                                               ZAVUNIWindowOptions* iOptions) {
  State& state = S();
  ++state.CreateDefaultWindowCalls;
  // The call is already counted here, and oWindow keeps the caller's value on this failure.
  if (!state.Desk || state.WindowFault == ZAVStandIn::DefaultWindowFault::NullWindow) return E_FAIL;
  if (state.WindowFault == ZAVStandIn::DefaultWindowFault::WindowWithoutEditor) {
    oWindow = OpenNavigWindow(nullptr);
    return S_OK;
  }
  if (iOptions && !iOptions->_ShowNavigationTree) {
    oWindow = NewPlainWindow(true);
    return S_OK;
  }
  oWindow = OpenNavigWindow(NewUniEditor());
  return S_OK;
}
