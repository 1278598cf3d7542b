// Restore: UnstreamDataStructure of a captured session with deferred completions drained,
// against the replay of the same logs without the module; the expansion walk alone, against a
// direct walk of the stand-in's nodes; the reading of the expansion section and the expansion,
// each beside the host calls alone; hostile counts, and legitimate large trees, against
// well-formed streams.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "BenchSuite.h"
#include "BenchSupport.h"
#include "JORHostileSessions.h"
#include "JORUniSceneQueryServices.h"
#include "ZAVFrmWindow.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "ZAVUNICmdServices.h"
#include "hostaccess/JORNavigationTree.h"

namespace JORBench {
namespace {

using ZAVStandIn::CompletionMode;
using ZAVStandIn::Desktop;
using ZAVStandIn::Streamer;
using ZAVStandIn::Streamer_var;

const char* const kShapes[] = {"n1e3", "n1e4",    "n1e5",     "n1e6", "wide",
                               "deep", "roots10", "roots100", "half"};

void Report(benchmark::State& ioState, const TreeShape& iShape) {
  const std::vector<uint8_t>& session = SessionOf(iShape);
  ioState.counters["nodes"] = double(iShape.Nodes());
  ioState.counters["recorded"] = double(RecordedNodes(SceneOf(iShape)));
  ioState.counters["labels"] = double(ExpansionLabels(session).size());
  ioState.counters["stream_bytes"] = double(session.size());
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(session.size()));
}

// A restore is complete when as many nodes are expanded as the capture recorded (labels are
// unique, so no other node can match).
bool RestoredAll(const TreeShape& iShape, ZAVFrmWindow* iWindow) {
  return ExpandedCount(iWindow) == RecordedNodes(SceneOf(iShape));
}

void RestoreModule(benchmark::State& ioState, const TreeShape* iShape) {
  Streamer_var streamer = LoadedStreamer(SessionOf(*iShape));
  ZAVIBBStreamer_var handle(streamer.Get());
  std::optional<Desktop> desktop;
  ZAVVar<ZAVEUNIDataStructureFromStream> fromStream;
  double workPerByte = 0;
  for (auto _ : ioState) {
    // Every restore opens its own window: each one gets a desktop of its own.
    ioState.PauseTiming();
    fromStream = ZAVVar<ZAVEUNIDataStructureFromStream>();
    desktop.reset();
    desktop.emplace(CompletionMode::Deferred);
    streamer->Rewind();
    fromStream = JORSupport::NewRestorer();
    ioState.ResumeTiming();
    fromStream->UnstreamDataStructure(handle);
    ZAVStandIn::Pump();
    workPerByte = double(fromStream->GetRestore().Work()) /
                  double(std::max<uint64_t>(1, fromStream->GetRestore().SessionBytes()));
  }
  ioState.counters["work_per_byte"] = workPerByte;
  if (!RestoredAll(*iShape, RestoreWindow()))
    ioState.SkipWithError("the restored tree does not show the recorded expansion");
  fromStream = ZAVVar<ZAVEUNIDataStructureFromStream>();
  desktop.reset();
  Report(ioState, *iShape);
}

// The logs of the session through UnstreamLog into a new default window, with no module: the
// same reads of the log section, no callback, no expansion.
void ReplayOnly(benchmark::State& ioState, const TreeShape* iShape) {
  Streamer_var streamer = LoadedStreamer(SessionOf(*iShape));
  std::optional<Desktop> desktop;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    desktop.reset();
    desktop.emplace(CompletionMode::Deferred);
    streamer->Rewind();
    ioState.ResumeTiming();
    ZAVFrmWindow* window = nullptr;
    ZAVUNICmdServices::CreateDefaultWindow(window, nullptr);
    ZAVVar<JORUniSceneQueryServices> service =
        ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
    int32_t count = 0;
    streamer->ReadInt(&count);
    for (int32_t i = 0; i < count; ++i) {
      int32_t length = 0;
      streamer->GetNextStringLength(&length);
      char* text = static_cast<char*>(::operator new(size_t(length)));
      streamer->ReadString(text);
      service->UnstreamLog(nullptr, text, uint32_t(length), nullptr, nullptr);
      ::operator delete(text);
    }
    ZAVStandIn::Pump();
  }
  if (ExpandedCount(RestoreWindow()) != 0) ioState.SkipWithError("a replayed tree is expanded");
  desktop.reset();
  Report(ioState, *iShape);
}

void ExpansionModule(benchmark::State& ioState, const TreeShape* iShape) {
  const std::vector<uint8_t>& session = SessionOf(*iShape);
  Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(CollapsedScene(SceneOf(*iShape)));
  ZAVFrmEditor* editor = ZAVStandIn::EditorOf(window);
  Streamer_var streamer = LoadedStreamer(session);
  ZAVIBBStreamer_var handle(streamer.Get());
  for (auto _ : ioState) {
    // A join's first pass: a new extension that has read the section, over a collapsed tree.
    ioState.PauseTiming();
    CollapseAll(window);
    ZAVVar<ZAVEUNIDataStructureFromStream> fromStream = JORSupport::NewRestorer();
    streamer->Rewind();
    SkipLogSection(*streamer);
    fromStream->ReadExpandedPaths(handle);
    ioState.ResumeTiming();
    fromStream->RestoreExpansion(editor);
    ioState.PauseTiming();
    fromStream = ZAVVar<ZAVEUNIDataStructureFromStream>();
    ioState.ResumeTiming();
  }
  if (!RestoredAll(*iShape, window))
    ioState.SkipWithError("RestoreExpansion did not expand the recorded nodes");
  Report(ioState, *iShape);
}

// The expansion section alone: ReadExpandedPaths on a new extension, the log section skipped.
void ReadingModule(benchmark::State& ioState, const TreeShape* iShape) {
  Streamer_var streamer = LoadedStreamer(SessionOf(*iShape));
  ZAVIBBStreamer_var handle(streamer.Get());
  size_t labels = 0;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    ZAVVar<ZAVEUNIDataStructureFromStream> fromStream = JORSupport::NewRestorer();
    streamer->Rewind();
    SkipLogSection(*streamer);
    ioState.ResumeTiming();
    fromStream->ReadExpandedPaths(handle);
    ioState.PauseTiming();
    labels = size_t(fromStream->GetExpandedPaths().Size());
    fromStream = ZAVVar<ZAVEUNIDataStructureFromStream>();
    ioState.ResumeTiming();
  }
  if (labels != ExpansionLabels(SessionOf(*iShape)).size())
    ioState.SkipWithError("ReadExpandedPaths did not read every label");
  Report(ioState, *iShape);
}

// The host's part of a restore, with no module: the calls that any reading of the section makes
// (a length, a text, an assignment and an append a label), and one visit of every node that any
// expansion makes (asked whether expanded, expanded, its children listed and labelled). Beside the
// replay, what is left of a restore's time for the module's own work.
void ReadingHost(benchmark::State& ioState, const TreeShape* iShape) {
  Streamer_var streamer = LoadedStreamer(SessionOf(*iShape));
  size_t labels = 0;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    auto list = std::make_unique<ZAVListValZAVUnicodeString>();
    streamer->Rewind();
    SkipLogSection(*streamer);
    ioState.ResumeTiming();
    std::vector<char> buffer;
    ZAVUnicodeString label;
    int32_t count = 0;
    while (SUCCEEDED(streamer->ReadInt(&count)) && count != -1) {
      for (int32_t j = 0; j < count; ++j) {
        int32_t length = 0;
        streamer->GetNextStringLength(&length);
        if (size_t(length) > buffer.size()) buffer.resize(size_t(length));
        streamer->ReadString(buffer.data());
        label = buffer.data();
        list->Append(label);
      }
    }
    ioState.PauseTiming();
    labels = size_t(list->Size());
    list.reset();
    ioState.ResumeTiming();
  }
  if (labels != ExpansionLabels(SessionOf(*iShape)).size())
    ioState.SkipWithError("the host reading did not read every label");
  Report(ioState, *iShape);
}

void ExpansionHost(benchmark::State& ioState, const TreeShape* iShape) {
  SessionOf(*iShape);  // captured before this desktop opens
  Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(CollapsedScene(SceneOf(*iShape)));
  for (auto _ : ioState) {
    ioState.PauseTiming();
    CollapseAll(window);
    ioState.ResumeTiming();
    JORNavigationTree tree;
    JORFindCurrentNavigationTree(tree);
    std::vector<ZAVIGraphNode_var> roots;
    std::vector<ZAVGRNode*> stack;
    for (int r = 1; r <= tree.Roots->Size(); ++r) {
      roots.push_back(JORGetGraphNodeHandle(tree.Controller, (*tree.Roots)[r]));
      stack.push_back(JORGetGRNode(roots.back()));
    }
    ZAVUnicodeString label;
    while (!stack.empty()) {
      ZAVGRNode* node = stack.back();
      stack.pop_back();
      if (!node->IsExpanded()) {
        ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Query(node);
        ZAVVar<ZAVINavigElement> element = ZAVVar<ZAVINavigElement>::Query(object.Get());
        if (!!element) element->Expand();
      }
      const int count = node->GetChildCount();
      for (int b = 1; b <= count; ++b) {
        ZAVVar<ZAVGRChildEntry> entry = ZAVVar<ZAVGRChildEntry>::Adopt(node->GetChild(b));
        ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
        ZAVGRNode* child = JORGetGRNode(object->GetImpl(1));
        label = "";
        JORGetNodeLabel(child->GetGraphNode(), label);
        benchmark::DoNotOptimize(label.CastToCharPtr());
        stack.push_back(child);
      }
    }
  }
  if (!RestoredAll(*iShape, window)) ioState.SkipWithError("the host walk left nodes collapsed");
  Report(ioState, *iShape);
}

void ExpansionDirect(benchmark::State& ioState, const TreeShape* iShape) {
  const std::vector<std::string> labels = ExpansionLabels(SessionOf(*iShape));
  Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(CollapsedScene(SceneOf(*iShape)));
  long requests = 0;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    CollapseAll(window);
    ZAVStandIn::ResetExpandRequestCount();
    ioState.ResumeTiming();
    RestoreDirect(window, labels);
    requests = ZAVStandIn::ExpandRequestCount();
  }
  if (!RestoredAll(*iShape, window) || requests != RecordedNodes(SceneOf(*iShape)))
    ioState.SkipWithError("the direct walk did not expand the recorded nodes");
  Report(ioState, *iShape);
}

// ---- Hostile sessions ----

constexpr size_t kHostileBytes = size_t{64} << 10;
// The hostile families again at 1 MiB, where a cost that grows faster than the session shows.
constexpr size_t kLargeHostileBytes = size_t{1} << 20;

// Legitimate large sessions: one root with 8,000 expanded children, and 2,000 expanded roots
// with an expanded child each (a log each).
ZAVStandIn::Scene WideScene() {
  ZAVStandIn::Scene scene;
  scene.Nodes.push_back(ZAVStandIn::SceneNode{0, true, 0, {"Assembly"}});
  for (int c = 1; c <= 8000; ++c)
    scene.Nodes.push_back(ZAVStandIn::SceneNode{1, true, 0, {"Part." + std::to_string(c)}});
  return scene;
}

// The sizes of the flat-roots series, and its scenes.
constexpr int kFlatRoots[] = {100, 300, 1000, 3000, 10000};
ZAVStandIn::Scene FlatRoots(int iRoots) {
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

struct HostileCase {
  std::string Name;
  std::vector<uint8_t> Session;
};

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = [] {
    std::vector<HostileCase> made{{"wellformed", WellFormedSession(kHostileBytes)},
                                  {"wellformed_1m", WellFormedSession(kLargeHostileBytes)}};
    for (const JORSupport::Hostile& family : JORSupport::HostileFamilies()) {
      made.push_back(
          {family.Name, BytesOf(JORSupport::HostileSession(family.Kind, kHostileBytes))});
      made.push_back({std::string(family.Name) + "_1m",
                      BytesOf(JORSupport::HostileSession(family.Kind, kLargeHostileBytes))});
    }
    return made;
  }();
  return cases;
}

// Each large session, and a well-formed one of at least its size.
const std::vector<HostileCase>& LargeCases() {
  static const std::vector<HostileCase> cases = [] {
    std::vector<HostileCase> made;
    std::vector<std::pair<std::string, ZAVStandIn::Scene>> scenes = {
        {"children8000", WideScene()}, {"roots2000", ManyRootsScene()}};
    // One-node roots, each with a log: the roots lists that every pass takes grow as R^2.
    for (int roots : kFlatRoots)
      scenes.emplace_back("flat" + std::to_string(roots), FlatRoots(roots));
    for (const auto& [name, scene] : scenes) {
      std::vector<uint8_t> session = CapturedSession(scene);
      std::vector<uint8_t> wellFormed = WellFormedSession(session.size());
      made.push_back({name, std::move(session)});
      made.push_back({std::string("wellformed_") + name, std::move(wellFormed)});
    }
    return made;
  }();
  return cases;
}

// A whole join, deferred completions drained; whether the restore was cut short is reported.
void RestoreBytes(benchmark::State& ioState, const HostileCase* iCase) {
  Streamer_var streamer = LoadedStreamer(iCase->Session);
  ZAVIBBStreamer_var handle(streamer.Get());
  std::optional<Desktop> desktop;
  bool cut = false;
  double work = 0;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    desktop.reset();
    desktop.emplace(CompletionMode::Deferred);
    streamer->Rewind();
    ZAVVar<ZAVEUNIDataStructureFromStream> fromStream = JORSupport::NewRestorer();
    ioState.ResumeTiming();
    fromStream->UnstreamDataStructure(handle);
    ZAVStandIn::Pump();
    cut = fromStream->GetRestore().CutShort();
    work = double(fromStream->GetRestore().Work());
  }
  desktop.reset();
  ioState.counters["stream_bytes"] = double(iCase->Session.size());
  ioState.counters["cut_short"] = cut ? 1 : 0;
  ioState.counters["work"] = work;
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(iCase->Session.size()));
}

}  // namespace

void RegisterRestoreBenchmarks() {
  for (const char* name : kShapes) {
    RegisterTimed(BenchName("restore", "module", name), RestoreModule, &Shape(name));
    RegisterTimed(BenchName("restore", "replay", name), ReplayOnly, &Shape(name));
  }
  for (const char* name : kShapes) {
    RegisterTimed(BenchName("expansion", "module", name), ExpansionModule, &Shape(name));
    RegisterTimed(BenchName("expansion", "direct", name), ExpansionDirect, &Shape(name));
  }
  for (const char* name : {"n1e5", "n1e6"}) {
    RegisterTimed(BenchName("reading", "module", name), ReadingModule, &Shape(name));
    RegisterTimed(BenchName("reading", "host", name), ReadingHost, &Shape(name));
    RegisterTimed(BenchName("expansion", "host", name), ExpansionHost, &Shape(name));
  }
  for (const HostileCase& session : HostileCases())
    RegisterTimed(BenchName("hostile", "restore", session.Name), RestoreBytes, &session);
  for (const HostileCase& session : LargeCases())
    RegisterTimed(BenchName("large", "restore", session.Name), RestoreBytes, &session);
}

}  // namespace JORBench
