#include "JORWorldSupport.h"

#include <set>

namespace JORSupport {

ULONG RefCount(ZAVBaseUnknown* iObject) {
  iObject->AddRef();
  return iObject->Release();
}

ZAVVar<JORUniSceneQueryServices> SceneQueryService() {
  return ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
}

std::vector<std::string> RootLogs(const ZAVStandIn::Scene& iScene) {
  std::vector<std::string> logs;
  for (size_t i = 0; i < iScene.Nodes.size(); ++i)
    if (iScene.Nodes[i].Depth == 0) logs.push_back(ZAVStandIn::FormatSceneLog(iScene, i));
  return logs;
}

ZAVStandIn::Scene Collapsed(ZAVStandIn::Scene iScene) {
  for (ZAVStandIn::SceneNode& node : iScene.Nodes) {
    node.Expanded = false;
    node.Flags = 0;
  }
  return iScene;
}

bool SiblingLabelsUnique(const ZAVStandIn::Scene& iScene) {
  std::vector<std::set<std::string>> seen;  // labels at each depth under the current parent
  for (const ZAVStandIn::SceneNode& node : iScene.Nodes) {
    seen.resize(node.Depth + 1);
    if (!seen[node.Depth].insert(node.Label()).second) return false;
  }
  return true;
}

}  // namespace JORSupport
