// Helpers of the restore tests: streams laid out item by item, from-stream extensions, scene logs
// and scoped read-outs.
#ifndef RestoreTestSupport_h
#define RestoreTestSupport_h

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ZAVEUNIDataStructureFromStream.h"
#include "ZAVFrmEditor.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "ZAVVar.h"

namespace JORRestoreTest {

using Item = ZAVStandIn::Streamer::Item;
using Items = std::vector<Item>;
using Faults = std::vector<ZAVStandIn::ScopedRestore>;

// The roots R1{A{C,D},B{E}} and R2, all collapsed.
constexpr const char* kExampleTree =
    "- R1\n"
    "  - A\n"
    "    - C\n"
    "    - D\n"
    "  - B\n"
    "    - E\n"
    "- R2\n";

// The records that a capture of the example tree with R1, A and C expanded writes.
inline std::vector<std::vector<std::string>> ExampleRecords() {
  return {{"R1"}, {"A", "R1"}, {"C", "A", "R1"}};
}

inline Item Int(int32_t iValue) {
  return Item{ZAVStandIn::Streamer::Kind::Int, iValue, std::string()};
}
inline Item Text(std::string iText) {
  return Item{ZAVStandIn::Streamer::Kind::Text, 0, std::move(iText)};
}

// An expansion section: each record as its count and labels, then the end marker.
inline Items Section(const std::vector<std::vector<std::string>>& iRecords) {
  Items items;
  for (const std::vector<std::string>& record : iRecords) {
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

inline ZAVVar<ZAVEUNIDataStructureFromStream> NewRestorer() {
  return ZAVVar<ZAVEUNIDataStructureFromStream>::Adopt(static_cast<ZAVEUNIDataStructureFromStream*>(
      ZAVEUNIDataStructureFromStream::CreateInstance()));
}

// Fills the extension's list from an expansion section; answers ReadExpandedPaths.
inline HRESULT ReadSection(ZAVEUNIDataStructureFromStream& ioRestorer, const Items& iSection) {
  ZAVIBBStreamer_var handle = HandleOf(StreamOf(iSection));
  return ioRestorer.ReadExpandedPaths(handle);
}

inline std::vector<std::string> Labels(const ZAVEUNIDataStructureFromStream& iRestorer) {
  std::vector<std::string> labels;
  const ZAVListValZAVUnicodeString& list = iRestorer.GetExpandedPaths();
  for (int i = 1; i <= list.Size(); ++i) labels.emplace_back(list[i].CastToCharPtr());
  return labels;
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

// A log section: the count, then one text per log.
inline Items LogSection(const std::vector<std::string>& iLogs) {
  Items items{Int(static_cast<int32_t>(iLogs.size()))};
  for (const std::string& log : iLogs) items.push_back(Text(log));
  return items;
}

// The reference count of a live object, left as it was.
inline ULONG RefCount(ZAVBaseUnknown* iObject) {
  iObject->AddRef();
  return iObject->Release();
}

// The progress display as "start#k/N" (the k-th display started, with N operations) and
// "stop#k" (stops the k-th; 0 for a stop without a running display).
inline std::vector<std::string> ProgressLog() {
  std::vector<std::string> log;
  std::vector<int> started;
  for (const ZAVStandIn::ProgressEvent& event : ZAVStandIn::ProgressEvents()) {
    if (event.What == ZAVStandIn::ProgressEvent::Start) {
      started.push_back(event.Id);
      log.push_back("start#" + std::to_string(started.size()) + "/" + std::to_string(event.Count));
      continue;
    }
    size_t which = 0;
    for (size_t i = 0; i < started.size(); ++i)
      if (event.Id != 0 && started[i] == event.Id) which = i + 1;
    log.push_back("stop#" + std::to_string(which));
  }
  return log;
}

// Installs a progress sink for one scope.
class ScopedProgressSink {
 public:
  explicit ScopedProgressSink(ZAVStandIn::ProgressSink iSink) {
    ZAVStandIn::SetProgressSink(std::move(iSink));
  }
  ~ScopedProgressSink() { ZAVStandIn::SetProgressSink(nullptr); }
  ScopedProgressSink(const ScopedProgressSink&) = delete;
  ScopedProgressSink& operator=(const ScopedProgressSink&) = delete;
};

}  // namespace JORRestoreTest

#endif
