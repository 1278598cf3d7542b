// Editors and their roots, the navigation box and controller, windows and the layout, and the
// controls that open windows and read them.
#include <stdexcept>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace World {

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
  ZAVBaseUnknown_var object;
  if (iRoot.Get()) object = ZAVBaseUnknown_var(iRoot->Object());
  _Roots.push_back(ZAVVar<Product>::Adopt(new Product(std::move(iRoot), index)));
  if (!!object) _NavigRoots.Append(object);
}

void UniEditor::Dismantle() {
  _NavigRoots.RemoveAll(1);
  std::vector<ZAVVar<Product>> roots = std::move(_Roots);
  _Roots.clear();
  for (ZAVVar<Product>& product : roots)
    if (product->_Root.Get()) NavNode::Dismantle(std::move(product->_Root));
}

// ---- Navigation box and windows ----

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

ZAVNavigController* NavigBox::GetController() {
  return (_Window->_Faults & kNoController) ? nullptr : _Controller.Get();
}

ZAVListValZAVBaseUnknown_var* NavigBox::GetAllRoots() {
  if (_Window->_Faults & kNoRootsList) return nullptr;
  if (_RootsOverride) {
    auto list = std::make_unique<ZAVListValZAVBaseUnknown_var>();
    for (const ZAVBaseUnknown_var& root : *_RootsOverride) list->Append(root);
    return list.release();
  }
  if (UniEditor* editor = _Window->TreeEditor())
    return new ZAVListValZAVBaseUnknown_var(editor->_NavigRoots);
  return new ZAVListValZAVBaseUnknown_var();
}

NavigWindow::NavigWindow(ZAVFrmEditor* iEditor)
    : _Editor(iEditor), _Box(ZAVVar<NavigBox>::Adopt(new NavigBox(this))) {}

ZAVFrmEditor* NavigWindow::GetEditor() {
  return (_Faults & kNoWindowEditor) ? nullptr : _Editor.Get();
}

ZAVNavigBox* NavigWindow::GetNavigBox() {
  return (_Faults & kNoNavigBox) ? nullptr : _Box.Get();
}

UniEditor* NavigWindow::TreeEditor() const {
  return AsUniEditor(_Editor.Get());
}

ZAVFrmEditor* PlainWindow::GetEditor() {
  return (_Faults & kNoWindowEditor) ? nullptr : _Editor.Get();
}

ZAVFrmWindow* Layout::GetCurrentWindow() {
  return _CurrentOverride.value_or(_Current);
}

UniEditor* NewUniEditor() {
  ZAVVar<UniEditor> editor = ZAVVar<UniEditor>::Adopt(new UniEditor());
  Desk().Editors.push_back(ZAVVar<ZAVFrmEditor>(editor.Get()));
  return editor.Get();
}

namespace {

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

void CheckScene(const Scene& iScene) {
  int previous = -1;
  for (const SceneNode& node : iScene.Nodes) {
    if (node.Depth < 0 || node.Depth > previous + 1 || node.Depth > kMaxSceneDepth)
      throw std::invalid_argument("scene nodes out of pre-order depth order");
    previous = node.Depth;
  }
}

}  // namespace

NavigWindow* OpenNavigWindow(ZAVFrmEditor* iEditor) {
  return AddWindow(ZAVVar<NavigWindow>::Adopt(new NavigWindow(iEditor)), iEditor);
}

ZAVFrmWindow* NewPlainWindow(bool iMakeCurrent) {
  UniEditor* editor = NewUniEditor();
  return AddWindow(ZAVVar<PlainWindow>::Adopt(new PlainWindow(editor)), editor, iMakeCurrent);
}

}  // namespace World

using namespace World;

ZAVFrmNavigGraphicWindow* OpenScene(const Scene& iScene) {
  CheckScene(iScene);
  UniEditor* editor = NewUniEditor();
  const std::vector<SceneNode>& nodes = iScene.Nodes;
  for (size_t begin = 0; begin < nodes.size();) {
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

}  // namespace ZAVStandIn
