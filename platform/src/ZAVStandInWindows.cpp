// SPDX-License-Identifier: Apache-2.0
// Editors and their roots, the navigation box and controller, windows and the layout, and the
// controls that open windows and read them.
#include <stdexcept>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace World {

// Opens windows on navigation trees and edits the list of roots they show. A scene is checked, cut
// into one node range per root, built into NavNode trees and stored as products in a UniEditor
// that the desktop keeps. In the editor, _Roots owns the products, while _NavigRoots lists the
// node objects that the box normally hands out. Whatever changes _Roots must bring that list and
// the product indices back in step, through AddRoot, RootsChanged or Dismantle. The functions that
// change a window's roots reach the editor through TreeEditorOf, which throws for a window without
// such a tree.
UniEditor* AsUniEditor(ZAVFrmEditor* iEditor) {
  return dynamic_cast<UniEditor*>(iEditor);
}
NavigWindow* AsNavigWindow(ZAVFrmWindow* iWindow) {
  return dynamic_cast<NavigWindow*>(iWindow);
}

// ---- Editors ----

Product::~Product() {
  // Flattens the subtree first, as merely releasing _Root could destroy a deep tree recursively.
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

// Appends to oRoots without emptying it and ignores the interface asked for. _RootsAnswer changes
// just the result code: the list is filled even when that code is a failure.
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
  // The node object is fetched before iRoot is moved into the product. A null root still takes an
  // index but gets no entry in _NavigRoots.
  if (iRoot.Get()) object = ZAVBaseUnknown_var(iRoot->Object());
  _Roots.push_back(ZAVVar<Product>::Adopt(new Product(std::move(iRoot), index)));
  if (!!object) _NavigRoots.Append(object);
}

// Products without a root are numbered but not listed: for A, an empty one and B, the indices are
// 1, 2, 3 and the list holds A and B.
void UniEditor::RootsChanged() {
  _NavigRoots.RemoveAll(1);
  int index = 0;
  for (const ZAVVar<Product>& product : _Roots) {
    product->_Index = ++index;
    if (product->_Root.Get()) _NavigRoots.Append(ZAVBaseUnknown_var(product->_Root->Object()));
  }
}

void UniEditor::Dismantle() {
  _NavigRoots.RemoveAll(1);
  // The products move to a local first, so the editor already shows no roots while the subtrees
  // come down. The destructor may call this again on empty lists.
  std::vector<ZAVVar<Product>> roots = std::move(_Roots);
  _Roots.clear();
  for (ZAVVar<Product>& product : roots)
    if (product->_Root.Get()) NavNode::Dismantle(std::move(product->_Root));
}

// ---- Navigation box and windows ----

ZAVListValZAVBaseUnknown_var* Controller::GetAssociatedElements(
    const ZAVBaseUnknown_var& iElement) {
  // Elements match by pointer. One without an association gets null, while one with an empty
  // Answer gets an empty list; the caller owns the list.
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

// The missing-list fault wins over the override, which wins over fresh wrappers. The caller owns
// the new list, which is empty, not null, when the window has no universal editor.
ZAVListValZAVBaseUnknown_var* NavigBox::GetAllRoots() {
  if (_Window->_Faults & kNoRootsList) return nullptr;
  if (_RootsOverride) {
    auto list = std::make_unique<ZAVListValZAVBaseUnknown_var>();
    for (const ZAVBaseUnknown_var& root : *_RootsOverride) list->Append(root);
    return list.release();
  }
  UniEditor* editor = _Window->TreeEditor();
  if (editor && _FreshWrappers) {
    auto list = std::make_unique<ZAVListValZAVBaseUnknown_var>();
    for (const ZAVVar<Product>& product : editor->_Roots)
      if (product->_Root.Get())
        list->Append(ZAVBaseUnknown_var::Adopt(new RootWrapper(product->_Root.Get())));
    return list.release();
  }
  if (editor) return new ZAVListValZAVBaseUnknown_var(editor->_NavigRoots);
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

// Reads _Editor instead of calling GetEditor, so the tree keeps its roots while kNoWindowEditor
// hides the editor.
UniEditor* NavigWindow::TreeEditor() const {
  return AsUniEditor(_Editor.Get());
}

ZAVFrmEditor* PlainWindow::GetEditor() {
  return (_Faults & kNoWindowEditor) ? nullptr : _Editor.Get();
}

ZAVFrmWindow* Layout::GetCurrentWindow() {
  // An override that is set to null answers null; only an absent one falls back to _Current.
  return _CurrentOverride.value_or(_Current);
}

UniEditor* NewUniEditor() {
  ZAVVar<UniEditor> editor = ZAVVar<UniEditor>::Adopt(new UniEditor());
  // The desktop's own reference keeps the editor alive once the local one ends, so the plain
  // pointer returned stays usable.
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
  // Without an editor, the previous current editor stays current.
  if (iEditor) desk.CurrentEditor = iEditor;
  return window;
}

// Build finds parents by depth and relies on this check. Starting from -1 forces the first node to
// depth 0; depths 0, 1, 2, 1, 0 pass, while 0, 2 throws. An empty scene passes.
void CheckScene(const Scene& iScene) {
  int previous = -1;
  for (const SceneNode& node : iScene.Nodes) {
    if (node.Depth < 0 || node.Depth > previous + 1 || node.Depth > kMaxSceneDepth)
      throw std::invalid_argument("scene nodes out of pre-order depth order");
    previous = node.Depth;
  }
}

// Calls iEach(begin, end) for the nodes of every root of the scene, in order.
template <class Each>
void ForEachRoot(const Scene& iScene, Each iEach) {
  // Depths 0, 1, 1, 0 give the ranges [0, 3) and [3, 4); an empty scene gives no call.
  const std::vector<SceneNode>& nodes = iScene.Nodes;
  for (size_t begin = 0; begin < nodes.size();) {
    size_t end = begin + 1;
    while (end < nodes.size() && nodes[end].Depth > 0) ++end;
    iEach(begin, end);
    begin = end;
  }
}

Scene ParsedOrThrow(std::string_view iSceneText) {
  Scene scene;
  SceneError error;
  if (!ParseScene(iSceneText, scene, &error)) throw std::invalid_argument(error.ToString());
  return scene;
}

// The universal editor whose roots a navigation window shows.
UniEditor& TreeEditorOf(ZAVFrmWindow* iWindow) {
  NavigWindow* window = AsNavigWindow(iWindow);
  if (!window) throw std::invalid_argument("not a navigation window of the stand-in");
  UniEditor* editor = window->TreeEditor();
  if (!editor) throw std::invalid_argument("the window shows no universal editor's roots");
  return *editor;
}

// The slot of root iIndex (from 1) of the editor.
std::vector<ZAVVar<Product>>::iterator RootAt(UniEditor& iEditor, int iIndex) {
  // The sign is tested before the cast to size_t, which would turn a negative index into a huge
  // one.
  if (iIndex < 1 || size_t(iIndex) > iEditor._Roots.size())
    throw std::out_of_range("no root " + std::to_string(iIndex) + " in a tree of " +
                            std::to_string(iEditor._Roots.size()));
  return iEditor._Roots.begin() + (iIndex - 1);
}

// The subtree below iRoot as scene nodes, root first at depth 0, children in order.
void AppendSubtree(NavNode* iRoot, Scene& ioScene) {
  struct Item {
    NavNode* Node;
    int Depth;
  };
  // An explicit stack keeps deep trees from using up the call stack. Children are pushed last to
  // first, so the first one and its whole subtree come out before the next.
  std::vector<Item> stack{{iRoot, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    SceneNode node;
    node.Depth = item.Depth;
    node.Flags = item.Node->_SceneFlags;
    node.Lines = item.Node->_Graph.Lines();
    ioScene.Nodes.push_back(std::move(node));
    // Children() reads the stored nodes directly, so children held back from GetChild are copied
    // too.
    const auto children = item.Node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({it->Get(), item.Depth + 1});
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
  // Checked before the editor is made, so a rejected scene leaves the desktop unchanged.
  CheckScene(iScene);
  UniEditor* editor = NewUniEditor();
  ForEachRoot(iScene, [&](size_t iBegin, size_t iEnd) {
    editor->AddRoot(NavNode::Build(iScene, iBegin, iEnd, false));
  });
  return OpenNavigWindow(editor);
}

ZAVFrmNavigGraphicWindow* OpenScene(std::string_view iSceneText) {
  return OpenScene(ParsedOrThrow(iSceneText));
}

void RemoveRoot(ZAVFrmWindow* iWindow, int iIndex) {
  UniEditor& editor = TreeEditorOf(iWindow);
  auto at = RootAt(editor, iIndex);
  // Kept until the box's list has let go of the root's node object; then the subtree ends,
  // unless someone holds it.
  ZAVVar<Product> removed = std::move(*at);
  editor._Roots.erase(at);
  // Later roots move down by one index here, and the removed root's entry leaves the box's list.
  editor.RootsChanged();
}

// The window and its editor stay open with no roots.
void RemoveAllRoots(ZAVFrmWindow* iWindow) {
  TreeEditorOf(iWindow).Dismantle();
}

// iTo is the position after the move: taking root 1 of A, B, C, D to 3 leaves B, C, D and then
// inserts at offset 2, giving B, C, A, D.
void MoveRoot(ZAVFrmWindow* iWindow, int iFrom, int iTo) {
  UniEditor& editor = TreeEditorOf(iWindow);
  auto from = RootAt(editor, iFrom);
  // Called for its range check alone, before anything moves, so a bad iTo leaves the roots as they
  // were.
  RootAt(editor, iTo);
  ZAVVar<Product> moved = std::move(*from);
  editor._Roots.erase(from);
  editor._Roots.insert(editor._Roots.begin() + (iTo - 1), std::move(moved));
  editor.RootsChanged();
}

// Puts a newly built, collapsed copy in the same place. Lines, structure and the root's scene
// flags carry over; node faults and the old product's own settings do not.
void ReplaceRoot(ZAVFrmWindow* iWindow, int iIndex) {
  UniEditor& editor = TreeEditorOf(iWindow);
  auto at = RootAt(editor, iIndex);
  Scene copy;
  if ((*at)->_Root.Get()) AppendSubtree((*at)->_Root.Get(), copy);
  ZAVVar<NavNode> root;
  if (!copy.Nodes.empty()) root = NavNode::Build(copy, 0, copy.Nodes.size(), true);
  // Holds the old product until RootsChanged has dropped its node object from the list.
  ZAVVar<Product> replaced = std::move(*at);
  *at = ZAVVar<Product>::Adopt(new Product(std::move(root), iIndex));
  editor.RootsChanged();
}

void AppendRoots(ZAVFrmWindow* iWindow, std::string_view iSceneText) {
  UniEditor& editor = TreeEditorOf(iWindow);
  // Parsing and checking come before the first AddRoot, so a rejected text adds nothing. The new
  // roots start collapsed, whatever the scene says, unlike those of OpenScene.
  const Scene scene = ParsedOrThrow(iSceneText);
  CheckScene(scene);
  ForEachRoot(scene, [&](size_t iBegin, size_t iEnd) {
    editor.AddRoot(NavNode::Build(scene, iBegin, iEnd, true));
  });
}

ZAVFrmWindow* OpenPlainWindow() {
  // With false, the current window and editor stay what they were.
  return NewPlainWindow(false);
}

ZAVFrmEditor* MakePlainEditor() {
  ZAVVar<ZAVFrmEditor> editor = ZAVVar<ZAVFrmEditor>::Adopt(new PlainEditor());
  // The list's reference keeps the editor alive for the plain pointer returned; it does not become
  // the current editor.
  Desk().Editors.push_back(editor);
  return editor.Get();
}

ZAVFrmWindow* CurrentWindow() {
  ZAVFrmLayout* layout = ZAVFrmLayout::GetCurrentLayout();
  return layout ? layout->GetCurrentWindow() : nullptr;
}

// Bypasses GetEditor, so kNoWindowEditor has no effect here. A plain window whose editor is not a
// UniEditor gives null.
ZAVUNIEditor* EditorOf(ZAVFrmWindow* iWindow) {
  if (NavigWindow* window = AsNavigWindow(iWindow)) return window->TreeEditor();
  if (PlainWindow* window = dynamic_cast<PlainWindow*>(iWindow))
    return AsUniEditor(window->_Editor.Get());
  return nullptr;
}

// Reads _Roots directly, so _RootsOverride and _RootsAnswer do not affect it. Products without a
// root are included, and an editor of another kind gives an empty vector.
std::vector<ZAVBaseUnknown_var> EditorRoots(ZAVUNIEditor* iEditor) {
  std::vector<ZAVBaseUnknown_var> roots;
  if (UniEditor* editor = AsUniEditor(iEditor))
    for (const ZAVVar<Product>& product : editor->_Roots) roots.emplace_back(product);
  return roots;
}

}  // namespace ZAVStandIn
