// SPDX-License-Identifier: Apache-2.0
// Platform-internal classes of the stand-in's world: navigation tree, frame, editors, the
// scene-query service, completions and the global state that the Desktop installs. Only the
// platform's sources see them; programs, tests and benchmarks go through the public headers.
#ifndef ZAVStandInWorldInternal_h
#define ZAVStandInWorldInternal_h

#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "JORUniSceneQueryServices.h"
#include "ZAVDialog.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVStandInAlloc.h"
#include "ZAVStandInNodes.h"
#include "ZAVStandInWorld.h"
#include "ZAVUNIModelQueryCB.h"

namespace ZAVStandIn {
namespace World {

// Fixed-size blocks for the objects a tree has one of per node, so that building and dropping a
// large tree costs no general-purpose allocation per object. Chunks go back to the system when
// the last block is freed (all but one when there is only one), and at exit.
class BlockPool {
 public:
  explicit BlockPool(size_t iBlockSize);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  void* Allocate();
  void Free(void* iBlock) noexcept;

 private:
  void ReleaseChunks() noexcept;
  struct FreeBlock {
    FreeBlock* Next;
  };
  size_t _BlockSize;
  size_t _Live = 0;
  size_t _NextInChunk = 0;  // blocks of the last chunk not yet handed out
  FreeBlock* _Free = nullptr;
  std::vector<char*> _Chunks;
};

#if defined(__SANITIZE_ADDRESS__)
#define ZAV_STANDIN_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_STANDIN_POOLS 0
#endif
#endif
#ifndef ZAV_STANDIN_POOLS
#define ZAV_STANDIN_POOLS 1
#endif

// A StandIn whose objects come from the pool of Derived (a final class). Under
// AddressSanitizer the global allocator is used, so that a stale node is still caught.
template <class Base, class Derived>
class Pooled : public StandIn<Base> {
 public:
  using StandIn<Base>::StandIn;
  static void* operator new(std::size_t iSize) {
    return ZAV_STANDIN_POOLS && iSize == sizeof(Derived) ? Pool().Allocate()
                                                         : ::operator new(iSize);
  }
  static void operator delete(void* iAddress, std::size_t iSize) noexcept {
    if (ZAV_STANDIN_POOLS && iSize == sizeof(Derived))
      Pool().Free(iAddress);
    else
      ::operator delete(iAddress);
  }

 private:
  static BlockPool& Pool() {
    static BlockPool pool(sizeof(Derived));
    return pool;
  }
};

class NavNode;
class UniEditor;

// The graph node of a tree node: its text lines and its parent in the graph. Normally embedded
// in its NavNode, whose tree parent gives firstParent; extra ones stand above a root.
class GraphNode final : public ZAVGraphNode {
 public:
  GraphNode() = default;
  explicit GraphNode(const std::vector<std::string>& iLines) { SetLines(iLines); }
  ~GraphNode() override;
  GraphNode(const GraphNode&) = delete;
  GraphNode& operator=(const GraphNode&) = delete;
  int nLine() const override { return int(_LineCount); }
  const ZAVUnicodeString& line(int iIndex) const override;
  ZAVGraphNode* firstParent() const override;

  void SetLines(const std::vector<std::string>& iLines);
  std::vector<std::string> Lines() const;
  std::string Label() const;
  // Whether Label() would be iLabel; builds no string.
  bool LabelIs(std::string_view iLabel) const;

  // An explicit parent (e.g. a chain above a root, null for none) wins over the tree parent.
  // Few nodes have one: they are kept apart from the nodes.
  void SetExplicitParent(ZAVGraphNode* iParent);
  void ClearExplicitParent();
  bool HasExplicitParent() const { return _HasParent; }
  ZAVGraphNode* ExplicitParent() const;

  // Tree parent, used when no explicit parent is set.
  NavNode* _TreeParent = nullptr;

 private:
  // Most nodes have one line: it is kept inline, the others in _More.
  ZAVUnicodeString _First;
  std::unique_ptr<ZAVUnicodeString[]> _More;
  uint32_t _LineCount = 0;
  bool _HasParent = false;
};

class ChildEntry;
class NodeElement;

// One node of a navigation tree and its ZAVGRNode. A node owns its children. Its child entry and
// node object are made when asked for and live while someone holds them: asked again meanwhile,
// the node hands out the same one; each clears the other's pointer at its end.
class NavNode final : public Pooled<ZAVGRNode, NavNode> {
 public:
  NavNode();
  ~NavNode() override;
  using ZAVBaseUnknown::QueryInterface;
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override;

  // None while the children are held back (ScopedLazyChildren).
  int GetChildCount() override { return _ChildrenHeld ? 0 : int(_ChildCount); }
  ZAVGRChildEntry* GetChild(int iIndex) override;
  int IsExpanded() override { return _Expanded; }
  // An expansion request: counted, expanded already or not. A collapsed node with children holds
  // them back while lazy children are on.
  void Expand();
  // Lists its children again (a tick, the scope's end, or its subtree dismantled).
  void ShowChildren();

  // A flag that turns false when the node ends, for an undo action that must not touch a node of
  // a removed root. The node keeps no reference to it.
  std::shared_ptr<const bool> Alive();

  // A counted reference to the node's child entry or node object, made if there is none.
  ZAVVar<ChildEntry> Entry();
  ZAVVar<NodeElement> Object();
  void SetFaults(unsigned iFaults);
  unsigned Faults() const { return _Faults; }

  // Builds the nodes of iScene[iBegin, iEnd) (one subtree starting at depth of iBegin) and
  // answers its root. iCollapse ignores the scene's expansion.
  static ZAVVar<NavNode> Build(const Scene& iScene, size_t iBegin, size_t iEnd, bool iCollapse);
  // Releases a whole subtree without recursion.
  static void Dismantle(ZAVVar<NavNode> iRoot);

  // The children in order, read-only; they are set by Build and taken by Dismantle.
  struct ChildList {
    const ZAVVar<NavNode>* First;
    size_t Count;
    const ZAVVar<NavNode>* begin() const { return First; }
    const ZAVVar<NavNode>* end() const { return First + Count; }
    std::reverse_iterator<const ZAVVar<NavNode>*> rbegin() const {
      return std::reverse_iterator<const ZAVVar<NavNode>*>(end());
    }
    std::reverse_iterator<const ZAVVar<NavNode>*> rend() const {
      return std::reverse_iterator<const ZAVVar<NavNode>*>(begin());
    }
    size_t size() const { return Count; }
    const ZAVVar<NavNode>& operator[](size_t iIndex) const { return First[iIndex]; }
  };
  ChildList Children() const { return ChildList{_Kids.get(), _ChildCount}; }

  GraphNode _Graph;
  std::unique_ptr<ZAVVar<NavNode>[]> _Kids;  // _ChildCount of them
  ChildEntry* _Entry = nullptr;              // while it lives
  NodeElement* _Object = nullptr;            // while it lives
  uint32_t _ChildCount = 0;
  uint8_t _Expanded = 0;
  uint16_t _Faults = 0;  // NodeFault bits
  uint8_t _SceneFlags = 0;
  uint8_t _ChildrenHeld = 0;  // an entry of State::LazyHeld while set
  uint8_t _Watched = 0;       // Alive() was asked for
};

class ChildEntry final : public Pooled<ZAVGRChildEntry, ChildEntry> {
 public:
  explicit ChildEntry(NavNode* iNode) : _Node(iNode) {}
  ~ChildEntry() override;
  ZAVBaseUnknown* GetNodeObject() override;
  NavNode* _Node;  // cleared when the node ends
};

class NodeElement final : public Pooled<ZAVIGraphNode, NodeElement> {
 public:
  explicit NodeElement(NavNode* iNode) : _Node(iNode) {}
  ~NodeElement() override;
  using ZAVBaseUnknown::QueryInterface;
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override;
  ZAVBaseUnknown* GetImpl(int iFlag = 0) const override;
  NavNode* _Node;  // cleared when the node ends
};

// The expand interface of a node, a small tear-off made for each query.
class NavigElement final : public Pooled<ZAVINavigElement, NavigElement> {
 public:
  explicit NavigElement(NavNode* iNode) : _Node(iNode) {}
  HRESULT Expand() override;
  ZAVVar<NavNode> _Node;
};

// An element offering ZAVIGraphNode with a chosen implementation object.
// A wrapper the box hands out for a root under ScopedFreshRootWrappers: a new object each time,
// leading to the root's node as its node object does, under the same node faults.
class RootWrapper final : public StandIn<ZAVIGraphNode> {
 public:
  explicit RootWrapper(NavNode* iNode) : _Node(iNode) {}
  using ZAVBaseUnknown::QueryInterface;
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override;
  ZAVBaseUnknown* GetImpl(int iFlag = 0) const override;
  ZAVVar<NavNode> _Node;
};

class ImplElement final : public StandIn<ZAVIGraphNode> {
 public:
  explicit ImplElement(ZAVBaseUnknown* iImpl) : _ImplObject(iImpl) {}
  using ZAVBaseUnknown::QueryInterface;
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override;
  ZAVBaseUnknown* GetImpl(int) const override { return _ImplObject.Get(); }
  ZAVBaseUnknown_var _ImplObject;
};

class PlainObject final : public StandIn<ZAVBaseUnknown> {};

// An editor root: a product whose subtree is one root of the navigation tree.
class Product final : public StandIn<ZAVBaseUnknown> {
 public:
  Product(ZAVVar<NavNode> iRoot, int iIndex) : _Root(std::move(iRoot)), _Index(iIndex) {}
  ~Product() override;
  using ZAVBaseUnknown::QueryInterface;
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override;

  ZAVVar<NavNode> _Root;  // null for a root without the root interface
  int _Index;             // from 1 in its editor; 0 outside one
  bool _NoRootInterface = false;
  std::optional<StreamLogAnswer> _Answer;
  // Expires with the product, for an undo action that must not touch a removed root's product.
  std::shared_ptr<bool> _Alive = std::make_shared<bool>(true);
};

class UniEditor final : public StandIn<ZAVUNIEditor> {
 public:
  ~UniEditor() override;
  HRESULT GetRootsByIID(ZAVListValZAVBaseUnknown_var& oRoots, const IID& iIID) override;

  void AddRoot(ZAVVar<NavNode> iRoot);
  // After _Roots changed: every product's index and the box's roots list follow it. Node objects
  // of roots that stay are the same objects.
  void RootsChanged();
  void Dismantle();

  std::vector<ZAVVar<Product>> _Roots;
  // The navigation roots the box lists: the node object of every product with a root, in order.
  ZAVListValZAVBaseUnknown_var _NavigRoots;
  std::optional<HRESULT> _RootsAnswer;
  std::optional<std::vector<ZAVBaseUnknown_var>> _RootsOverride;
};

class PlainEditor final : public StandIn<ZAVFrmEditor> {
 public:
};

class NavigWindow;

class Controller final : public StandIn<ZAVNavigController> {
 public:
  ZAVListValZAVBaseUnknown_var* GetAssociatedElements(const ZAVBaseUnknown_var& iElement) override;
  struct Association {
    ZAVBaseUnknown_var Element;
    std::vector<ZAVBaseUnknown_var> Answer;
  };
  std::unordered_map<ZAVBaseUnknown*, Association> _Associations;
};

class NavigBox final : public StandIn<ZAVNavigBox> {
 public:
  explicit NavigBox(NavigWindow* iWindow);
  ZAVNavigController* GetController() override;
  ZAVListValZAVBaseUnknown_var* GetAllRoots() override;

  NavigWindow* _Window;  // the window owns the box
  ZAVVar<Controller> _Controller;
  std::optional<std::vector<ZAVBaseUnknown_var>> _RootsOverride;
  bool _FreshWrappers = false;
};

class NavigWindow final : public StandIn<ZAVFrmNavigGraphicWindow> {
 public:
  explicit NavigWindow(ZAVFrmEditor* iEditor);
  ZAVFrmEditor* GetEditor() override;
  ZAVNavigBox* GetNavigBox() override;
  // The universal editor whose roots the tree shows, or null.
  UniEditor* TreeEditor() const;

  ZAVVar<ZAVFrmEditor> _Editor;
  ZAVVar<NavigBox> _Box;
  unsigned _Faults = 0;
};

class PlainWindow final : public StandIn<ZAVFrmWindow> {
 public:
  explicit PlainWindow(ZAVFrmEditor* iEditor) : _Editor(iEditor) {}
  ZAVFrmEditor* GetEditor() override;
  ZAVVar<ZAVFrmEditor> _Editor;
  unsigned _Faults = 0;
};

class Layout final : public StandIn<ZAVFrmLayout> {
 public:
  ZAVFrmWindow* GetCurrentWindow() override;
  std::vector<ZAVVar<ZAVFrmWindow>> _Windows;
  ZAVFrmWindow* _Current = nullptr;
  std::optional<ZAVFrmWindow*> _CurrentOverride;
};

class SceneQueryService final : public StandIn<JORUniSceneQueryServices> {
 public:
  HRESULT StreamLog(ZAVBaseUnknown* iRoot, char*& oLog, uint32_t& oLength) override;
  HRESULT UnstreamLog(ZAVBaseUnknown* iContext, char*& ioLog, uint32_t iLength,
                      JORUniOperationCB* iCallback, ZAVIAdpErrorMonitor* iMonitor) override;
};

// A replay whose end has not been delivered: the subtree to add and the callback to end.
struct Completion {
  // The callback's creation reference, handed to EndOperation on delivery; dropped with the
  // completion if it is never delivered.
  ZAVVar<JORUniOperationCB> Callback;
  ZAVVar<UniEditor> Editor;
  ZAVVar<NavNode> Root;
  HRESULT Result = S_OK;
  int Call = 0;  // the UnstreamLog call, from 1
};

// A text from the global operator new, as the scene-query service hands its logs out.
struct HeapTextDelete {
  void operator()(char* iText) const noexcept { ::operator delete(iText); }
};

// What a Desktop installs; destroyed at its end.
struct DesktopState {
  ZAVVar<Layout> TheLayout;
  ZAVVar<ZAVDlgWindow> ApplicationWindow;
  ZAVVar<SceneQueryService> Service;
  std::vector<ZAVVar<ZAVFrmEditor>> Editors;
  ZAVVar<PlainObject> NotAGRNode;
  ZAVFrmEditor* CurrentEditor = nullptr;
  // Texts that StreamLog handed out with a negative answer: they stay the service's.
  std::vector<std::unique_ptr<char, HeapTextDelete>> KeptLogs;
};

// Process-wide state: the desktop, knobs, the event queue and the records.
struct State {
  std::unique_ptr<DesktopState> Desk;
  uint64_t DeskSerial = 0;

  // Knobs.
  bool NoLayout = false;
  std::optional<ZAVFrmEditor*> CurrentEditorOverride;
  bool NoService = false;
  std::optional<HRESULT> UnstreamAnswer;
  bool BufferTakeover = false;
  CompletionMode Mode = CompletionMode::Synchronous;
  bool Hold = false;
  HRESULT BaseEndAnswer = S_OK;
  bool BaseEndRaises = false;
  std::optional<DefaultWindowFault> WindowFault;
  std::optional<std::string> ResourceDirOverride;
  // Lazy children: the ends a held child list waits for (none: off), and every node that holds
  // its children back with the ends it still waits for. A node leaves the map when it ends.
  std::optional<int> LazyEnds;
  std::unordered_map<NavNode*, int> LazyHeld;

  // Event queue and pending replays.
  std::deque<std::function<void()>> Queue;
  std::deque<std::shared_ptr<Completion>> Held;
  int Pending = 0;

  // Records.
  std::vector<Notification> Notifications;
  std::vector<CatalogFailure> CatalogFailures;
  std::vector<ProgressEvent> Progress;
  std::vector<ReplayEnd> ReplayEnds;
  std::vector<UnstreamCall> Unstreams;
  int UnstreamsMade = 0;  // all of them, recorded or not
  std::vector<int> StreamLogs;
  long ExpandRequests = 0;
  int FactoryCalls = 0;
  int CreateDefaultWindowCalls = 0;
  int BaseEndOperationCalls = 0;
  int NextProgressId = 0;
  NotificationSink OnNotification;
  ProgressSink OnProgress;
  ReplayEndSink OnReplayEnd;
};

State& S();

// ZAVUnicodeString::Compare ignores ASCII letter case (ScopedCompareIgnoresCase).
extern bool CompareIgnoresCase;
// ... and the accents of Latin-1 letters (ScopedCompareFoldsAccents).
extern bool CompareFoldsAccents;
// The bytes that Compare counts equal to those 0x20 above them (ScopedCompareFoldsRange); none
// while the first is 0.
extern char CompareFoldsFrom;
extern char CompareFoldsTo;

// The desktop, or a thrown std::logic_error when none is alive.
DesktopState& Desk();

// The node behind a view, and the view of a node.
struct NodeViewAccess {
  static NavNode* Node(NodeView iView) { return iView._Node; }
  static NodeView View(NavNode* iNode) { return NodeView(iNode); }
};

// The root nodes of the window's tree (see TreeRoots).
std::vector<NavNode*> RootNodes(ZAVFrmWindow* iWindow);

// Casts that answer null for objects of other kinds.
NavNode* AsNavNode(ZAVGRNode* iNode);
UniEditor* AsUniEditor(ZAVFrmEditor* iEditor);
NavigWindow* AsNavigWindow(ZAVFrmWindow* iWindow);
// As AsNavNode, but throws std::invalid_argument for anything else.
NavNode* CheckedNode(ZAVGRNode* iNode);

// A new universal editor, kept by the desktop.
UniEditor* NewUniEditor();
// A navigation window on iEditor (null allowed), added to the layout and made current with it.
NavigWindow* OpenNavigWindow(ZAVFrmEditor* iEditor);
// A window without a tree on a new universal editor, added to the layout; iMakeCurrent makes
// both current.
ZAVFrmWindow* NewPlainWindow(bool iMakeCurrent);

// Delivers a completion now: the subtree joins the editor, then EndOperation.
void Deliver(const std::shared_ptr<Completion>& iCompletion);
// Hands a new completion to the mode's way (now, queued, or held).
void Dispatch(std::shared_ptr<Completion> iCompletion);

}  // namespace World
}  // namespace ZAVStandIn

#endif
