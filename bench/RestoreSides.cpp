// SPDX-License-Identifier: Apache-2.0
// Restore: UnstreamDataStructure of a captured session with deferred completions drained,
// against the replay of the same logs without the module, the host's part of a restore, and the
// floor of any restore; the expansion pass alone against a direct walk, the module's host calls
// and a plain visit; the reading of the expansion section against its host calls; whole joins of
// hostile and of legitimate large sessions.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "BenchSides.h"
#include "JORHostileSessions.h"
#include "JORUniSceneQueryServices.h"
#include "ZAVFrmWindow.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "ZAVStandInNodes.h"
#include "ZAVUNICmdServices.h"
#include "hostaccess/JORByteBuffer.h"
#include "hostaccess/JORLabelHash.h"
#include "hostaccess/JORNavigationTree.h"

namespace JORBench {
namespace {

using ZAVStandIn::CompletionMode;
using ZAVStandIn::Desktop;
using ZAVStandIn::NodeView;
using ZAVStandIn::Streamer;
using ZAVStandIn::Streamer_var;

// What the sides compute and nobody reads: stored here so that the compiler keeps the work.
volatile uint64_t gSink = 0;

// Every node of the shape expanded (labels are unique, so a restore expands exactly the recorded
// nodes; in the n series that is every node).
std::string ExpectExpanded(ZAVFrmWindow* iWindow, long iExpanded, const char* iWhat) {
  return ExpandedCount(iWindow) == iExpanded ? std::string()
                                             : std::string(iWhat) + " left nodes collapsed";
}

// Where the expansion section of a session starts: past the header, the log count and the logs.
size_t SectionOffset(const std::vector<uint8_t>& iSession) {
  size_t at = Streamer::HeaderSize;
  int32_t logs = 0;
  std::memcpy(&logs, iSession.data() + at + 1, 4);
  at += 5;
  for (int32_t i = 0; i < logs; ++i) {
    uint32_t count = 0;
    std::memcpy(&count, iSession.data() + at + 1, 4);
    at += 5 + count;
  }
  return at;
}

// The logs from the streamer through UnstreamLog into a new default window, with no module and
// no callback, then the queue pumped.
void Replay(Streamer& ioStreamer) {
  ZAVFrmWindow* window = nullptr;
  ZAVUNICmdServices::CreateDefaultWindow(window, nullptr);
  ZAVVar<JORUniSceneQueryServices> service =
      ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
  int32_t count = 0;
  ioStreamer.ReadInt(&count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    ioStreamer.GetNextStringLength(&length);
    JORByteBuffer log = JORAllocateBytes(size_t(length));
    ioStreamer.ReadString(log.get());
    // The service may take the buffer over: whatever the pointer holds after is ours.
    char* text = log.get();
    service->UnstreamLog(nullptr, text, uint32_t(length), nullptr, nullptr);
    if (text != log.get()) {
      (void)log.release();
      log.reset(text);
    }
  }
  ZAVStandIn::Pump();
}

// The host calls that any reading of the section makes: a length, a text, an assignment to a
// host string and an append to the list, a label.
void ReadLabelsAsHost(Streamer& ioStreamer, ZAVListValZAVUnicodeString& ioList) {
  std::vector<char> buffer;
  ZAVUnicodeString label;
  int32_t count = 0;
  while (SUCCEEDED(ioStreamer.ReadInt(&count)) && count != -1) {
    for (int32_t j = 0; j < count; ++j) {
      int32_t length = 0;
      ioStreamer.GetNextStringLength(&length);
      if (size_t(length) > buffer.size()) buffer.resize(size_t(length));
      ioStreamer.ReadString(buffer.data());
      label = buffer.data();
      ioList.Append(label);
    }
  }
}

// A label's lines as the module asks them of the host; the bytes are left where they are.
uint64_t AskLabel(ZAVGRNode* iNode) {
  ZAVGraphNode* graph = iNode->GetGraphNode();
  if (!graph) return 0;
  uint64_t seen = 0;
  const int lines = graph->nLine();
  for (int i = 0; i < lines; ++i) {
    const ZAVUnicodeString& line = graph->line(i);
    seen += uint64_t(line.GetLengthInByte()) + uint64_t(uintptr_t(line.CastToCharPtr()) & 1);
  }
  return seen;
}

// The host calls of the module's pass over a collapsed tree whose nodes are all recorded, and no
// more: each root to its node and its label; each node asked whether expanded, asked to expand
// (two interface queries, Expand) and asked again; each node its child count (a leaf too: a
// descent that reaches one looks for the next entry's label among its children), and each child
// to its node and its label.
void HostCallsOfPass() {
  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return;
  std::vector<ZAVGRNode*> stack;
  uint64_t seen = 0;
  // The roots up to the first that leads to no node, as a pass lists them.
  for (int r = 1; r <= tree.Roots->Size(); ++r) {
    ZAVGRNode* root = JORGetGRNode(JORGetGraphNodeHandle(tree.Controller, (*tree.Roots)[r]));
    if (!root) break;
    seen += AskLabel(root);
    stack.push_back(root);
  }
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    ZAVGRNode* const node = stack.back();
    stack.pop_back();
    if (!node->IsExpanded()) {
      ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Query(node);
      ZAVVar<ZAVINavigElement> element = ZAVVar<ZAVINavigElement>::Query(object.Get());
      if (!!element) element->Expand();
      seen += uint64_t(node->IsExpanded());
    }
    const int count = node->GetChildCount();
    const size_t first = stack.size();
    for (int b = 1; b <= count; ++b) {
      ZAVVar<ZAVGRChildEntry> entry = ZAVVar<ZAVGRChildEntry>::Adopt(node->GetChild(b));
      if (!entry) continue;
      ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
      if (!object) continue;
      ZAVGRNode* child = JORGetGRNode(object->GetImpl(1));
      if (!child) continue;
      seen += AskLabel(child);
      stack.push_back(child);
    }
    // Children in order, as the module descends into them.
    std::reverse(stack.begin() + long(first), stack.end());
  }
  gSink = gSink + seen;
}

// One visit of every node through the node views: expanded where it is collapsed.
void VisitAll(ZAVFrmWindow* iWindow) {
  for (NodeView root : ZAVStandIn::TreeRoots(iWindow))
    ZAVStandIn::VisitSubtree(root, [](NodeView iNode, int) {
      if (!iNode.IsExpanded()) iNode.Expand();
      return true;
    });
}

// One scan of the expansion section's bytes, each label hashed as the module hashes labels.
void HashSection(const std::vector<uint8_t>& iSession, size_t iOffset) {
  uint64_t sum = 0;
  const uint8_t* at = iSession.data() + iOffset;
  const uint8_t* const end = iSession.data() + iSession.size();
  const JORLabelHash::Key& key = JORLabelHash::ProcessKey();
  while (at < end) {
    if (*at == Streamer::IntTag) {
      at += 5;
      continue;
    }
    uint32_t count = 0;
    std::memcpy(&count, at + 1, 4);
    sum += JORLabelHash::Hash(
        std::string_view(reinterpret_cast<const char*>(at + 5), count > 0 ? count - 1 : 0), key);
    at += 5 + count;
  }
  gSink = gSink + sum;
}

// ---- Whole restores, each in a desktop of its own ----

class DesktopSide : public Side {
 public:
  explicit DesktopSide(const std::vector<uint8_t>& iSession)
      : _SessionBytes(iSession.size()), _Streamer(LoadedStreamer(iSession)) {}

  void Prepare() override {
    _Desktop.emplace(CompletionMode::Deferred);
    _Streamer->Rewind();
  }
  std::string Finish() override {
    std::string fault = Check();
    _Desktop.reset();
    return fault;
  }
  double Bytes() const override { return double(_SessionBytes); }

 protected:
  virtual std::string Check() { return {}; }

  size_t _SessionBytes;
  Streamer_var _Streamer;
  std::optional<Desktop> _Desktop;
};

// UnstreamDataStructure, then the queue pumped until every replay has ended.
class RestoreModule : public DesktopSide {
 public:
  // iExpanded: the nodes a run must leave expanded, or -1 for any. iMayBeCut: whether the work
  // limit may stop it (a hostile session). iExactPaths: the join must follow the session's
  // exact-paths trailer. iByTrie: every pass of the join must go along the record trie.
  RestoreModule(const std::vector<uint8_t>& iSession, long iExpanded, bool iMayBeCut = false,
                bool iExactPaths = false, bool iByTrie = false)
      : DesktopSide(iSession),
        _Handle(_Streamer.Get()),
        _Expanded(iExpanded),
        _MayBeCut(iMayBeCut),
        _ExactPaths(iExactPaths),
        _ByTrie(iByTrie) {}

  void Prepare() override {
    DesktopSide::Prepare();
    _FromStream = JORSupport::NewRestorer();
  }
  void Run() override {
    _FromStream->UnstreamDataStructure(_Handle);
    ZAVStandIn::Pump();
  }

 protected:
  std::string Check() override {
    std::string fault;
    if (_Expanded >= 0) fault = ExpectExpanded(RestoreWindow(), _Expanded, "the restore");
    if (fault.empty() && !_MayBeCut && _FromStream->GetRestore().CutShort())
      fault = "the restore was cut short";
    if (fault.empty() && _ExactPaths &&
        !_FromStream->GetRestore().ExactInUse(_FromStream->GetExpandedPaths()))
      fault = "the restore did not follow the exact paths";
    const JORExpansionRestore& restore = _FromStream->GetRestore();
    if (fault.empty() && _ByTrie &&
        (restore.TriePasses() == 0 || restore.TrieLeftFor() != JORTrieWalk::Check::None))
      fault = "the restore did not go along the record trie";
    _FromStream = ZAVVar<ZAVEUNIDataStructureFromStream>();
    return fault;
  }

 private:
  ZAVIBBStreamer_var _Handle;
  ZAVVar<ZAVEUNIDataStructureFromStream> _FromStream;
  long _Expanded;
  bool _MayBeCut;
  bool _ExactPaths;
  bool _ByTrie;
};

class ReplaySide : public DesktopSide {
 public:
  using DesktopSide::DesktopSide;
  void Run() override { Replay(*_Streamer); }

 protected:
  std::string Check() override {
    return ExpandedCount(RestoreWindow()) == 0 ? std::string() : "a replayed tree is expanded";
  }
};

// The replay, then the host calls of the module's reading and of its pass. iExpanded: the nodes
// a run must leave expanded, or -1 for every node of the replayed tree.
class HostPartSide : public DesktopSide {
 public:
  HostPartSide(const std::vector<uint8_t>& iSession, long iExpanded)
      : DesktopSide(iSession), _Expanded(iExpanded) {}

  void Prepare() override {
    DesktopSide::Prepare();
    _List = std::make_unique<ZAVListValZAVUnicodeString>();
  }
  void Run() override {
    Replay(*_Streamer);
    ReadLabelsAsHost(*_Streamer, *_List);
    HostCallsOfPass();
  }

 protected:
  std::string Check() override {
    _List.reset();
    if (_Expanded >= 0) return ExpectExpanded(RestoreWindow(), _Expanded, "the host part");
    const long nodes = NodeCount(RestoreWindow());
    if (nodes == 0) return "the host part replayed no node";
    return ExpectExpanded(RestoreWindow(), nodes, "the host part");
  }

 private:
  long _Expanded;
  std::unique_ptr<ZAVListValZAVUnicodeString> _List;
};

// What no restore can go below: the replay, one scan of the section hashing its labels, one
// visit of every node.
class FloorSide : public DesktopSide {
 public:
  FloorSide(const std::vector<uint8_t>& iSession, const TreeShape& iShape)
      : DesktopSide(iSession), _Shape(iShape), _Section(SectionOffset(iSession)) {}

  void Run() override {
    Replay(*_Streamer);
    HashSection(_Streamer->Bytes(), _Section);
    VisitAll(RestoreWindow());
  }

 protected:
  std::string Check() override {
    return ExpectExpanded(RestoreWindow(), _Shape.Nodes(), "the floor");
  }

 private:
  const TreeShape& _Shape;
  size_t _Section;
};

// ---- The expansion pass, on one window that every side collapses first ----

// One desktop, a collapsed window for each shape; a side makes its window and editor current
// before each run.
struct CollapsedWindows {
  struct Shown {
    const TreeShape* Shape;
    ZAVFrmWindow* Window;
    ZAVFrmEditor* Editor;
  };

  explicit CollapsedWindows(const std::vector<const TreeShape*>& iShapes) {
    for (const TreeShape* shape : iShapes) {
      ZAVFrmWindow* window = ZAVStandIn::OpenScene(CollapsedScene(SceneOf(*shape)));
      Windows.push_back({shape, window, ZAVStandIn::EditorOf(window)});
    }
  }

  ZAVStandIn::Desktop Open;
  std::vector<Shown> Windows;
};

class OnWindow : public Side {
 public:
  OnWindow(std::shared_ptr<CollapsedWindows> iFixture, size_t iAt)
      : _Fixture(std::move(iFixture)), _On(&_Fixture->Windows.at(iAt)) {}

  void Prepare() override {
    _Current.emplace(_On->Window);
    _CurrentEditor.emplace(_On->Editor);
    CollapseAll(_On->Window);
  }
  std::string Finish() final {
    std::string fault = Check();
    _CurrentEditor.reset();
    _Current.reset();
    return fault;
  }
  double Bytes() const override { return double(SessionOf(*_On->Shape).size()); }

 protected:
  virtual std::string Check() = 0;

  std::shared_ptr<CollapsedWindows> _Fixture;
  const CollapsedWindows::Shown* _On;
  std::optional<ZAVStandIn::ScopedCurrentWindow> _Current;
  std::optional<ZAVStandIn::ScopedCurrentEditor> _CurrentEditor;
};

// RestoreExpansion of a new extension that has read the section, as a join's first pass.
class ExpansionModule : public OnWindow {
 public:
  ExpansionModule(std::shared_ptr<CollapsedWindows> iFixture, size_t iAt)
      : OnWindow(std::move(iFixture), iAt),
        _Streamer(LoadedStreamer(SessionOf(*_On->Shape))),
        _Handle(_Streamer.Get()) {}

  void Prepare() override {
    OnWindow::Prepare();
    _FromStream = JORSupport::NewRestorer();
    _Streamer->Rewind();
    SkipLogSection(*_Streamer);
    _FromStream->ReadExpandedPaths(_Handle);
  }
  void Run() override { _FromStream->RestoreExpansion(_On->Editor); }

 protected:
  std::string Check() override {
    _FromStream = ZAVVar<ZAVEUNIDataStructureFromStream>();
    return ExpectExpanded(_On->Window, RecordedNodes(SceneOf(*_On->Shape)), "RestoreExpansion");
  }

 private:
  Streamer_var _Streamer;
  ZAVIBBStreamer_var _Handle;
  ZAVVar<ZAVEUNIDataStructureFromStream> _FromStream;
};

// The module's pass written on the stand-in's nodes (BenchSupport's DirectPass).
class ExpansionDirect : public OnWindow {
 public:
  ExpansionDirect(std::shared_ptr<CollapsedWindows> iFixture, size_t iAt)
      : OnWindow(std::move(iFixture), iAt), _Labels(ExpansionLabels(SessionOf(*_On->Shape))) {}

  void Prepare() override {
    OnWindow::Prepare();
    ZAVStandIn::ResetExpandRequestCount();
  }
  void Run() override { RestoreDirect(_On->Window, _Labels); }

 protected:
  std::string Check() override {
    const long recorded = RecordedNodes(SceneOf(*_On->Shape));
    if (ZAVStandIn::ExpandRequestCount() != recorded) return "the direct walk's requests differ";
    return ExpectExpanded(_On->Window, recorded, "the direct walk");
  }

 private:
  std::vector<std::string> _Labels;
};

class ExpansionHost : public OnWindow {
 public:
  using OnWindow::OnWindow;
  void Run() override { HostCallsOfPass(); }

 protected:
  std::string Check() override {
    return ExpectExpanded(_On->Window, _On->Shape->Nodes(), "the host calls");
  }
};

class ExpansionVisit : public OnWindow {
 public:
  using OnWindow::OnWindow;
  void Run() override { VisitAll(_On->Window); }

 protected:
  std::string Check() override {
    return ExpectExpanded(_On->Window, _On->Shape->Nodes(), "the visit");
  }
};

// ---- The reading of the expansion section, the log section skipped first ----

class ReadingModule : public Side {
 public:
  explicit ReadingModule(const std::vector<uint8_t>& iSession)
      : _Labels(ExpansionLabels(iSession).size()),
        _Streamer(LoadedStreamer(iSession)),
        _Handle(_Streamer.Get()) {}

  void Prepare() override {
    _FromStream = JORSupport::NewRestorer();
    _Streamer->Rewind();
    SkipLogSection(*_Streamer);
  }
  void Run() override { _FromStream->ReadExpandedPaths(_Handle); }
  std::string Finish() override {
    const size_t read = size_t(_FromStream->GetExpandedPaths().Size());
    _FromStream = ZAVVar<ZAVEUNIDataStructureFromStream>();
    return read == _Labels ? std::string() : "ReadExpandedPaths did not read every label";
  }

 private:
  size_t _Labels;
  Streamer_var _Streamer;
  ZAVIBBStreamer_var _Handle;
  ZAVVar<ZAVEUNIDataStructureFromStream> _FromStream;
};

class ReadingHost : public Side {
 public:
  explicit ReadingHost(const std::vector<uint8_t>& iSession)
      : _Labels(ExpansionLabels(iSession).size()), _Streamer(LoadedStreamer(iSession)) {}

  void Prepare() override {
    _List = std::make_unique<ZAVListValZAVUnicodeString>();
    _Streamer->Rewind();
    SkipLogSection(*_Streamer);
  }
  void Run() override { ReadLabelsAsHost(*_Streamer, *_List); }
  std::string Finish() override {
    const size_t read = size_t(_List->Size());
    _List.reset();
    return read == _Labels ? std::string() : "the host reading did not read every label";
  }

 private:
  size_t _Labels;
  Streamer_var _Streamer;
  std::unique_ptr<ZAVListValZAVUnicodeString> _List;
};

// ---- Hostile and large sessions ----

constexpr size_t kHostileBytes = size_t{64} << 10;
// The hostile families again at 1 MiB, where a cost that grows faster than the session shows.
constexpr size_t kLargeHostileBytes = size_t{1} << 20;

ZAVStandIn::Scene WideScene() {
  ZAVStandIn::Scene scene;
  scene.Nodes.push_back(ZAVStandIn::SceneNode{0, true, 0, {"Assembly"}});
  for (int c = 1; c <= 8000; ++c)
    scene.Nodes.push_back(ZAVStandIn::SceneNode{1, true, 0, {"Part." + std::to_string(c)}});
  return scene;
}

ZAVStandIn::Scene FlatRootsScene(int iRoots) {
  ZAVStandIn::Scene scene;
  for (int r = 1; r <= iRoots; ++r)
    scene.Nodes.push_back(ZAVStandIn::SceneNode{0, true, 0, {"Product." + std::to_string(r)}});
  return scene;
}

ZAVStandIn::Scene ManyRootsScene() {
  ZAVStandIn::Scene scene;
  for (int r = 1; r <= 2000; ++r) {
    scene.Nodes.push_back(ZAVStandIn::SceneNode{0, true, 0, {"Product." + std::to_string(r)}});
    scene.Nodes.push_back(ZAVStandIn::SceneNode{1, true, 0, {"Part." + std::to_string(r)}});
  }
  return scene;
}

struct OwnedSession {
  std::string Name;
  std::vector<uint8_t> Bytes;
};

const std::vector<NamedSession>& Named(const std::vector<OwnedSession>& iOwned) {
  static std::map<const void*, std::vector<NamedSession>> named;
  std::vector<NamedSession>& slot = named[&iOwned];
  if (slot.empty())
    for (const OwnedSession& session : iOwned) slot.push_back({session.Name, &session.Bytes});
  return slot;
}

}  // namespace

const std::vector<int>& FlatRoots() {
  static const std::vector<int> roots = {100, 300, 1000, 3000, 10000};
  return roots;
}

const std::vector<NamedSession>& HostileSessions() {
  static const std::vector<OwnedSession> sessions = [] {
    std::vector<OwnedSession> made{{"wellformed", WellFormedSession(kHostileBytes)},
                                   {"wellformed_1m", WellFormedSession(kLargeHostileBytes)}};
    for (const JORSupport::Hostile& family : JORSupport::HostileFamilies()) {
      made.push_back(
          {family.Name, BytesOf(JORSupport::HostileSession(family.Kind, kHostileBytes))});
      made.push_back({std::string(family.Name) + "_1m",
                      BytesOf(JORSupport::HostileSession(family.Kind, kLargeHostileBytes))});
    }
    return made;
  }();
  return Named(sessions);
}

const std::vector<NamedSession>& LargeSessions() {
  static const std::vector<OwnedSession> sessions = [] {
    std::vector<OwnedSession> made;
    std::vector<std::pair<std::string, ZAVStandIn::Scene>> scenes = {
        {"children8000", WideScene()}, {"roots2000", ManyRootsScene()}};
    // One-node roots, each with a log: the roots lists that every pass takes grow as R^2.
    for (int roots : FlatRoots())
      scenes.emplace_back("flat" + std::to_string(roots), FlatRootsScene(roots));
    for (const auto& [name, scene] : scenes) {
      std::vector<uint8_t> session = CapturedSession(scene);
      std::vector<uint8_t> wellFormed = WellFormedSession(session.size());
      made.push_back({name, std::move(session)});
      made.push_back({"wellformed_" + name, std::move(wellFormed)});
    }
    return made;
  }();
  return Named(sessions);
}

SideSet RestoreSides(const TreeShape& iShape) {
  const std::vector<uint8_t>& session = SessionOf(iShape);
  SideSet sides;
  sides.push_back({BenchName("restore", "module", iShape.Name),
                   std::make_unique<RestoreModule>(session, RecordedNodes(SceneOf(iShape)), false,
                                                   false, true)});
  sides.push_back(
      {BenchName("restore", "replay", iShape.Name), std::make_unique<ReplaySide>(session)});
  sides.push_back({BenchName("restore", "host_part", iShape.Name),
                   std::make_unique<HostPartSide>(session, iShape.Nodes())});
  sides.push_back(
      {BenchName("restore", "floor", iShape.Name), std::make_unique<FloorSide>(session, iShape)});
  return sides;
}

std::unique_ptr<Side> HostPartSideOf(const std::vector<uint8_t>& iSession,
                                     const TreeShape& iShape) {
  return std::make_unique<HostPartSide>(iSession, iShape.Nodes());
}

std::unique_ptr<Side> HostPartSideOf(const std::vector<uint8_t>& iSession) {
  return std::make_unique<HostPartSide>(iSession, -1);
}

std::unique_ptr<Side> JoinSideOf(const std::vector<uint8_t>& iSession, long iExpanded,
                                 bool iExactPaths) {
  return std::make_unique<RestoreModule>(iSession, iExpanded, false, iExactPaths);
}

SideSet ExpansionSides(const TreeShape& iShape) {
  SessionOf(iShape);  // captured before this desktop opens
  auto windows = std::make_shared<CollapsedWindows>(std::vector<const TreeShape*>{&iShape});
  SideSet sides;
  sides.push_back({BenchName("expansion", "module", iShape.Name),
                   std::make_unique<ExpansionModule>(windows, 0)});
  sides.push_back({BenchName("expansion", "direct", iShape.Name),
                   std::make_unique<ExpansionDirect>(windows, 0)});
  sides.push_back(
      {BenchName("expansion", "host", iShape.Name), std::make_unique<ExpansionHost>(windows, 0)});
  sides.push_back(
      {BenchName("expansion", "visit", iShape.Name), std::make_unique<ExpansionVisit>(windows, 0)});
  return sides;
}

SideSet ExpansionSizes(const std::vector<std::string>& iShapes) {
  std::vector<const TreeShape*> shapes;
  for (const std::string& name : iShapes) {
    shapes.push_back(&Shape(name));
    SessionOf(Shape(name));
  }
  auto windows = std::make_shared<CollapsedWindows>(shapes);
  SideSet sides;
  for (size_t at = 0; at < shapes.size(); ++at)
    sides.push_back({BenchName("expansion", "module", shapes[at]->Name),
                     std::make_unique<ExpansionModule>(windows, at)});
  return sides;
}

SideSet RestoreSizes(const std::vector<std::string>& iShapes) {
  SideSet sides;
  for (const std::string& name : iShapes) {
    const TreeShape& shape = Shape(name);
    sides.push_back(
        {BenchName("restore", "module", name),
         std::make_unique<RestoreModule>(SessionOf(shape), RecordedNodes(SceneOf(shape)))});
  }
  return sides;
}

SideSet ReadingSides(const TreeShape& iShape) {
  const std::vector<uint8_t>& session = SessionOf(iShape);
  SideSet sides;
  sides.push_back(
      {BenchName("reading", "module", iShape.Name), std::make_unique<ReadingModule>(session)});
  sides.push_back(
      {BenchName("reading", "host", iShape.Name), std::make_unique<ReadingHost>(session)});
  return sides;
}

SideSet JoinSides(const std::string& iGroup, const std::vector<NamedSession>& iSessions) {
  SideSet sides;
  for (const NamedSession& session : iSessions) {
    // A hostile session may be cut short; a captured one never.
    const bool captured = iGroup == "large" || session.Name.rfind("wellformed", 0) == 0;
    sides.push_back({BenchName(iGroup, "restore", session.Name),
                     std::make_unique<RestoreModule>(*session.Session, -1, !captured)});
  }
  return sides;
}

SideSet HostPartSides(const std::string& iGroup, const std::vector<NamedSession>& iSessions) {
  SideSet sides;
  for (const NamedSession& session : iSessions)
    sides.push_back(
        {BenchName(iGroup, "host_part", session.Name), HostPartSideOf(*session.Session)});
  return sides;
}

}  // namespace JORBench
