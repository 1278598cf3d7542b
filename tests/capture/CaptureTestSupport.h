// Helpers of the capture tests: expected streams item by item, to-stream extensions, and the
// roots and trees the captures run on.
#ifndef CaptureTestSupport_h
#define CaptureTestSupport_h

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ZAVEUNIDataStructureToStream.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "ZAVVar.h"

namespace ZAVStandIn {
// Items print as int(N) and "text" in test failures.
inline void PrintTo(const Streamer::Item& iItem, std::ostream* oOut) {
  if (iItem.ItemKind == Streamer::Kind::Int)
    *oOut << "int(" << iItem.Int << ")";
  else
    *oOut << '"' << iItem.Text << '"';
}
}  // namespace ZAVStandIn

namespace JORCaptureTest {

using Item = ZAVStandIn::Streamer::Item;
using Items = std::vector<Item>;
using Record = std::vector<std::string>;
using Faults = std::vector<ZAVStandIn::ScopedRestore>;

// The tree R1{A{C,D},B{E}}, R2 with R1, A, C and E expanded.
constexpr const char* kExampleTree =
    "+ R1\n"
    "  + A\n"
    "    + C\n"
    "    - D\n"
    "  - B\n"
    "    + E\n"
    "- R2\n";

// What the walk of kExampleTree records: E's parent B is collapsed, R2 and D are collapsed.
inline std::vector<Record> ExampleRecords() {
  return {{"R1"}, {"A", "R1"}, {"C", "A", "R1"}};
}

inline Item Int(int32_t iValue) {
  return Item{ZAVStandIn::Streamer::Kind::Int, iValue, std::string()};
}
inline Item Text(std::string iText) {
  return Item{ZAVStandIn::Streamer::Kind::Text, 0, std::move(iText)};
}

// A log section: L, then one text per log.
inline Items LogSection(const std::vector<std::string>& iLogs) {
  Items items{Int(static_cast<int32_t>(iLogs.size()))};
  for (const std::string& log : iLogs) items.push_back(Text(log));
  return items;
}

// An expansion section: each record as its count and labels, then the end marker.
inline Items Section(const std::vector<Record>& iRecords) {
  Items items;
  for (const Record& record : iRecords) {
    items.push_back(Int(static_cast<int32_t>(record.size())));
    for (const std::string& label : record) items.push_back(Text(label));
  }
  items.push_back(Int(-1));
  return items;
}

inline Items Concat(Items iFirst, const Items& iSecond) {
  iFirst.insert(iFirst.end(), iSecond.begin(), iSecond.end());
  return iFirst;
}

inline Items Prefix(const Items& iItems, size_t iCount) {
  return Items(iItems.begin(), iItems.begin() + static_cast<long>(iCount));
}

// The handle the module's operations take.
inline ZAVIBBStreamer_var HandleOf(const ZAVStandIn::Streamer_var& iStreamer) {
  return ZAVIBBStreamer_var(iStreamer);
}

inline ZAVVar<ZAVEUNIDataStructureToStream> NewCapturer() {
  return ZAVVar<ZAVEUNIDataStructureToStream>::Adopt(
      static_cast<ZAVEUNIDataStructureToStream*>(ZAVEUNIDataStructureToStream::CreateInstance()));
}

// The scene-query log of every root of a scene text, in root order.
inline std::vector<std::string> LogsOf(const char* iSceneText) {
  ZAVStandIn::Scene scene;
  ZAVStandIn::SceneError error;
  EXPECT_TRUE(ZAVStandIn::ParseScene(iSceneText, scene, &error)) << error.ToString();
  std::vector<std::string> logs;
  for (size_t i = 0; i < scene.Nodes.size(); ++i)
    if (scene.Nodes[i].Depth == 0) logs.push_back(ZAVStandIn::FormatSceneLog(scene, i));
  return logs;
}

// The navigation controller of a window that shows a tree; borrowed.
inline ZAVNavigController* ControllerOf(ZAVFrmNavigGraphicWindow* iWindow) {
  return iWindow->GetNavigBox()->GetController();
}

// The graph node of the node at a label path ("R1/A"); borrowed.
inline ZAVGraphNode* GraphNodeAt(ZAVFrmWindow* iWindow, const std::string& iPath) {
  ZAVGRNode* node = ZAVStandIn::FindNode(iWindow, iPath);
  EXPECT_NE(node, nullptr) << iPath;
  return node ? node->GetGraphNode() : nullptr;
}

}  // namespace JORCaptureTest

#endif
