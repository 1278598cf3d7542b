// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the scene parser, then a share and join of every scene it accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "JORModuleSupport.h"
#include "JORWorldSupport.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"

// Parses the input as a scene and, if it is accepted, checks that formatting and parsing it again
// gives an equal scene. The scene is then opened on a desktop, captured into a streamer, carried
// over as saved bytes to a second streamer and joined into another window of the same desktop. The
// restored window is compared with the shared one, first by its tree and then by its expanded
// nodes.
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
  // One flagged node anywhere makes the scene not plain, and its capture may then fail without a
  // finding. An empty scene counts as plain.
  for (const ZAVStandIn::SceneNode& node : scene.Nodes) plain = plain && node.Flags == 0;
  {
    ZAVStandIn::Desktop desktop;
    ZAVFrmWindow* shared = ZAVStandIn::OpenScene(scene);
    JORFuzz::Check(ZAVStandIn::SceneOfWindow(shared) == scene,
                   "the window does not show the scene it was opened with");
    ZAVVar<ZAVEUNIDataStructureToStream> capture = JORSupport::NewCapturer();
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
        // Expansion is levelled out on both sides, so this compares the trees alone; the expanded
        // nodes are checked separately below.
        JORFuzz::Check(JORSupport::Collapsed(ZAVStandIn::SceneOfWindow(restored)) ==
                           JORSupport::Collapsed(scene),
                       "the restored tree is not the shared tree");
        // Expanded nodes are compared by path, and siblings with the same label could not be told
        // apart that way.
        if (JORSupport::SiblingLabelsUnique(scene)) {
          const std::vector<std::string> want = ZAVStandIn::ExpandedPaths(shared);
          const std::vector<std::string> got = ZAVStandIn::ExpandedPaths(restored);
          // Checked in one direction: each path expanded in the shared window must be expanded in
          // the restored one, while further expanded nodes there are accepted.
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
