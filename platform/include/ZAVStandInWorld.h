// SPDX-License-Identifier: Apache-2.0
// Controls of the stand-in's world for tests and the host program: the desktop (layout,
// windows, editors, scene-query service), the event queue, scoped faults and read-outs.
#ifndef ZAVStandInWorld_h
#define ZAVStandInWorld_h

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZAVBaseUnknown.h"
#include "ZAVStandInScene.h"
#include "ZAVVar.h"

class ZAVFrmEditor;
class ZAVFrmNavigGraphicWindow;
class ZAVFrmWindow;
class ZAVGRNode;
class ZAVUNIEditor;

namespace ZAVStandIn {

// How the scene-query service ends a replay: inside UnstreamLog, or from the event queue.
enum class CompletionMode { Synchronous, Deferred };

// While alive: a current layout, the application window (ZAVFrmLayout::applicationWindow) and a
// scene-query service. Its end releases held completions, pumps the event queue until empty and
// destroys every window, editor and node, so that no host object stays alive. One at a time.
class ExportedByZAVPlatform Desktop {
 public:
  explicit Desktop(CompletionMode iMode = CompletionMode::Synchronous);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
};

// ---- Windows, editors, nodes (all borrowed; they live until the Desktop ends) ----

// Opens the scene in a navigation graphic window on a new universal editor holding the scene's
// roots, and makes window and editor current. The text form throws std::invalid_argument with
// the parser's "line N: message" for a bad scene.
ExportedByZAVPlatform ZAVFrmNavigGraphicWindow* OpenScene(const Scene& iScene);
ExportedByZAVPlatform ZAVFrmNavigGraphicWindow* OpenScene(std::string_view iSceneText);
// Opens a window that shows no navigation tree (its editor is a new universal editor); not made
// current (ScopedCurrentWindow does that).
ExportedByZAVPlatform ZAVFrmWindow* OpenPlainWindow();
// An editor that is not a ZAVUNIEditor; not made current.
ExportedByZAVPlatform ZAVFrmEditor* MakePlainEditor();

// The current window of the current layout, or null.
ExportedByZAVPlatform ZAVFrmWindow* CurrentWindow();
// The window's editor as a universal editor, or null.
ExportedByZAVPlatform ZAVUNIEditor* EditorOf(ZAVFrmWindow* iWindow);

// The window's navigation tree in the scene format (FormatScene of SceneOfWindow), expansion and
// root flags included; "" for a window without one. One line per node, whatever its labels hold.
// Diffable against the scene the window was opened with.
ExportedByZAVPlatform std::string FormatWindow(ZAVFrmWindow* iWindow);
// The same tree as a Scene.
ExportedByZAVPlatform Scene SceneOfWindow(ZAVFrmWindow* iWindow);
// The label path ("R1/A/C", root first) of every expanded node whose ancestors are all expanded,
// in pre-order. ExpandedNodes lists every expanded node, whatever its ancestors.
ExportedByZAVPlatform std::vector<std::string> ExpandedPaths(ZAVFrmWindow* iWindow);
ExportedByZAVPlatform std::vector<std::string> ExpandedNodes(ZAVFrmWindow* iWindow);

// The node at a label path ("R1/A/C"; the first root and first child of each label), or null.
ExportedByZAVPlatform ZAVGRNode* FindNode(ZAVFrmWindow* iWindow, const std::string& iPath);
// The node object of a node (what GetChild(i)->GetNodeObject() and the roots list answer).
ExportedByZAVPlatform ZAVBaseUnknown_var NodeObject(ZAVGRNode* iNode);
// Sets a node's expansion directly; no expansion request is counted.
ExportedByZAVPlatform void SetExpanded(ZAVGRNode* iNode, bool iExpanded);

// An object that offers nothing but the root interface: no ZAVIGraphNode, not a ZAVGRNode.
ExportedByZAVPlatform ZAVBaseUnknown_var MakePlainObject();
// An element that offers ZAVIGraphNode and whose GetImpl(1) answers iImpl (may be null).
ExportedByZAVPlatform ZAVBaseUnknown_var MakeElementWithImpl(ZAVBaseUnknown* iImpl);
// An editor root whose QueryInterface(CLSID_ZAVBaseUnknown) fails.
ExportedByZAVPlatform ZAVBaseUnknown_var MakeRootWithoutInterface();
// The editor's own root objects, in order.
ExportedByZAVPlatform std::vector<ZAVBaseUnknown_var> EditorRoots(ZAVUNIEditor* iEditor);

// ---- Scoped faults: each undoes itself at scope exit ----

class ExportedByZAVPlatform ScopedRestore {
 public:
  ScopedRestore(ScopedRestore&&) noexcept;
  ~ScopedRestore();
  ScopedRestore(const ScopedRestore&) = delete;
  ScopedRestore& operator=(const ScopedRestore&) = delete;
  ScopedRestore& operator=(ScopedRestore&&) = delete;

 protected:
  explicit ScopedRestore(std::function<void()> iUndo);

 private:
  std::function<void()> _Undo;
};

// ZAVFrmLayout::GetCurrentLayout answers null.
class ExportedByZAVPlatform ScopedNoLayout : public ScopedRestore {
 public:
  ScopedNoLayout();
};
// The layout's current window is iWindow (null allowed).
class ExportedByZAVPlatform ScopedCurrentWindow : public ScopedRestore {
 public:
  explicit ScopedCurrentWindow(ZAVFrmWindow* iWindow);
};
// ZAVFrmEditor::GetCurrentEditor answers iEditor (null allowed).
class ExportedByZAVPlatform ScopedCurrentEditor : public ScopedRestore {
 public:
  explicit ScopedCurrentEditor(ZAVFrmEditor* iEditor);
};

enum WindowFault : unsigned {
  kNoNavigBox = 1,     // GetNavigBox answers null
  kNoController = 2,   // the box's GetController answers null
  kNoRootsList = 4,    // the box's GetAllRoots answers null
  kNoWindowEditor = 8  // GetEditor answers null
};
class ExportedByZAVPlatform ScopedWindowFault : public ScopedRestore {
 public:
  ScopedWindowFault(ZAVFrmWindow* iWindow, unsigned iFaults);
};
// The box's GetAllRoots answers a new list of exactly these elements.
class ExportedByZAVPlatform ScopedRootsList : public ScopedRestore {
 public:
  ScopedRootsList(ZAVFrmWindow* iWindow, std::vector<ZAVBaseUnknown_var> iRoots);
};
// The controller's GetAssociatedElements(iElement) answers a new list of iAnswer (matched by
// object identity); other elements still answer null.
class ExportedByZAVPlatform ScopedAssociation : public ScopedRestore {
 public:
  ScopedAssociation(ZAVFrmWindow* iWindow, const ZAVBaseUnknown_var& iElement,
                    std::vector<ZAVBaseUnknown_var> iAnswer);
};

enum NodeFault : unsigned {
  kNoGraphNode = 1,         // GetGraphNode answers null
  kImplNull = 2,            // the node object's GetImpl(1) answers null
  kImplNotGRNode = 4,       // ... answers an object that is not a ZAVGRNode
  kNoIGraphNode = 8,        // the node object offers no ZAVIGraphNode
  kNullChildEntry = 16,     // the parent's GetChild for this node answers null
  kNullNodeObject = 32,     // the child entry's GetNodeObject answers null
  kNoNavigElement = 64,     // the node offers no ZAVINavigElement
  kExpandIgnored = 128,     // its Expand is counted and leaves the node as it was
  kExpandIgnoredOnce = 256  // ... its first Expand only
};
class ExportedByZAVPlatform ScopedNodeFault : public ScopedRestore {
 public:
  ScopedNodeFault(ZAVGRNode* iNode, unsigned iFaults);
};
// The node's graph node gets parents above it: iAncestors[0] is its firstParent, each next
// one the parent of the one before, the last has none. Each entry holds that node's lines.
class ExportedByZAVPlatform ScopedGraphParents : public ScopedRestore {
 public:
  ScopedGraphParents(ZAVGRNode* iNode, std::vector<std::vector<std::string>> iAncestors);
};
// The node's graph node shows these lines (none allowed).
class ExportedByZAVPlatform ScopedLines : public ScopedRestore {
 public:
  ScopedLines(ZAVGRNode* iNode, std::vector<std::string> iLines);
};

// GetRootsByIID of iEditor answers iResult (the list is filled as usual).
class ExportedByZAVPlatform ScopedRootsAnswer : public ScopedRestore {
 public:
  ScopedRootsAnswer(ZAVUNIEditor* iEditor, HRESULT iResult);
};
// GetRootsByIID of iEditor appends exactly these handles (empty ones allowed).
class ExportedByZAVPlatform ScopedEditorRoots : public ScopedRestore {
 public:
  ScopedEditorRoots(ZAVUNIEditor* iEditor, std::vector<ZAVBaseUnknown_var> iRoots);
};

// What StreamLog answers for one root: the result, and a text (or none) with the length given
// along (by default the text's size plus its NUL).
struct ExportedByZAVPlatform StreamLogAnswer {
  HRESULT Result = S_OK;
  bool HasText = false;
  std::string Text;
  bool HasLength = false;
  uint32_t Length = 0;

  static StreamLogAnswer Of(HRESULT iResult);
  static StreamLogAnswer WithText(HRESULT iResult, std::string iText);
  static StreamLogAnswer WithText(HRESULT iResult, std::string iText, uint32_t iLength);
};
// StreamLog answers iAnswer for root iRootIndex (from 1) of iEditor instead of its own log.
class ExportedByZAVPlatform ScopedStreamLogAnswer : public ScopedRestore {
 public:
  ScopedStreamLogAnswer(ZAVUNIEditor* iEditor, int iRootIndex, StreamLogAnswer iAnswer);
};

// JORUniSceneQueryServices::Factory answers null.
class ExportedByZAVPlatform ScopedNoService : public ScopedRestore {
 public:
  ScopedNoService();
};
// UnstreamLog answers iResult. A negative one replays nothing; EndOperation still comes once,
// with iResult. Without the knob: S_OK for a good log, E_FAIL for a bad one, E_INVALIDARG for
// a good one with no universal editor to go to.
class ExportedByZAVPlatform ScopedUnstreamAnswer : public ScopedRestore {
 public:
  explicit ScopedUnstreamAnswer(HRESULT iResult);
};
// UnstreamLog takes the buffer over: sets the caller's pointer to null and frees it itself.
class ExportedByZAVPlatform ScopedBufferTakeover : public ScopedRestore {
 public:
  ScopedBufferTakeover();
};
class ExportedByZAVPlatform ScopedCompletionMode : public ScopedRestore {
 public:
  explicit ScopedCompletionMode(CompletionMode iMode);
};
// Completions are held back, in either mode, until ReleaseNextCompletion; at scope exit the held
// ones go back to the mode's way (run at once when synchronous, queued when deferred).
class ExportedByZAVPlatform ScopedHoldCompletions : public ScopedRestore {
 public:
  ScopedHoldCompletions();
};
// Runs the oldest held completion now (tree growth, then EndOperation); false when none is held.
ExportedByZAVPlatform bool ReleaseNextCompletion();
ExportedByZAVPlatform int HeldCompletions();

// ZAVUnicodeString::Compare counts strings that differ only in ASCII letter case as equal, as a
// host's string class may.
class ExportedByZAVPlatform ScopedCompareIgnoresCase : public ScopedRestore {
 public:
  ScopedCompareIgnoresCase();
};
// ZAVUnicodeString::Compare counts each byte from iFirst to iLast equal to the byte 0x20 above
// it, as a host that folds case by a bit may: 'A' to 'Z' is ASCII letter case, and a range a byte
// wider folds '@' with '`', or '[' with '{', too. Wins over ScopedCompareIgnoresCase.
class ExportedByZAVPlatform ScopedCompareFoldsRange : public ScopedRestore {
 public:
  ScopedCompareFoldsRange(char iFirst, char iLast);
};
// ZAVUnicodeString::Compare counts strings as equal that differ only in ASCII letter case or in
// the accents and case of Latin-1 letters, written in UTF-8 or as Latin-1 bytes of their own: é,
// É, e and E are one letter. Letters without a base letter (æ, ð, þ, ß) fold only their case.
// Wins over the two knobs above.
class ExportedByZAVPlatform ScopedCompareFoldsAccents : public ScopedRestore {
 public:
  ScopedCompareFoldsAccents();
};

// The base ZAVUNIModelQueryCB::EndOperation (three arguments) answers iResult.
class ExportedByZAVPlatform ScopedBaseEndOperationAnswer : public ScopedRestore {
 public:
  explicit ScopedBaseEndOperationAnswer(HRESULT iResult);
};
// The base ZAVUNIModelQueryCB::EndOperation (three arguments) raises the host's error, as
// ThrowErrorNullVar does, instead of answering.
class ExportedByZAVPlatform ScopedBaseEndOperationRaises : public ScopedRestore {
 public:
  ScopedBaseEndOperationRaises();
};

enum class DefaultWindowFault { NullWindow, WindowWithoutEditor };
// ZAVUNICmdServices::CreateDefaultWindow leaves the pointer null, or opens a window whose
// GetEditor answers null.
class ExportedByZAVPlatform ScopedDefaultWindowFault : public ScopedRestore {
 public:
  explicit ScopedDefaultWindowFault(DefaultWindowFault iFault);
};

// Message catalogs are read from iDir.
class ExportedByZAVPlatform ScopedResourceDir : public ScopedRestore {
 public:
  explicit ScopedResourceDir(std::string iDir);
};
// The folder catalogs are read from: the scoped one, else $ZAV_RESOURCE_PATH, else the one
// installed with libZAVPlatform (share/JORUniversalCollaboration/resources/ of its prefix, or the
// build tree's copy), else the source tree's resources/.
ExportedByZAVPlatform std::string ResourceDir();

// ---- Host changes between replay ends ----
// While alive: a collapsed node whose expansion is requested through its expand interface (or
// NodeView::Expand) is expanded at once, but lists no children (GetChildCount 0, GetChild null)
// until iEnds more replay ends have been delivered. A replay end ticks just before its
// EndOperation is called (in both completion modes, released held ones too); iEnds 0 lists them
// at once. At scope exit every held child list shows again. Only the host's interfaces hold them
// back: NodeView and the read-outs (FormatWindow, ExpandedPaths, ...) show every node. A negative
// iEnds throws std::invalid_argument.
class ExportedByZAVPlatform ScopedLazyChildren : public ScopedRestore {
 public:
  explicit ScopedLazyChildren(int iEnds);
};
// One tick by hand, as a replay end gives; answers how many nodes now list their children.
ExportedByZAVPlatform int LazyChildrenTick();
// Nodes whose children are still held back.
ExportedByZAVPlatform int LazyNodesPending();

// The roots of a navigation window's tree, changed as a host may between two replay ends. The
// editor's roots and the box's roots list change together; iIndex counts from 1. Each throws
// std::invalid_argument for a window that shows no universal editor's tree and std::out_of_range
// for an index past its roots. A node that someone still holds outlives its root's removal, with
// its subtree taken apart (no children); knobs set on such nodes undo nothing at scope exit.
ExportedByZAVPlatform void RemoveRoot(ZAVFrmWindow* iWindow, int iIndex);
// Every root at once, as a window closed would let its tree go.
ExportedByZAVPlatform void RemoveAllRoots(ZAVFrmWindow* iWindow);
ExportedByZAVPlatform void MoveRoot(ZAVFrmWindow* iWindow, int iFrom, int iTo);
// Root iIndex replaced by a new copy of its subtree: new nodes, same labels, all collapsed.
ExportedByZAVPlatform void ReplaceRoot(ZAVFrmWindow* iWindow, int iIndex);
// Roots appended from scene text (docs/scene-format.md), all collapsed, as a replay adds them.
// A bad scene throws std::invalid_argument with the parser's "line N: message".
ExportedByZAVPlatform void AppendRoots(ZAVFrmWindow* iWindow, std::string_view iSceneText);

// While alive, the box's GetAllRoots answers new wrapper objects on every call, one per root: each
// offers ZAVIGraphNode with the root's node as GetImpl(1), and the controller knows none of them
// (GetAssociatedElements answers null), so the wrapper itself leads to the node. The root's node
// faults (kNoIGraphNode, kImplNull, kImplNotGRNode) apply to its wrappers too; a ScopedRootsList
// still wins.
class ExportedByZAVPlatform ScopedFreshRootWrappers : public ScopedRestore {
 public:
  explicit ScopedFreshRootWrappers(ZAVFrmWindow* iWindow);
};

// ---- Event queue ----

// Runs queued events (deferred completions, delayed dialog destructions) until none is left,
// events queued meanwhile included. Answers how many ran.
ExportedByZAVPlatform int Pump();
ExportedByZAVPlatform void Post(std::function<void()> iEvent);
ExportedByZAVPlatform int QueuedEvents();
// Replays whose completion has not been delivered yet (queued or held).
ExportedByZAVPlatform int PendingReplays();

// ---- Read-outs and display sinks (records are cleared when a Desktop starts) ----
// Progress events, UnstreamLog calls and replay ends are kept up to kMaxRecords each, the first
// ones of the desktop; what comes later still reaches the sinks, so that a session of millions of
// logs costs the stand-in no memory a log.
constexpr size_t kMaxRecords = size_t(1) << 17;

struct ExportedByZAVPlatform Notification {
  std::string Name;
  uint64_t Style = 0;
  std::string Title;
  std::string Text;
};
ExportedByZAVPlatform const std::vector<Notification>& Notifications();

// A catalog file that ZAVMsgCatalog::BuildMessage could not open, so that its caller got the
// default text. Names that are no plain identifier are refused without a try and not recorded.
struct ExportedByZAVPlatform CatalogFailure {
  std::string Catalog;  // the catalog's name
  std::string Path;     // the file that was tried
  std::string Reason;   // the system's reason
};
ExportedByZAVPlatform const std::vector<CatalogFailure>& CatalogFailures();

struct ExportedByZAVPlatform ProgressEvent {
  enum Kind { Start, Stop } What = Start;
  int Id = 0;     // one per started display; a Stop without a running display has 0
  int Count = 0;  // Start: the operation count set with SetMultipleOperation
};
ExportedByZAVPlatform const std::vector<ProgressEvent>& ProgressEvents();

struct ExportedByZAVPlatform UnstreamCall {
  std::string Text;  // the iLength bytes received (NUL included), cut after 1 MiB
  uint32_t Length = 0;
  bool HadCallback = false;
};
ExportedByZAVPlatform const std::vector<UnstreamCall>& UnstreamCalls();

// Root index (from 1, in its editor) of every StreamLog call, in call order; 0 for an object that
// is no editor root.
ExportedByZAVPlatform const std::vector<int>& StreamLogCalls();
// The texts that StreamLog handed out with a negative answer, read from the service's own
// buffers: the service keeps them, and frees them when the Desktop ends.
ExportedByZAVPlatform std::vector<std::string> LogsKeptByService();

// Expansion requests made through ZAVINavigElement::Expand (or NodeView::Expand), already
// expanded nodes included. The count starts at 0 with each Desktop and at each reset.
ExportedByZAVPlatform long ExpandRequestCount();
ExportedByZAVPlatform void ResetExpandRequestCount();
ExportedByZAVPlatform int FactoryCalls();
ExportedByZAVPlatform int CreateDefaultWindowCalls();
ExportedByZAVPlatform int BaseEndOperationCalls();

// What the host program installs to show notifications and progress; both default to nothing.
using NotificationSink = std::function<void(const Notification&)>;
// The end of a replay as the service delivered it: which UnstreamLog call (from 1), the replay's
// result, and what the callback's EndOperation answered. A replay without a callback has no end.
struct ExportedByZAVPlatform ReplayEnd {
  int Call = 0;
  HRESULT Result = S_OK;
  HRESULT Answer = S_OK;
};
ExportedByZAVPlatform const std::vector<ReplayEnd>& ReplayEnds();

using ProgressSink = std::function<void(const ProgressEvent&)>;
using ReplayEndSink = std::function<void(const ReplayEnd&)>;
ExportedByZAVPlatform void SetNotificationSink(NotificationSink iSink);
ExportedByZAVPlatform void SetProgressSink(ProgressSink iSink);
ExportedByZAVPlatform void SetReplayEndSink(ReplayEndSink iSink);

}  // namespace ZAVStandIn

#endif
