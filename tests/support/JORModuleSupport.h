// SPDX-License-Identifier: Apache-2.0
// The module's extensions made as its registered creators make them, and a session shared and
// joined through them. For programs that link the module's objects (JORModuleObjects).
#ifndef JORModuleSupport_h
#define JORModuleSupport_h

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "JORStreamItems.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "ZAVVar.h"
#include "capture/ZAVEUNIDataStructureToStream.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace JORSupport {

// A new extension holding its creation reference; empty when ZAVBaseUnknown::operator new
// answered null.
ZAVVar<ZAVEUNIDataStructureToStream> NewCapturer();
ZAVVar<ZAVEUNIDataStructureFromStream> NewRestorer();

// JOR_COLLAB_EXACT_PATHS set for one scope (iOn: to 1, else unset), then as it was.
class ScopedExactPaths {
 public:
  explicit ScopedExactPaths(bool iOn = true);
  ~ScopedExactPaths();
  ScopedExactPaths(const ScopedExactPaths&) = delete;
  ScopedExactPaths& operator=(const ScopedExactPaths&) = delete;

 private:
  bool _Had = false;
  std::string _Was;
};

// What sharing a scene gives: the answer, the items written and their saved bytes.
struct Shared {
  HRESULT Answer = E_FAIL;  // of StreamDataStructure; E_FAIL too when no extension was made
  Items Written;
  std::vector<uint8_t> Bytes;
  ZAVStandIn::Scene Shown;                 // the shared window's tree
  std::vector<std::string> ExpandedPaths;  // of the shared window
};
// Opens the scene on a desktop of its own and captures it with a new to-stream extension. The
// text form throws std::invalid_argument for a bad scene, as ZAVStandIn::OpenScene does.
Shared ShareScene(const ZAVStandIn::Scene& iScene);
Shared ShareScene(std::string_view iSceneText);

// The outcome of a join, read before its desktop ends.
struct Joined {
  bool Extension = false;      // a from-stream extension could be made
  HRESULT Answer = E_FAIL;     // of UnstreamDataStructure
  bool WindowOpened = false;   // a default window was asked for
  int PendingReplays = 0;      // after the pump
  ZAVStandIn::Scene Restored;  // the current window's tree, when a window was opened
  std::vector<std::string> ExpandedPaths;
  std::vector<ZAVStandIn::UnstreamCall> Unstreams;
  int ProgressStarts = 0;
};
// Restores the streamer on the running desktop as the host does: a new extension,
// UnstreamDataStructure, then the event queue drained. The extension is dropped before the pump,
// so that the last deferred completion destroys it.
Joined JoinOnDesktop(const ZAVStandIn::Streamer_var& iStreamer);

}  // namespace JORSupport

#endif
