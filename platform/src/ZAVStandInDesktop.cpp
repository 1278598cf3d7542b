// SPDX-License-Identifier: Apache-2.0
// The desktop: the process-wide state, what a Desktop installs and what its end takes down.
#include <stdexcept>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace World {

// Made at first use, so it is there even for code that runs before main. It outlives each Desktop,
// which is why the Desktop constructor has to reset the records.
State& S() {
  static State state;
  return state;
}

DesktopState& Desk() {
  State& state = S();
  if (!state.Desk) throw std::logic_error("no ZAVStandIn::Desktop is alive");
  return *state.Desk;
}

namespace {

class ApplicationWindow final : public StandIn<ZAVDlgWindow> {
 public:
  ApplicationWindow() : StandIn<ZAVDlgWindow>(nullptr, ZAVString("ApplicationWindow")) {}
};

}  // namespace
}  // namespace World

using namespace World;

Desktop::Desktop(CompletionMode iMode) {
  State& state = S();
  // Checked before the clearing below, so a refused second desktop leaves the records of the first
  // one intact.
  if (state.Desk) throw std::logic_error("a ZAVStandIn::Desktop is alive already");
  state.Notifications.clear();
  state.CatalogFailures.clear();
  state.Progress.clear();
  state.ReplayEnds.clear();
  state.Unstreams.clear();
  state.UnstreamsMade = 0;
  state.StreamLogs.clear();
  state.ExpandRequests = 0;
  state.FactoryCalls = 0;
  state.CreateDefaultWindowCalls = 0;
  state.BaseEndOperationCalls = 0;
  state.Mode = iMode;
  auto desk = std::make_unique<DesktopState>();
  desk->TheLayout = ZAVVar<Layout>::Adopt(new Layout());
  desk->ApplicationWindow = ZAVVar<ZAVDlgWindow>::Adopt(new ApplicationWindow());
  desk->Service = ZAVVar<SceneQueryService>::Adopt(new SceneQueryService());
  desk->NotAGRNode = ZAVVar<PlainObject>::Adopt(new PlainObject());
  ZAVFrmLayout::applicationWindow = desk->ApplicationWindow.Get();
  state.Desk = std::move(desk);
  // The new number lets the undo of a fault set under an earlier desktop see that its slot is
  // gone.
  ++state.DeskSerial;
}

Desktop::~Desktop() {
  State& state = S();
  state.Hold = false;
  while (ReleaseNextCompletion()) {
  }
  // Held and queued completions run while state.Desk is still set, because their callbacks may ask
  // for Desk().
  Pump();
  // From here on Desk() throws and desktop-bound undo actions do nothing, although the windows and
  // editors still exist.
  std::unique_ptr<DesktopState> desk = std::move(state.Desk);
  ZAVFrmLayout::applicationWindow = nullptr;
  desk->TheLayout->_Windows.clear();
  desk->TheLayout->_Current = nullptr;
  for (ZAVVar<ZAVFrmEditor>& editor : desk->Editors)
    if (UniEditor* uni = AsUniEditor(editor.Get())) uni->Dismantle();
  desk.reset();
  // Runs what the teardown itself posted, such as delayed releases of dialogs.
  Pump();
  state.Mode = CompletionMode::Synchronous;
}

}  // namespace ZAVStandIn
