// The stand-in's frame and desktop: layout, windows, editors, the default window command, the
// event queue, scoped faults and read-outs.
#include "ZAVStandInWorld.h"

#include <exception>
#include <stdexcept>

#include "ZAVStandInWorldInternal.h"
#include "ZAVUNICmdServices.h"

// Keeps the state behind the simulated host: one global State that lasts for the whole run, and
// inside it the desktop with its layout, windows and editors, of which one at a time can be alive.
// Opening a scene builds an editor and a window in that desktop; a finished operation goes through
// Dispatch, which delivers it at once, queues it for Pump or holds it back. Scoped objects change
// a piece of this state and undo the change when they end. The host's own static functions read
// the same state, so their callers see what a test has set up.
ZAVDlgWindow* ZAVFrmLayout::applicationWindow = nullptr;

namespace ZAVStandIn {
namespace World {

// Built on first use and shared by the functions here, it outlives each desktop, so counters and
// logs can still be read after one has ended.
State& S() {
  static State state;
  return state;
}

DesktopState& Desk() {
  State& state = S();
  if (!state.Desk) throw std::logic_error("no ZAVStandIn::Desktop is alive");
  return *state.Desk;
}

UniEditor* AsUniEditor(ZAVFrmEditor* iEditor) {
  return dynamic_cast<UniEditor*>(iEditor);
}
NavigWindow* AsNavigWindow(ZAVFrmWindow* iWindow) {
  return dynamic_cast<NavigWindow*>(iWindow);
}

// ---- Editors ----

Product::~Product() {
  if (_Root.Get()) NavNode::Dismantle(std::move(_Root));
}

HRESULT Product::QueryInterface(const IID& iIID, void** oPPV) {
  if (_NoRootInterface) {
    if (oPPV) *oPPV = nullptr;
    return E_NOINTERFACE;
  }
  return ZAVBaseUnknown::QueryInterface(iIID, oPPV);
}

UniEditor::~UniEditor() {
  Dismantle();
}

ZAVMetaClass* UniEditor::GetMetaObject() const {
  return ZAVUNIEditor::MetaObject();
}

// The override replaces the list but not the result code, which comes from _RootsAnswer or is
// S_OK; a failure code can therefore come with roots appended.
HRESULT UniEditor::GetRootsByIID(ZAVListValZAVBaseUnknown_var& oRoots, const IID&) {
  if (_RootsOverride) {
    for (const ZAVBaseUnknown_var& root : *_RootsOverride) oRoots.Append(root);
  } else {
    for (const ZAVVar<Product>& product : _Roots) oRoots.Append(ZAVBaseUnknown_var(product));
  }
  return _RootsAnswer.value_or(S_OK);
}

void UniEditor::AddRoot(ZAVVar<NavNode> iRoot) {
  int index = int(_Roots.size()) + 1;
  _Roots.push_back(ZAVVar<Product>::Adopt(new Product(std::move(iRoot), index)));
}

// The member is emptied before the trees are taken apart, so whatever runs during the release
// finds no roots, and a second call has nothing to do. A product held elsewhere survives without
// its tree.
void UniEditor::Dismantle() {
  std::vector<ZAVVar<Product>> roots = std::move(_Roots);
  _Roots.clear();
  for (ZAVVar<Product>& product : roots)
    if (product->_Root.Get()) NavNode::Dismantle(std::move(product->_Root));
}

ZAVMetaClass* PlainEditor::GetMetaObject() const {
  return ZAVFrmEditor::MetaObject();
}

// ---- Navigation box and windows ----

ZAVMetaClass* Controller::GetMetaObject() const {
  return ZAVNavigController::MetaObject();
}

ZAVListValZAVBaseUnknown_var* Controller::GetAssociatedElements(
    const ZAVBaseUnknown_var& iElement) {
  if (_Associations.empty()) return nullptr;
  auto found = _Associations.find(iElement.Get());
  if (found == _Associations.end()) return nullptr;
  auto list = std::make_unique<ZAVListValZAVBaseUnknown_var>();
  for (const ZAVBaseUnknown_var& element : found->second.Answer) list->Append(element);
  return list.release();
}

NavigBox::NavigBox(NavigWindow* iWindow)
    : _Window(iWindow), _Controller(ZAVVar<Controller>::Adopt(new Controller())) {}

ZAVMetaClass* NavigBox::GetMetaObject() const {
  return ZAVNavigBox::MetaObject();
}

ZAVNavigController* NavigBox::GetController() {
  return (_Window->_Faults & kNoController) ? nullptr : _Controller.Get();
}

// The list is put together anew on each call and belongs to the caller. Null comes from the fault
// alone; a window without a universal editor gives an empty list, and products without a tree are
// skipped.
ZAVListValZAVBaseUnknown_var* NavigBox::GetAllRoots() {
  if (_Window->_Faults & kNoRootsList) return nullptr;
  auto list = std::make_unique<ZAVListValZAVBaseUnknown_var>();
  if (_RootsOverride) {
    for (const ZAVBaseUnknown_var& root : *_RootsOverride) list->Append(root);
  } else if (UniEditor* editor = _Window->TreeEditor()) {
    for (const ZAVVar<Product>& product : editor->_Roots)
      if (product->_Root.Get()) list->Append(ZAVBaseUnknown_var(product->_Root->Object()));
  }
  return list.release();
}

NavigWindow::NavigWindow(ZAVFrmEditor* iEditor)
    : _Editor(iEditor), _Box(ZAVVar<NavigBox>::Adopt(new NavigBox(this))) {}

ZAVMetaClass* NavigWindow::GetMetaObject() const {
  return ZAVFrmNavigGraphicWindow::MetaObject();
}

ZAVFrmEditor* NavigWindow::GetEditor() {
  return (_Faults & kNoWindowEditor) ? nullptr : _Editor.Get();
}

ZAVNavigBox* NavigWindow::GetNavigBox() {
  return (_Faults & kNoNavigBox) ? nullptr : _Box.Get();
}

// Goes past GetEditor, so the kNoWindowEditor fault hides the editor from callers but not from the
// box.
UniEditor* NavigWindow::TreeEditor() const {
  return AsUniEditor(_Editor.Get());
}

ZAVMetaClass* PlainWindow::GetMetaObject() const {
  return ZAVFrmWindow::MetaObject();
}

ZAVFrmEditor* PlainWindow::GetEditor() {
  return (_Faults & kNoWindowEditor) ? nullptr : _Editor.Get();
}

ZAVMetaClass* Layout::GetMetaObject() const {
  return ZAVFrmLayout::MetaObject();
}

ZAVFrmWindow* Layout::GetCurrentWindow() {
  return _CurrentOverride.value_or(_Current);
}

namespace {

class ApplicationWindow final : public StandIn<ZAVDlgWindow> {
 public:
  ApplicationWindow() : StandIn<ZAVDlgWindow>(nullptr, ZAVString("ApplicationWindow")) {}
  ZAVMetaClass* GetMetaObject() const override { return ZAVDlgWindow::MetaObject(); }
};

UniEditor* NewUniEditor() {
  ZAVVar<UniEditor> editor = ZAVVar<UniEditor>::Adopt(new UniEditor());
  Desk().Editors.push_back(ZAVVar<ZAVFrmEditor>(editor.Get()));
  return editor.Get();
}

// Adds a window to the layout and makes it and its editor current.
template <class Window>
Window* AddWindow(ZAVVar<Window> iWindow, ZAVFrmEditor* iEditor, bool iMakeCurrent = true) {
  DesktopState& desk = Desk();
  Window* window = iWindow.Get();
  desk.TheLayout->_Windows.push_back(ZAVVar<ZAVFrmWindow>(window));
  if (!iMakeCurrent) return window;
  desk.TheLayout->_Current = window;
  if (iEditor) desk.CurrentEditor = iEditor;
  return window;
}

NavigWindow* OpenNavigWindow(ZAVFrmEditor* iEditor) {
  return AddWindow(ZAVVar<NavigWindow>::Adopt(new NavigWindow(iEditor)), iEditor);
}

// Starting from -1 makes depth 0 the one allowed first depth. After that a node may go one level
// deeper, stay level or go back up: 0, 1, 2, 0 passes, 0, 2 throws.
void CheckScene(const Scene& iScene) {
  int previous = -1;
  for (const SceneNode& node : iScene.Nodes) {
    if (node.Depth < 0 || node.Depth > previous + 1 || node.Depth > kMaxSceneDepth)
      throw std::invalid_argument("scene nodes out of pre-order depth order");
    previous = node.Depth;
  }
}

}  // namespace

// ---- Completions and the event queue ----

namespace {

// EndOperation's by-value list, built straight into its parameter. The creation reference goes
// over to EndOperation only once that copy is made: a copy that throws leaves it with the
// completion, which then drops it.
ZAVListValZAVBaseUnknown_var HandOverWith(const ZAVListValZAVBaseUnknown_var& iObjects,
                                          ZAVVar<JORUniOperationCB>& ioCreation) {
  struct HandOver {
    ZAVVar<JORUniOperationCB>& Creation;
    // Counted on entry, so that a throw from this copy is told apart from an exception already
    // under way when the function was called.
    const int Exceptions = std::uncaught_exceptions();
    // Runs after the returned list has been built. Equal counts mean the copy succeeded, and
    // Detach gives up the reference without releasing it.
    ~HandOver() {
      if (std::uncaught_exceptions() == Exceptions) (void)Creation.Detach();
    }
  } handOver{ioCreation};
  return iObjects;
}

}  // namespace

// Pending goes down first, so a callback that asks sees this completion as done. The new root is
// in the editor before EndOperation runs, so the callback can find it there.
void Deliver(const std::shared_ptr<Completion>& iCompletion) {
  State& state = S();
  --state.Pending;
  ZAVListValZAVBaseUnknown_var objects;
  if (iCompletion->Editor.Get() && iCompletion->Root.Get()) {
    objects.Append(ZAVBaseUnknown_var(iCompletion->Root->Object()));
    iCompletion->Editor->AddRoot(std::move(iCompletion->Root));
  }
  iCompletion->Editor = ZAVVar<UniEditor>();
  // The completion holds the creation reference, which EndOperation gives up itself; the one
  // taken here keeps the callback alive until EndOperation has returned.
  ZAVVar<JORUniOperationCB> callback = iCompletion->Callback;
  if (callback.Get())
    callback->EndOperation(iCompletion->Result, HandOverWith(objects, iCompletion->Callback),
                           nullptr);
}

// Holding wins over the mode. In synchronous mode the callback has run before this returns; queued
// completions wait for Pump. The count goes up first because Deliver takes it down again, perhaps
// at once.
void Dispatch(std::shared_ptr<Completion> iCompletion) {
  State& state = S();
  ++state.Pending;
  if (state.Hold)
    state.Held.push_back(std::move(iCompletion));
  else if (state.Mode == CompletionMode::Synchronous)
    Deliver(iCompletion);
  else
    state.Queue.push_back([completion = std::move(iCompletion)] { Deliver(completion); });
}

}  // namespace World

using namespace World;

// ---- Desktop ----

Desktop::Desktop(CompletionMode iMode) {
  State& state = S();
  if (state.Desk) throw std::logic_error("a ZAVStandIn::Desktop is alive already");
  // Logs and counters are cleared at the start, not at the end, so a test can read them after its
  // desktop is gone.
  state.Notifications.clear();
  state.Progress.clear();
  state.Unstreams.clear();
  state.StreamLogs.clear();
  state.ExpandRequests = 0;
  state.FactoryCalls = 0;
  state.CreateDefaultWindowCalls = 0;
  state.BaseEndOperationCalls = 0;
  state.Mode = iMode;
  // Built aside and published at the end, so a constructor that throws leaves no half-made desktop
  // in the state.
  auto desk = std::make_unique<DesktopState>();
  desk->TheLayout = ZAVVar<Layout>::Adopt(new Layout());
  desk->ApplicationWindow = ZAVVar<ZAVDlgWindow>::Adopt(new ApplicationWindow());
  desk->Service = ZAVVar<SceneQueryService>::Adopt(new SceneQueryService());
  desk->NotAGRNode = ZAVVar<PlainObject>::Adopt(new PlainObject());
  ZAVFrmLayout::applicationWindow = desk->ApplicationWindow.Get();
  state.Desk = std::move(desk);
  // Undo actions of scoped faults compare this number to tell their own desktop from a later one.
  ++state.DeskSerial;
}

Desktop::~Desktop() {
  State& state = S();
  // Held completions are delivered while the desktop is still there for their callbacks; with Hold
  // off, new ones that these start are not held again.
  state.Hold = false;
  while (ReleaseNextCompletion()) {
  }
  Pump();
  // From here on Desk() throws and GetCurrentLayout answers null, while the objects are released
  // through the local pointer.
  std::unique_ptr<DesktopState> desk = std::move(state.Desk);
  ZAVFrmLayout::applicationWindow = nullptr;
  // Windows go before editors, and the trees are taken apart explicitly, since an editor that
  // someone still holds would otherwise keep its tree.
  desk->TheLayout->_Windows.clear();
  desk->TheLayout->_Current = nullptr;
  for (ZAVVar<ZAVFrmEditor>& editor : desk->Editors)
    if (UniEditor* uni = AsUniEditor(editor.Get())) uni->Dismantle();
  desk.reset();
  // Events queued during the teardown run here, without a desktop, so that none are left for the
  // next one.
  Pump();
  state.Mode = CompletionMode::Synchronous;
}

// ---- Windows and editors ----

ZAVFrmNavigGraphicWindow* OpenScene(const Scene& iScene) {
  CheckScene(iScene);
  UniEditor* editor = NewUniEditor();
  const std::vector<SceneNode>& nodes = iScene.Nodes;
  for (size_t begin = 0; begin < nodes.size();) {
    // A root's range runs to the next node at depth 0: depths 0, 1, 2, 0 give 0 to 3 and 3 to 4,
    // the end excluded.
    size_t end = begin + 1;
    while (end < nodes.size() && nodes[end].Depth > 0) ++end;
    editor->AddRoot(NavNode::Build(iScene, begin, end, false));
    begin = end;
  }
  return OpenNavigWindow(editor);
}

ZAVFrmNavigGraphicWindow* OpenScene(std::string_view iSceneText) {
  Scene scene;
  SceneError error;
  if (!ParseScene(iSceneText, scene, &error)) throw std::invalid_argument(error.ToString());
  return OpenScene(scene);
}

namespace World {
namespace {
ZAVFrmWindow* NewPlainWindow(bool iMakeCurrent) {
  UniEditor* editor = NewUniEditor();
  return AddWindow(ZAVVar<PlainWindow>::Adopt(new PlainWindow(editor)), editor, iMakeCurrent);
}
}  // namespace
}  // namespace World

ZAVFrmWindow* OpenPlainWindow() {
  return NewPlainWindow(false);
}

ZAVFrmEditor* MakePlainEditor() {
  ZAVVar<ZAVFrmEditor> editor = ZAVVar<ZAVFrmEditor>::Adopt(new PlainEditor());
  Desk().Editors.push_back(editor);
  return editor.Get();
}

ZAVFrmWindow* CurrentWindow() {
  ZAVFrmLayout* layout = ZAVFrmLayout::GetCurrentLayout();
  return layout ? layout->GetCurrentWindow() : nullptr;
}

ZAVUNIEditor* EditorOf(ZAVFrmWindow* iWindow) {
  if (NavigWindow* window = AsNavigWindow(iWindow)) return window->TreeEditor();
  if (PlainWindow* window = dynamic_cast<PlainWindow*>(iWindow))
    return AsUniEditor(window->_Editor.Get());
  return nullptr;
}

std::vector<ZAVBaseUnknown_var> EditorRoots(ZAVUNIEditor* iEditor) {
  std::vector<ZAVBaseUnknown_var> roots;
  if (UniEditor* editor = AsUniEditor(iEditor))
    for (const ZAVVar<Product>& product : editor->_Roots) roots.emplace_back(product);
  return roots;
}

// ---- Scoped faults ----

ScopedRestore::ScopedRestore(std::function<void()> iUndo) : _Undo(std::move(iUndo)) {}
ScopedRestore::ScopedRestore(ScopedRestore&& iOther) noexcept : _Undo(std::move(iOther._Undo)) {
  // A moved-from std::function may still hold its target, so it is emptied here; otherwise the
  // undo could run twice.
  iOther._Undo = nullptr;
}
ScopedRestore::~ScopedRestore() {
  if (_Undo) _Undo();
}

namespace {

// Sets a slot of the global state and answers the action that puts the old value back.
template <class T, class V>
std::function<void()> Swap(T& ioSlot, V iValue) {
  // The undo keeps a reference to the slot, which must still exist when it runs, and moves the old
  // value out, so it works once. Nested scopes on one slot must end in reverse order: when a slot
  // has gone from 1 to 2 to 3, ending the inner scope gives 2, then the outer one 1.
  T old = std::move(ioSlot);
  ioSlot = std::move(iValue);
  return [&ioSlot, old = std::move(old)]() mutable { ioSlot = std::move(old); };
}

// As Swap, for a slot inside the desktop: the undo does nothing once that desktop has ended.
template <class T, class V>
std::function<void()> SwapInDesk(T& ioSlot, V iValue) {
  // The serial keeps the undo off a slot that is gone: one made under desktop 3 does nothing when
  // 4 is alive, or none. While desktop 3 lives, the slot's owner must live too.
  uint64_t serial = S().DeskSerial;
  auto undo = Swap(ioSlot, std::move(iValue));
  return [serial, undo] {
    if (S().Desk && S().DeskSerial == serial) undo();
  };
}

unsigned& WindowFaults(ZAVFrmWindow* iWindow) {
  if (NavigWindow* window = AsNavigWindow(iWindow)) return window->_Faults;
  if (PlainWindow* window = dynamic_cast<PlainWindow*>(iWindow)) return window->_Faults;
  throw std::invalid_argument("not a window of the stand-in");
}

NavigWindow& CheckedNavigWindow(ZAVFrmWindow* iWindow) {
  NavigWindow* window = AsNavigWindow(iWindow);
  if (!window) throw std::invalid_argument("not a navigation window of the stand-in");
  return *window;
}

UniEditor& CheckedEditor(ZAVUNIEditor* iEditor) {
  UniEditor* editor = AsUniEditor(iEditor);
  if (!editor) throw std::invalid_argument("not a universal editor of the stand-in");
  return *editor;
}

}  // namespace

ScopedNoLayout::ScopedNoLayout() : ScopedRestore(Swap(S().NoLayout, true)) {}

ScopedCurrentWindow::ScopedCurrentWindow(ZAVFrmWindow* iWindow)
    : ScopedRestore(
          SwapInDesk(Desk().TheLayout->_CurrentOverride, std::optional<ZAVFrmWindow*>(iWindow))) {}

ScopedCurrentEditor::ScopedCurrentEditor(ZAVFrmEditor* iEditor)
    : ScopedRestore(Swap(S().CurrentEditorOverride, std::optional<ZAVFrmEditor*>(iEditor))) {}

ScopedWindowFault::ScopedWindowFault(ZAVFrmWindow* iWindow, unsigned iFaults)
    : ScopedRestore([&] {
        unsigned& faults = WindowFaults(iWindow);
        // Adds to the faults already set; the undo restores the old mask as a whole, so 1 with 4
        // added gives 5 and goes back to 1.
        return SwapInDesk(faults, faults | iFaults);
      }()) {}

ScopedRootsList::ScopedRootsList(ZAVFrmWindow* iWindow, std::vector<ZAVBaseUnknown_var> iRoots)
    : ScopedRestore(SwapInDesk(CheckedNavigWindow(iWindow)._Box->_RootsOverride,
                               std::optional<std::vector<ZAVBaseUnknown_var>>(std::move(iRoots)))) {
}

ScopedAssociation::ScopedAssociation(ZAVFrmWindow* iWindow, const ZAVBaseUnknown_var& iElement,
                                     std::vector<ZAVBaseUnknown_var> iAnswer)
    : ScopedRestore([&] {
        auto& map = CheckedNavigWindow(iWindow)._Box->_Controller->_Associations;
        ZAVBaseUnknown* key = iElement.Get();
        auto found = map.find(key);
        // There may be no old value to swap back: the key can be new to the map, and then the undo
        // must erase it instead of restoring an answer.
        std::optional<Controller::Association> old;
        if (found != map.end()) old = found->second;
        // The entry holds the element beside the answer, so the address used as key stays that of
        // a live object.
        map[key] = Controller::Association{iElement, std::move(iAnswer)};
        uint64_t serial = S().DeskSerial;
        return [&map, key, old, serial] {
          if (!S().Desk || S().DeskSerial != serial) return;
          if (old)
            map[key] = *old;
          else
            map.erase(key);
        };
      }()) {}

ScopedRootsAnswer::ScopedRootsAnswer(ZAVUNIEditor* iEditor, HRESULT iResult)
    : ScopedRestore(
          SwapInDesk(CheckedEditor(iEditor)._RootsAnswer, std::optional<HRESULT>(iResult))) {}

ScopedEditorRoots::ScopedEditorRoots(ZAVUNIEditor* iEditor, std::vector<ZAVBaseUnknown_var> iRoots)
    : ScopedRestore(SwapInDesk(CheckedEditor(iEditor)._RootsOverride,
                               std::optional<std::vector<ZAVBaseUnknown_var>>(std::move(iRoots)))) {
}

StreamLogAnswer StreamLogAnswer::Of(HRESULT iResult) {
  StreamLogAnswer answer;
  answer.Result = iResult;
  return answer;
}

StreamLogAnswer StreamLogAnswer::WithText(HRESULT iResult, std::string iText) {
  StreamLogAnswer answer = Of(iResult);
  answer.HasText = true;
  answer.Text = std::move(iText);
  return answer;
}

StreamLogAnswer StreamLogAnswer::WithText(HRESULT iResult, std::string iText, uint32_t iLength) {
  StreamLogAnswer answer = WithText(iResult, std::move(iText));
  answer.HasLength = true;
  answer.Length = iLength;
  return answer;
}

ScopedStreamLogAnswer::ScopedStreamLogAnswer(ZAVUNIEditor* iEditor, int iRootIndex,
                                             StreamLogAnswer iAnswer)
    : ScopedRestore([&] {
        // Root numbers start at 1, so root 1 is _Roots[0]. The answer is kept in the product,
        // which must live until the scope ends.
        UniEditor& editor = CheckedEditor(iEditor);
        if (iRootIndex < 1 || size_t(iRootIndex) > editor._Roots.size())
          throw std::out_of_range("no such editor root");
        return SwapInDesk(editor._Roots[size_t(iRootIndex) - 1]->_Answer,
                          std::optional<StreamLogAnswer>(std::move(iAnswer)));
      }()) {}

ScopedNoService::ScopedNoService() : ScopedRestore(Swap(S().NoService, true)) {}

ScopedUnstreamAnswer::ScopedUnstreamAnswer(HRESULT iResult)
    : ScopedRestore(Swap(S().UnstreamAnswer, std::optional<HRESULT>(iResult))) {}

ScopedBufferTakeover::ScopedBufferTakeover() : ScopedRestore(Swap(S().BufferTakeover, true)) {}

ScopedCompletionMode::ScopedCompletionMode(CompletionMode iMode)
    : ScopedRestore(Swap(S().Mode, iMode)) {}

ScopedHoldCompletions::ScopedHoldCompletions()
    : ScopedRestore([] {
        // In nested scopes the inner one finds old true and releases nothing; the outermost does.
        bool old = S().Hold;
        S().Hold = true;
        return [old] {
          State& state = S();
          state.Hold = old;
          if (old) return;
          // Held completions go back to the mode's way, oldest first.
          std::deque<std::shared_ptr<Completion>> held = std::move(state.Held);
          state.Held.clear();
          // Dispatch counts them again; without this, three held completions would stand as six in
          // Pending.
          state.Pending -= int(held.size());
          for (std::shared_ptr<Completion>& completion : held) Dispatch(std::move(completion));
        };
      }()) {}

// Delivers directly, whatever the mode and the hold. The completion leaves the queue before its
// callback runs, so a callback that calls this again gets the next one.
bool ReleaseNextCompletion() {
  State& state = S();
  if (state.Held.empty()) return false;
  std::shared_ptr<Completion> completion = std::move(state.Held.front());
  state.Held.pop_front();
  Deliver(completion);
  return true;
}

int HeldCompletions() {
  return int(S().Held.size());
}

ScopedBaseEndOperationAnswer::ScopedBaseEndOperationAnswer(HRESULT iResult)
    : ScopedRestore(Swap(S().BaseEndAnswer, iResult)) {}

ScopedDefaultWindowFault::ScopedDefaultWindowFault(DefaultWindowFault iFault)
    : ScopedRestore(Swap(S().WindowFault, std::optional<DefaultWindowFault>(iFault))) {}

// ---- Event queue and read-outs ----

int Pump() {
  // Events posted by an event run in the same call and are counted, so one that keeps posting
  // itself never lets this return.
  State& state = S();
  int count = 0;
  while (!state.Queue.empty()) {
    // Moved out and popped before it runs, because the event may itself post or pump and so change
    // the queue.
    std::function<void()> event = std::move(state.Queue.front());
    state.Queue.pop_front();
    event();
    ++count;
  }
  return count;
}

void Post(std::function<void()> iEvent) {
  S().Queue.push_back(std::move(iEvent));
}
int QueuedEvents() {
  return int(S().Queue.size());
}
int PendingReplays() {
  return S().Pending;
}

// The caller gets the live log, not a copy: it grows with later notifications and is emptied by
// the next desktop.
const std::vector<Notification>& Notifications() {
  return S().Notifications;
}
const std::vector<ProgressEvent>& ProgressEvents() {
  return S().Progress;
}
const std::vector<UnstreamCall>& UnstreamCalls() {
  return S().Unstreams;
}
const std::vector<int>& StreamLogCalls() {
  return S().StreamLogs;
}
long ExpandRequestCount() {
  return S().ExpandRequests;
}
void ResetExpandRequestCount() {
  S().ExpandRequests = 0;
}
int FactoryCalls() {
  return S().FactoryCalls;
}
int CreateDefaultWindowCalls() {
  return S().CreateDefaultWindowCalls;
}
int BaseEndOperationCalls() {
  return S().BaseEndOperationCalls;
}
// Unlike the logs, the sink is not reset by a new desktop and stays until replaced.
void SetNotificationSink(NotificationSink iSink) {
  S().OnNotification = std::move(iSink);
}
void SetProgressSink(ProgressSink iSink) {
  S().OnProgress = std::move(iSink);
}

}  // namespace ZAVStandIn

// ---- Host statics of the frame ----

using namespace ZAVStandIn::World;

ZAVFrmLayout* ZAVFrmLayout::GetCurrentLayout() {
  State& state = S();
  if (state.NoLayout || !state.Desk) return nullptr;
  return state.Desk->TheLayout.Get();
}

ZAVFrmEditor* ZAVFrmEditor::GetCurrentEditor() {
  State& state = S();
  // Tested before the desktop, so the override holds even when none is alive, and one that
  // contains null answers null.
  if (state.CurrentEditorOverride) return *state.CurrentEditorOverride;
  return state.Desk ? state.Desk->CurrentEditor : nullptr;
}

ZAVUNIWindowOptions::ZAVUNIWindowOptions() : _ShowNavigationTree(1) {}

HRESULT ZAVUNICmdServices::CreateDefaultWindow(ZAVFrmWindow*& oWindow,
                                               ZAVUNIWindowOptions* iOptions) {
  State& state = S();
  // Counted before the faults are looked at, so failed calls count too. On E_FAIL oWindow is left
  // as the caller had it.
  ++state.CreateDefaultWindowCalls;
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
