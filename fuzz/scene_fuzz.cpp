// Fuzz target: the scene parser, then a share and join of every scene it accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "capture/ZAVEUNIDataStructureToStream.h"

namespace {

// Siblings (roots included) with one label make the restore expand either of them, so exact
// expansion is only checked without them.
bool SiblingLabelsUnique(const ZAVStandIn::Scene& iScene) {
  std::vector<std::set<std::string>> open;  // labels seen at each depth under the current parent
  for (const ZAVStandIn::SceneNode& node : iScene.Nodes) {
    open.resize(node.Depth + 1);
    if (!open[node.Depth].insert(node.Label()).second) return false;
  }
  return true;
}

ZAVStandIn::Scene Collapsed(ZAVStandIn::Scene iScene) {
  for (ZAVStandIn::SceneNode& node : iScene.Nodes) {
    node.Expanded = false;
    node.Flags = 0;
  }
  return iScene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
  const std::string_view text(reinterpret_cast<const char*>(iData), iSize);
  ZAVStandIn::Scene scene;
  ZAVStandIn::SceneError error;
  if (!ZAVStandIn::ParseScene(text, scene, &error)) {
    JORFuzz::Check(error.Line >= 0, "a rejection without a line", error.Line);
    return 0;
  }
  const std::string formatted = ZAVStandIn::FormatScene(scene);
  ZAVStandIn::Scene reparsed;
  JORFuzz::Check(ZAVStandIn::ParseScene(formatted, reparsed, nullptr),
                 "a formatted scene does not parse");
  JORFuzz::Check(reparsed == scene, "a formatted scene parses to another scene");

  bool plain = true;  // no root flag, so every root gives a log
  for (const ZAVStandIn::SceneNode& node : scene.Nodes) plain = plain && node.Flags == 0;
  {
    ZAVStandIn::Desktop desktop;
    ZAVFrmWindow* shared = ZAVStandIn::OpenScene(scene);
    JORFuzz::Check(ZAVStandIn::SceneOfWindow(shared) == scene,
                   "the window does not show the scene it was opened with");
    ZAVVar<ZAVEUNIDataStructureToStream> capture = ZAVVar<ZAVEUNIDataStructureToStream>::Adopt(
        static_cast<ZAVEUNIDataStructureToStream*>(ZAVEUNIDataStructureToStream::CreateInstance()));
    JORFuzz::Check(!!capture, "no to-stream extension");
    ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
    ZAVIBBStreamer_var handle(streamer);
    const HRESULT answer = capture->StreamDataStructure(handle);
    if (plain) JORFuzz::Check(answer == S_OK, "a plain scene was not captured", answer);
    if (answer == S_OK) {
      // What travels is the saved byte form.
      ZAVStandIn::Streamer_var received = ZAVStandIn::Streamer::Create();
      const std::vector<uint8_t> bytes = streamer->Save();
      JORFuzz::Check(received->Load(bytes.data(), bytes.size()) == S_OK,
                     "a captured session does not load");
      JORFuzz::JoinInto(received);
      if (plain && !scene.Nodes.empty()) {
        ZAVFrmWindow* restored = ZAVStandIn::CurrentWindow();
        JORFuzz::Check(restored && restored != shared, "no restore window");
        JORFuzz::Check(Collapsed(ZAVStandIn::SceneOfWindow(restored)) == Collapsed(scene),
                       "the restored tree is not the shared tree");
        if (SiblingLabelsUnique(scene)) {
          const std::vector<std::string> want = ZAVStandIn::ExpandedPaths(shared);
          const std::vector<std::string> got = ZAVStandIn::ExpandedPaths(restored);
          for (const std::string& path : want)
            JORFuzz::Check(std::find(got.begin(), got.end(), path) != got.end(),
                           "a recorded node came back collapsed");
        }
      }
    }
  }
  JORFuzz::CheckNothingAlive();
  return 0;
}
