// SPDX-License-Identifier: Apache-2.0
// Helpers of the restore tests: the extension's label list filled and read back, and the progress
// display read out and watched.
#ifndef RestoreTestSupport_h
#define RestoreTestSupport_h

#include <string>
#include <utility>
#include <vector>

#include "JORModuleSupport.h"
#include "JORTestSupport.h"
#include "ZAVStandInWorld.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace JORRestoreTest {

// Fills the extension's list from an expansion section; answers ReadExpandedPaths.
inline HRESULT ReadSection(ZAVEUNIDataStructureFromStream& ioRestorer,
                           const JORSupport::Items& iSection) {
  ZAVIBBStreamer_var handle = JORSupport::HandleOf(JORSupport::StreamOf(iSection));
  return ioRestorer.ReadExpandedPaths(handle);
}

inline std::vector<std::string> Labels(const ZAVEUNIDataStructureFromStream& iRestorer) {
  std::vector<std::string> labels;
  const ZAVListValZAVUnicodeString& list = iRestorer.GetExpandedPaths();
  for (int i = 1; i <= list.Size(); ++i) labels.emplace_back(list[i].CastToCharPtr());
  return labels;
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
