// SPDX-License-Identifier: Apache-2.0
#include "JORWorldSupport.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace JORSupport {

// Release answers the count left after it, and the AddRef before it keeps that count from reaching
// zero here. iObject must not be null.
ULONG RefCount(ZAVBaseUnknown* iObject) {
  iObject->AddRef();
  return iObject->Release();
}

// Adopt takes over the reference that Factory hands out, so the result releases it.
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
    // Cuts off the sets of deeper levels, so labels under an earlier parent are forgotten. For R,
    // R/A, S, S/A the set at depth 1 is dropped at S, and the second A is no duplicate.
    seen.resize(node.Depth + 1);
    if (!seen[node.Depth].insert(node.Label()).second) return false;
  }
  return true;
}

ZAVStandIn::Scene RandomLabelScene(std::mt19937& ioRandom, size_t iNodes, bool iFlags) {
  static const char* const kPieces[] = {
      " ",        "  ",   "|",     " | ",  " |",       "| ",   "\\",   "\\n", "\\t",
      "\\x4",     "1F",   "\\x00", "\\|",  "\\&",      "&",    "{",    "}",   "{refuse}",
      " {fail}",  "#",    "+",     "- ",   "x",        "n",    "\n",   "\t",  "\r",
      "\x1B[31m", "\x7F", "\x01",  "\x9B", "\xC3\xA9", "\xFF", "Tube", "A",   "b"};
  // iCount must be at least 1: for 0 the upper bound iCount - 1 would wrap around.
  auto below = [&](size_t iCount) {
    return size_t(std::uniform_int_distribution<size_t>(0, iCount - 1)(ioRandom));
  };
  auto randomLine = [&] {
    std::string line;
    // Joins up to six pieces, so neighbours can form new sequences, such as "\\x4" followed by
    // "1F"; zero pieces give an empty line.
    for (size_t n = below(7); n > 0; --n) {
      if (below(5) == 0)
        line += char(1 + below(255));  // any byte but NUL
      else
        line += kPieces[below(std::size(kPieces))];
    }
    return line;
  };
  ZAVStandIn::Scene scene;
  int previous = -1;
  for (size_t i = 0; i < iNodes; ++i) {
    ZAVStandIn::SceneNode node;
    // At most one level below the previous node, and never deeper than 5: after depth 2 the draw
    // is 0 to 3, after depth 5 it is 0 to 5.
    node.Depth = previous < 0 ? 0 : int(below(size_t(std::min(previous, 4)) + 2));
    node.Expanded = below(2) == 0;
    // The draws are made only for roots with iFlags set, so the same seed can give another scene
    // when iFlags changes.
    if (iFlags && node.Depth == 0 && below(4) == 0) node.Flags = unsigned(1 + below(7));
    const size_t lines = below(3) == 0 ? 0 : 1 + below(3);
    for (size_t l = 0; l < lines; ++l) node.Lines.push_back(randomLine());
    scene.Nodes.push_back(std::move(node));
    previous = scene.Nodes.back().Depth;
  }
  return scene;
}

}  // namespace JORSupport
