// Helpers of the restore tests: streams laid out item by item, from-stream extensions, scene logs
// and scoped read-outs.
#ifndef RestoreTestSupport_h
#define RestoreTestSupport_h

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "JORStreamItems.h"
#include "ZAVFrmEditor.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "ZAVVar.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace JORRestoreTest {

using JORTest::Concat;
using JORTest::ExampleRecords;
using JORTest::HandleOf;
using JORTest::Int;
using JORTest::Item;
using JORTest::Items;
using JORTest::LogSection;
using JORTest::LogsOf;
using JORTest::Section;
using JORTest::StreamOf;
using JORTest::Text;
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

// kExampleTree once the example records are restored: R1, A and C expanded, nothing else.
constexpr const char* kExampleRestored =
    "+ R1\n"
    "  + A\n"
    "    + C\n"
    "    - D\n"
    "  - B\n"
    "    - E\n"
    "- R2\n";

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
