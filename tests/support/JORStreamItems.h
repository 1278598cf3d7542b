// Collaboration streams laid out item by item, for the tests of capture, restore and sweeps.
#ifndef JORStreamItems_h
#define JORStreamItems_h

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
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

namespace JORTest {

using Item = ZAVStandIn::Streamer::Item;
using Items = std::vector<Item>;
using Record = std::vector<std::string>;

// The tree R1{A{C,D},B{E}}, R2 with R1, A, C and E expanded.
constexpr const char* kExampleTree =
    "+ R1\n"
    "  + A\n"
    "    + C\n"
    "    - D\n"
    "  - B\n"
    "    + E\n"
    "- R2\n";

// What a capture of kExampleTree records: E's parent B is collapsed, R2 and D are collapsed.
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

// A streamer that holds iItems, rewound to the first.
inline ZAVStandIn::Streamer_var StreamOf(const Items& iItems) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  for (const Item& item : iItems) {
    const HRESULT written = item.ItemKind == ZAVStandIn::Streamer::Kind::Int
                                ? streamer->WriteInt(item.Int)
                                : streamer->WriteString(item.Text.c_str());
    EXPECT_EQ(written, S_OK);
  }
  streamer->Rewind();
  return streamer;
}

// The handle the module's operations take.
inline ZAVIBBStreamer_var HandleOf(const ZAVStandIn::Streamer_var& iStreamer) {
  return ZAVIBBStreamer_var(iStreamer);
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

}  // namespace JORTest

#endif
