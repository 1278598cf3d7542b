// SPDX-License-Identifier: Apache-2.0
// zav-host-conformance on the stand-in platform: the kit's host made of the stand-in's own
// controls (a desktop per check, its streamer, scenes, completion modes and read-outs).
//   zav-host-conformance [--list] [NAME-PART...]
//   zav-host-conformance --fault never-ends-replays ...   a host that holds every replay's end
//                                                          back, which the kit must catch
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "JORHostConformance.h"
#include "ZAVStandIn.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"

namespace {

class StandInHost : public JORConformanceHost {
 public:
  explicit StandInHost(bool iHoldReplays) : _HoldReplays(iHoldReplays) {}

  std::string Name() const override {
    return _HoldReplays ? "stand-in, holding every replay's end back" : "stand-in";
  }
  void BeginCheck() override {
    _Desktop = std::make_unique<ZAVStandIn::Desktop>();
    if (_HoldReplays) _Hold = std::make_unique<ZAVStandIn::ScopedHoldCompletions>();
  }
  void EndCheck() override {
    // The replay mode goes before the desktop it was set for. The hold goes last, so it is still
    // in force while the desktop is being destroyed.
    _Mode.reset();
    _Desktop.reset();
    _Hold.reset();
  }

  ZAVIBBStreamer_var NewStreamer() override {
    return ZAVIBBStreamer_var(ZAVStandIn::Streamer::Create());
  }

  bool OpenTree(const std::vector<JORKitNode>& iRoots) override {
    std::string scene;
    for (const JORKitNode& root : iRoots) AddScene(root, 0, &scene);
    return ZAVStandIn::OpenScene(scene) != nullptr;
  }
  bool SetReplayCompletion(bool iLater) override {
    _Mode = std::make_unique<ZAVStandIn::ScopedCompletionMode>(
        iLater ? ZAVStandIn::CompletionMode::Deferred : ZAVStandIn::CompletionMode::Synchronous);
    return true;
  }
  void RunEvents() override { ZAVStandIn::Pump(); }

  bool QueryExtension(const char* iLateType, const IID& iIID,
                      ZAVBaseUnknown_var* oAnswer) override {
    *oAnswer = ZAVStandIn::QueryExtension(ZAVStandIn::CreateLateTypeObject(iLateType), iIID);
    return true;
  }

  bool LastNotification(std::string* oTitle, std::string* oText) override {
    const std::vector<ZAVStandIn::Notification>& shown = ZAVStandIn::Notifications();
    // The comma joins both assignments under the one condition. With nothing shown, the caller's
    // strings stay as they were and the answer is still true.
    if (!shown.empty()) *oTitle = shown.back().Title, *oText = shown.back().Text;
    return true;
  }

 private:
  // One scene line a node: two spaces a level, + or -, the lines joined by " | ".
  static void AddScene(const JORKitNode& iNode, int iDepth, std::string* ioScene) {
    // An expanded node at depth 1 with the lines A and B becomes "  + A | B"; its children follow
    // at depth 2.
    ioScene->append(2 * size_t(iDepth), ' ');
    ioScene->append(iNode.Expanded ? "+ " : "- ");
    for (size_t i = 0; i < iNode.Lines.size(); ++i)
      ioScene->append(i ? " | " : "").append(iNode.Lines[i]);
    ioScene->append("\n");
    for (const JORKitNode& child : iNode.Children) AddScene(child, iDepth + 1, ioScene);
  }

  bool _HoldReplays;
  std::unique_ptr<ZAVStandIn::Desktop> _Desktop;
  std::unique_ptr<ZAVStandIn::ScopedHoldCompletions> _Hold;
  std::unique_ptr<ZAVStandIn::ScopedCompletionMode> _Mode;
};

}  // namespace

int main(int argc, char** argv) {
  bool hold = false;
  std::vector<char*> arguments{argv[0]};
  for (int i = 1; i < argc; ++i) {
    // The pair is taken out of the arguments only when both words match. Any other --fault value,
    // or a --fault at the end, is passed on to the runner unchanged.
    if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
        std::strcmp(argv[i + 1], "never-ends-replays") == 0) {
      hold = true;
      ++i;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  StandInHost host(hold);
  return JORRunHostConformance(host, static_cast<int>(arguments.size()), arguments.data());
}
