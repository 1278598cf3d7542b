// SPDX-License-Identifier: Apache-2.0
// Scenes of the stand-in platform: the text format, its parser and formatter, a builder for
// tests, and the scene-query log form of one root's subtree.
#ifndef ZAVStandInScene_h
#define ZAVStandInScene_h

#include <string>
#include <string_view>
#include <vector>

#include "ZAVBaseTypes.h"

namespace ZAVStandIn {

// Flags of an editor root; they choose what the scene-query service answers for it.
enum SceneFlag : unsigned {
  kSceneRefuse = 1,  // {refuse}: StreamLog answers S_FALSE
  kSceneFail = 2,    // {fail}: StreamLog answers E_FAIL
  kSceneEmpty = 4,   // {empty}: StreamLog answers S_OK without a log
};

// Deepest level a scene or a log may have (roots are level 0).
constexpr int kMaxSceneDepth = 1024;

// One node of a scene, in pre-order. A node with no text line has an empty label.
struct ExportedByZAVPlatform SceneNode {
  int Depth = 0;
  bool Expanded = false;
  unsigned Flags = 0;  // SceneFlag bits; roots only
  std::vector<std::string> Lines;

  // The lines joined with no separator, as the module sees a node's label.
  std::string Label() const;
};

// A whole scene: its nodes in pre-order, each root at depth 0.
struct ExportedByZAVPlatform Scene {
  std::vector<SceneNode> Nodes;

  int RootCount() const;
  bool operator==(const Scene& iOther) const;
};
ExportedByZAVPlatform bool operator==(const SceneNode& iA, const SceneNode& iB);

// Where and why a scene text was rejected; Line counts from 1 (0: not tied to a line).
struct ExportedByZAVPlatform SceneError {
  int Line = 0;
  std::string Message;

  // "line N: message".
  std::string ToString() const;
};

// Parses the scene format (docs/scene-format.md). False with oError filled on the first fault.
ExportedByZAVPlatform bool ParseScene(std::string_view iText, Scene& oScene, SceneError* oError);
// Reads and parses a file; oError is "PATH: line N: message" or "PATH: cannot read".
ExportedByZAVPlatform bool LoadSceneFile(const std::string& iPath, Scene& oScene,
                                         std::string* oError);
// The canonical text of a scene: one line per node, labels escaped so that no byte below 0x20 but
// the newline, and no 0x7F, is written. ParseScene(FormatScene(s)) gives s back whenever no text
// line of s holds a NUL (a window's never does).
ExportedByZAVPlatform std::string FormatScene(const Scene& iScene);

// Builder: nested construction in code. iText is one scene line without its indentation, e.g.
// "+ Frame | Steel" or "- Trailer {refuse}"; BuildScene throws std::invalid_argument with the
// parser's message for a bad line or a flag below the top level.
struct ExportedByZAVPlatform SceneTree {
  std::string Text;
  std::vector<SceneTree> Children;
};
ExportedByZAVPlatform SceneTree Node(std::string iText, std::vector<SceneTree> iChildren = {});
ExportedByZAVPlatform Scene BuildScene(const std::vector<SceneTree>& iRoots);

// A large regular scene for benchmarks: iRoots roots, each a full tree of iFanout children per
// node down to iDepth levels below the root. Labels are "N<index>" in pre-order. A node is
// expanded when its pre-order index modulo iExpandEvery is 0 (1: every node, 0: none).
ExportedByZAVPlatform Scene GenerateScene(int iRoots, int iFanout, int iDepth, int iExpandEvery);

// The scene-query log of one subtree (docs/log-format.md): labels and structure, not expansion.
// iRoot indexes iScene.Nodes; the subtree is that node and the nodes below it.
ExportedByZAVPlatform std::string FormatSceneLog(const Scene& iScene, size_t iRoot = 0);
// Parses a log of iSize bytes (no NUL needed). The result has one root and every node collapsed.
// Never reads past iSize; linear; no recursion. False with oError set on any fault.
ExportedByZAVPlatform bool ParseSceneLog(const char* iLog, size_t iSize, Scene& oScene,
                                         std::string* oError);

}  // namespace ZAVStandIn

#endif
