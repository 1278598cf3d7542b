// SPDX-License-Identifier: Apache-2.0
#include "JORModuleSupport.h"

#include <cstdlib>

#include "ZAVFrmWindow.h"

namespace JORSupport {

ZAVVar<ZAVEUNIDataStructureToStream> NewCapturer() {
  return ZAVVar<ZAVEUNIDataStructureToStream>::Adopt(
      static_cast<ZAVEUNIDataStructureToStream*>(ZAVEUNIDataStructureToStream::CreateInstance()));
}

ZAVVar<ZAVEUNIDataStructureFromStream> NewRestorer() {
  return ZAVVar<ZAVEUNIDataStructureFromStream>::Adopt(static_cast<ZAVEUNIDataStructureFromStream*>(
      ZAVEUNIDataStructureFromStream::CreateInstance()));
}

namespace {

const char kExactPaths[] = "JOR_COLLAB_EXACT_PATHS";

}  // namespace

// The old value is copied before the change because setenv may invalidate the pointer getenv gave.
// _Had keeps a variable that was set to an empty text apart from one that was not set.
ScopedExactPaths::ScopedExactPaths(bool iOn) {
  if (const char* was = std::getenv(kExactPaths)) {
    _Had = true;
    _Was = was;
  }
  if (iOn)
    ::setenv(kExactPaths, "1", 1);
  else
    ::unsetenv(kExactPaths);
}

ScopedExactPaths::~ScopedExactPaths() {
  if (_Had)
    ::setenv(kExactPaths, _Was.c_str(), 1);
  else
    ::unsetenv(kExactPaths);
}

namespace {

Shared CaptureWindow(ZAVFrmWindow* iWindow) {
  Shared shared;
  ZAVVar<ZAVEUNIDataStructureToStream> capturer = NewCapturer();
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle = HandleOf(streamer);
  if (!!capturer) shared.Answer = capturer->StreamDataStructure(handle);
  shared.Written = streamer->Items();
  shared.Bytes = streamer->Save();
  shared.Shown = ZAVStandIn::SceneOfWindow(iWindow);
  shared.ExpandedPaths = ZAVStandIn::ExpandedPaths(iWindow);
  return shared;
}

}  // namespace

// The desktop is a local here so that it outlives the capture.
Shared ShareScene(const ZAVStandIn::Scene& iScene) {
  ZAVStandIn::Desktop desktop;
  return CaptureWindow(ZAVStandIn::OpenScene(iScene));
}

Shared ShareScene(std::string_view iSceneText) {
  ZAVStandIn::Desktop desktop;
  return CaptureWindow(ZAVStandIn::OpenScene(iSceneText));
}

Joined JoinOnDesktop(const ZAVStandIn::Streamer_var& iStreamer) {
  Joined joined;
  // Only the difference matters, so windows opened earlier on this desktop do not count as opened
  // by the join.
  const int windowsBefore = ZAVStandIn::CreateDefaultWindowCalls();
  ZAVVar<ZAVEUNIDataStructureFromStream> restorer = NewRestorer();
  joined.Extension = !!restorer;
  ZAVIBBStreamer_var handle = HandleOf(iStreamer);
  if (joined.Extension) joined.Answer = restorer->UnstreamDataStructure(handle);
  restorer = ZAVVar<ZAVEUNIDataStructureFromStream>();
  ZAVStandIn::Pump();
  joined.PendingReplays = ZAVStandIn::PendingReplays();
  joined.WindowOpened = ZAVStandIn::CreateDefaultWindowCalls() > windowsBefore;
  if (joined.WindowOpened) {
    joined.Restored = ZAVStandIn::SceneOfWindow(ZAVStandIn::CurrentWindow());
    joined.ExpandedPaths = ZAVStandIn::ExpandedPaths(ZAVStandIn::CurrentWindow());
  }
  joined.Unstreams = ZAVStandIn::UnstreamCalls();
  for (const ZAVStandIn::ProgressEvent& event : ZAVStandIn::ProgressEvents())
    joined.ProgressStarts += event.What == ZAVStandIn::ProgressEvent::Start;
  return joined;
}

}  // namespace JORSupport
