// Tree shapes, module instances and the direct walks of the benchmarks.
#include "BenchSupport.h"

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "ZAVFrmWindow.h"
#include "ZAVStandInWorldInternal.h"

using ZAVStandIn::Scene;
using ZAVStandIn::Streamer;
using ZAVStandIn::Streamer_var;
using ZAVStandIn::World::GraphNode;
using ZAVStandIn::World::NavNode;

namespace JORBench {

long TreeShape::Nodes() const {
  long perRoot = 0;
  long level = 1;
  for (int i = 0; i < Levels; ++i) {
    perRoot += level;
    level *= Branching;
  }
  return perRoot * Roots;
}

const std::vector<TreeShape>& Shapes() {
  // The n series keeps the depth at five levels, so that records keep their length and N alone
  // grows; it is also the fixed-depth series of the expansion exponent.
  static const std::vector<TreeShape> shapes = {
      {"n1e3", 1, 5, 5, 1.0, 1},
      {"n1e4", 1, 10, 5, 1.0, 1},
      {"n1e5", 1, 18, 5, 1.0, 1},
      {"n1e6", 1, 32, 5, 1.0, 1},
      {"wide", 1, 50, 4, 1.0, 1},
      {"deep", 1, 3, 12, 1.0, 1},
      {"roots10", 10, 10, 3, 1.0, 1},
      {"roots100", 100, 10, 2, 1.0, 1},
      {"half", 1, 18, 5, 0.5, 7},
      // Its session is about 100 MiB, for the streamer.
      {"s100m", 1, 10, 7, 1.0, 1},
  };
  return shapes;
}

const TreeShape& Shape(const std::string& iName) {
  for (const TreeShape& shape : Shapes())
    if (shape.Name == iName) return shape;
  throw std::invalid_argument("no tree shape named " + iName);
}

Scene MakeScene(const TreeShape& iShape) {
  Scene scene = ZAVStandIn::GenerateScene(iShape.Roots, iShape.Branching, iShape.Levels - 1, 0);
  std::mt19937_64 random(iShape.Seed);
  // Compared with the generator's raw output, so the draw is the same on every library.
  const double scaled = iShape.Expanded * 18446744073709551616.0;
  const uint64_t threshold = scaled >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(scaled);
  for (ZAVStandIn::SceneNode& node : scene.Nodes) {
    const uint64_t draw = random();
    node.Expanded = node.Depth == 0 || threshold == UINT64_MAX || draw < threshold;
  }
  return scene;
}

const Scene& SceneOf(const TreeShape& iShape) {
  static std::map<std::string, std::unique_ptr<Scene>> scenes;
  std::unique_ptr<Scene>& slot = scenes[iShape.Name];
  if (!slot) slot = std::make_unique<Scene>(MakeScene(iShape));
  return *slot;
}

Scene CollapsedScene(const Scene& iScene) {
  Scene scene = iScene;
  for (ZAVStandIn::SceneNode& node : scene.Nodes) node.Expanded = false;
  return scene;
}

long RecordedNodes(const Scene& iScene) {
  long recorded = 0;
  // Depth of the shallowest collapsed node on the current path; INT_MAX when none.
  int collapsedAt = INT32_MAX;
  for (const ZAVStandIn::SceneNode& node : iScene.Nodes) {
    if (node.Depth <= collapsedAt) collapsedAt = INT32_MAX;
    if (collapsedAt != INT32_MAX) continue;
    if (node.Expanded)
      ++recorded;
    else
      collapsedAt = node.Depth;
  }
  return recorded;
}

ZAVVar<ZAVEUNIDataStructureToStream> NewToStream() {
  return ZAVVar<ZAVEUNIDataStructureToStream>::Adopt(
      static_cast<ZAVEUNIDataStructureToStream*>(ZAVEUNIDataStructureToStream::CreateInstance()));
}

ZAVVar<ZAVEUNIDataStructureFromStream> NewFromStream() {
  return ZAVVar<ZAVEUNIDataStructureFromStream>::Adopt(static_cast<ZAVEUNIDataStructureFromStream*>(
      ZAVEUNIDataStructureFromStream::CreateInstance()));
}

HRESULT CaptureWithModule(ZAVEUNIDataStructureToStream& iToStream, Streamer& iStreamer) {
  ZAVIBBStreamer_var handle(&iStreamer);
  return iToStream.StreamDataStructure(handle);
}

namespace {

ZAVStandIn::World::UniEditor& TreeEditorOf(ZAVFrmWindow* iWindow) {
  ZAVStandIn::World::NavigWindow* window = ZAVStandIn::World::AsNavigWindow(iWindow);
  ZAVStandIn::World::UniEditor* editor = window ? window->TreeEditor() : nullptr;
  if (!editor) throw std::invalid_argument("not a navigation window of a universal editor");
  return *editor;
}

void AppendNumber(std::string& ioOut, size_t iValue) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, iValue);
  ioOut.append(digits, end.ptr);
}

// The scene-query log of one root, as the stand-in's service writes it: the rows in pre-order
// into a scratch buffer, then the header with the row count and the rows behind it.
void AppendLog(const NavNode* iRoot, std::string& ioRows, std::string& ioLog) {
  struct Item {
    const NavNode* Node;
    size_t Depth;
  };
  ioRows.clear();
  size_t count = 0;
  std::vector<Item> stack{{iRoot, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    ++count;
    AppendNumber(ioRows, item.Depth);
    const GraphNode& graph = item.Node->_Graph;
    for (int i = 0; i < graph.nLine(); ++i) {
      ioRows += '\t';
      const ZAVUnicodeString& line = graph.line(i);
      ZAVStandIn::World::AppendLogEscaped(
          ioRows, std::string_view(line.CastToCharPtr(), size_t(line.GetLengthInByte())));
    }
    ioRows += '\n';
    const auto& children = item.Node->_Children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({it->Get(), item.Depth + 1});
  }
  ioLog.reserve(ioLog.size() + ZAVStandIn::World::kLogMagic.size() + 24 + ioRows.size());
  ioLog.append(ZAVStandIn::World::kLogMagic);
  AppendNumber(ioLog, count);
  ioLog += '\n';
  ioLog += ioRows;
}

// Writes a graph node's label; a one-line label goes out without a copy.
void WriteLabel(const ZAVGraphNode& iGraph, std::string& ioScratch, Streamer& iStreamer) {
  if (iGraph.nLine() == 1) {
    iStreamer.WriteString(iGraph.line(0).CastToCharPtr());
    return;
  }
  ioScratch.clear();
  for (int i = 0; i < iGraph.nLine(); ++i) ioScratch += iGraph.line(i).CastToCharPtr();
  iStreamer.WriteString(ioScratch.c_str());
}

void WriteRecords(const NavNode* iNode, std::string& ioScratch, Streamer& iStreamer) {
  if (!iNode->_Expanded) return;
  int count = 0;
  for (const ZAVGraphNode* graph = &iNode->_Graph; graph; graph = graph->firstParent()) ++count;
  iStreamer.WriteInt(count);
  for (const ZAVGraphNode* graph = &iNode->_Graph; graph; graph = graph->firstParent())
    WriteLabel(*graph, ioScratch, iStreamer);
  for (const ZAVVar<NavNode>& child : iNode->_Children)
    WriteRecords(child.Get(), ioScratch, iStreamer);
}

// True when the graph node's lines, joined, are exactly iLabel; no string is built.
bool LabelIs(const GraphNode& iGraph, const std::string& iLabel) {
  size_t at = 0;
  for (int i = 0; i < iGraph.nLine(); ++i) {
    const ZAVUnicodeString& line = iGraph.line(i);
    const size_t length = size_t(line.GetLengthInByte());
    if (iLabel.size() - at < length ||
        std::memcmp(iLabel.data() + at, line.CastToCharPtr(), length))
      return false;
    at += length;
  }
  return at == iLabel.size();
}

bool ExpandAlong(NavNode* iNode, size_t iEntry, const std::vector<std::string>& iLabels) {
  if (!LabelIs(iNode->_Graph, iLabels[iEntry - 1])) return false;
  if (!iNode->_Expanded) {
    iNode->_Expanded = 1;
    ++ZAVStandIn::World::S().ExpandRequests;
  }
  if (iEntry == 1) return true;
  for (const ZAVVar<NavNode>& child : iNode->_Children)
    if (ExpandAlong(child.Get(), iEntry - 1, iLabels)) return true;
  return false;
}

}  // namespace

void CaptureDirect(ZAVFrmWindow* iWindow, Streamer& iStreamer) {
  ZAVStandIn::World::UniEditor& editor = TreeEditorOf(iWindow);
  std::vector<std::string> logs;
  std::string rows;
  for (const ZAVVar<ZAVStandIn::World::Product>& product : editor._Roots) {
    logs.emplace_back();
    AppendLog(product->_Root.Get(), rows, logs.back());
  }
  iStreamer.WriteInt(int32_t(logs.size()));
  for (const std::string& log : logs) iStreamer.WriteString(log.c_str());
  std::string scratch;
  for (const ZAVVar<ZAVStandIn::World::Product>& product : editor._Roots)
    WriteRecords(product->_Root.Get(), scratch, iStreamer);
  iStreamer.WriteInt(-1);
}

const std::vector<uint8_t>& SessionOf(const TreeShape& iShape) {
  static std::map<std::string, std::vector<uint8_t>> sessions;
  auto found = sessions.find(iShape.Name);
  if (found != sessions.end()) return found->second;
  ZAVStandIn::Desktop desktop;
  ZAVStandIn::OpenScene(SceneOf(iShape));
  Streamer_var streamer = Streamer::Create();
  if (CaptureWithModule(*NewToStream(), *streamer) != S_OK)
    throw std::runtime_error("capture of " + iShape.Name + " failed");
  return sessions[iShape.Name] = streamer->Save();
}

std::vector<std::string> ExpansionLabels(const std::vector<uint8_t>& iSession) {
  std::vector<Streamer::Item> items;
  if (FAILED(Streamer::Inspect(iSession.data(), iSession.size(), &items)) || items.empty())
    throw std::invalid_argument("not a session");
  size_t at = 1 + size_t(items[0].Int);
  std::vector<std::string> labels;
  while (at < items.size() && items[at].Int != -1) {
    const size_t count = size_t(items[at].Int);
    for (size_t j = 1; j <= count; ++j) labels.push_back(items[at + j].Text);
    at += 1 + count;
  }
  return labels;
}

void SkipLogSection(Streamer& iStreamer) {
  int32_t count = 0;
  iStreamer.ReadInt(&count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    iStreamer.GetNextStringLength(&length);
    std::unique_ptr<char[]> text(new char[size_t(length)]);
    iStreamer.ReadString(text.get());
  }
}

void RestoreDirect(ZAVFrmWindow* iWindow, const std::vector<std::string>& iLabels) {
  ZAVStandIn::World::UniEditor& editor = TreeEditorOf(iWindow);
  for (size_t i = 1; i <= iLabels.size(); ++i) {
    NavNode* found = nullptr;
    for (const ZAVVar<ZAVStandIn::World::Product>& product : editor._Roots) {
      NavNode* root = product->_Root.Get();
      if (root && LabelIs(root->_Graph, iLabels[i - 1])) {
        found = root;
        break;
      }
    }
    if (found) ExpandAlong(found, i, iLabels);
  }
}

namespace {

template <class Visit>
void ForEachNode(ZAVFrmWindow* iWindow, Visit iVisit) {
  std::vector<NavNode*> stack;
  for (const ZAVVar<ZAVStandIn::World::Product>& product : TreeEditorOf(iWindow)._Roots)
    if (NavNode* root = product->_Root.Get()) stack.push_back(root);
  while (!stack.empty()) {
    NavNode* node = stack.back();
    stack.pop_back();
    iVisit(*node);
    for (const ZAVVar<NavNode>& child : node->_Children) stack.push_back(child.Get());
  }
}

}  // namespace

void CollapseAll(ZAVFrmWindow* iWindow) {
  ForEachNode(iWindow, [](NavNode& iNode) { iNode._Expanded = 0; });
}

long ExpandedCount(ZAVFrmWindow* iWindow) {
  long count = 0;
  ForEachNode(iWindow, [&](NavNode& iNode) { count += iNode._Expanded ? 1 : 0; });
  return count;
}

ZAVFrmWindow* RestoreWindow() {
  return ZAVStandIn::CurrentWindow();
}

Streamer_var LoadedStreamer(const std::vector<uint8_t>& iBytes) {
  Streamer_var streamer = Streamer::Create();
  ZAVStandIn::StreamError error;
  if (FAILED(streamer->Load(iBytes.data(), iBytes.size(), &error)))
    throw std::invalid_argument("session rejected: " + error.Message());
  return streamer;
}

}  // namespace JORBench
