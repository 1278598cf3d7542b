// Scene format parser and formatter, and the scene builder and generator.
#include "ZAVStandInScene.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ZAVStandIn {
namespace {

constexpr std::string_view kLineSeparator = " | ";

struct FlagName {
  unsigned Bit;
  std::string_view Name;
};
constexpr FlagName kFlags[] = {
    {kSceneRefuse, "refuse"}, {kSceneFail, "fail"}, {kSceneEmpty, "empty"}};

bool Fail(SceneError* oError, int iLine, std::string iMessage) {
  if (oError) {
    oError->Line = iLine;
    oError->Message = std::move(iMessage);
  }
  return false;
}

void RightTrim(std::string_view& ioText) {
  while (!ioText.empty() && (ioText.back() == ' ' || ioText.back() == '\r'))
    ioText.remove_suffix(1);
}

void SplitLines(std::string_view iText, std::vector<std::string>& oLines) {
  oLines.clear();
  if (iText.empty()) return;
  for (;;) {
    size_t at = iText.find(kLineSeparator);
    if (at == std::string_view::npos) {
      oLines.emplace_back(iText);
      return;
    }
    oLines.emplace_back(iText.substr(0, at));
    iText.remove_prefix(at + kLineSeparator.size());
  }
}

// Parses the part of a scene line after its indentation into oNode; iLine names the line.
bool ParseNodeText(std::string_view iRest, int iDepth, int iLine, SceneNode& oNode,
                   SceneError* oError) {
  if (iRest.empty() || (iRest[0] != '+' && iRest[0] != '-'))
    return Fail(oError, iLine, "missing + or - before the node text");
  if (iRest.size() > 1 && iRest[1] != ' ')
    return Fail(oError, iLine, std::string("missing space after '") + iRest[0] + "'");
  // A window's text line ends at its first NUL: the node would show another label.
  if (iRest.find('\0') != std::string_view::npos)
    return Fail(oError, iLine, "NUL byte in the node text");
  oNode.Depth = iDepth;
  oNode.Expanded = iRest[0] == '+';
  oNode.Flags = 0;
  std::string_view text = iRest.size() > 2 ? iRest.substr(2) : std::string_view();
  RightTrim(text);
  while (!text.empty() && text.back() == '}') {
    size_t open = text.rfind('{');
    if (open == std::string_view::npos) return Fail(oError, iLine, "'}' without '{'");
    if (open > 0 && text[open - 1] != ' ')
      return Fail(oError, iLine, "a flag must be separated from the text by a space");
    std::string_view name = text.substr(open + 1, text.size() - open - 2);
    unsigned bit = 0;
    for (const FlagName& flag : kFlags)
      if (flag.Name == name) bit = flag.Bit;
    if (!bit) return Fail(oError, iLine, "unknown flag {" + std::string(name) + "}");
    if (iDepth > 0)
      return Fail(oError, iLine, "flag {" + std::string(name) + "} on a non-root node");
    oNode.Flags |= bit;
    text = text.substr(0, open);
    RightTrim(text);
  }
  SplitLines(text, oNode.Lines);
  return true;
}

}  // namespace

std::string SceneNode::Label() const {
  std::string label;
  for (const std::string& line : Lines) label += line;
  return label;
}

bool operator==(const SceneNode& iA, const SceneNode& iB) {
  return iA.Depth == iB.Depth && iA.Expanded == iB.Expanded && iA.Flags == iB.Flags &&
         iA.Lines == iB.Lines;
}

int Scene::RootCount() const {
  int count = 0;
  for (const SceneNode& node : Nodes)
    if (node.Depth == 0) ++count;
  return count;
}

bool Scene::operator==(const Scene& iOther) const {
  return Nodes == iOther.Nodes;
}

std::string SceneError::ToString() const {
  return Line > 0 ? "line " + std::to_string(Line) + ": " + Message : Message;
}

bool ParseScene(std::string_view iText, Scene& oScene, SceneError* oError) {
  oScene.Nodes.clear();
  int lineNumber = 0;
  int previousDepth = -1;
  while (!iText.empty()) {
    ++lineNumber;
    size_t end = iText.find('\n');
    std::string_view line = iText.substr(0, end);
    iText.remove_prefix(end == std::string_view::npos ? iText.size() : end + 1);
    RightTrim(line);
    size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    if (indent == line.size() || line[indent] == '#') continue;
    if (line[indent] == '\t')
      return Fail(oError, lineNumber, "tab in indentation (use two spaces per level)");
    if (indent % 2)
      return Fail(oError, lineNumber,
                  "bad indentation: " + std::to_string(indent) + " spaces (two per level)");
    if (indent / 2 > size_t(kMaxSceneDepth))
      return Fail(oError, lineNumber,
                  "nesting deeper than " + std::to_string(kMaxSceneDepth) + " levels");
    int depth = int(indent / 2);
    if (depth > previousDepth + 1) {
      if (previousDepth < 0) return Fail(oError, lineNumber, "the first node must be a root");
      return Fail(oError, lineNumber,
                  "level skipped: level " + std::to_string(depth) + " below level " +
                      std::to_string(previousDepth));
    }
    SceneNode node;
    if (!ParseNodeText(line.substr(indent), depth, lineNumber, node, oError)) return false;
    oScene.Nodes.push_back(std::move(node));
    previousDepth = depth;
  }
  return true;
}

bool LoadSceneFile(const std::string& iPath, Scene& oScene, std::string* oError) {
  std::ifstream in(iPath, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    if (oError) *oError = iPath + ": cannot read";
    return false;
  }
  SceneError error;
  if (!ParseScene(text, oScene, &error)) {
    if (oError) *oError = iPath + ": " + error.ToString();
    return false;
  }
  return true;
}

std::string FormatScene(const Scene& iScene) {
  std::string out;
  for (const SceneNode& node : iScene.Nodes) {
    out.append(size_t(node.Depth) * 2, ' ');
    out += node.Expanded ? '+' : '-';
    bool first = true;
    for (const std::string& line : node.Lines) {
      out += first ? " " : kLineSeparator;
      out += line;
      first = false;
    }
    for (const FlagName& flag : kFlags)
      if (node.Flags & flag.Bit) out += " {" + std::string(flag.Name) + "}";
    out += '\n';
  }
  return out;
}

SceneTree Node(std::string iText, std::vector<SceneTree> iChildren) {
  return SceneTree{std::move(iText), std::move(iChildren)};
}

Scene BuildScene(const std::vector<SceneTree>& iRoots) {
  Scene scene;
  // Iterative pre-order walk; each entry is a tree and its depth.
  std::vector<std::pair<const SceneTree*, int>> stack;
  for (auto it = iRoots.rbegin(); it != iRoots.rend(); ++it) stack.emplace_back(&*it, 0);
  while (!stack.empty()) {
    auto [tree, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxSceneDepth)
      throw std::invalid_argument("nesting deeper than " + std::to_string(kMaxSceneDepth) +
                                  " levels");
    SceneNode node;
    SceneError error;
    if (!ParseNodeText(tree->Text, depth, 0, node, &error))
      throw std::invalid_argument("\"" + tree->Text + "\": " + error.Message);
    scene.Nodes.push_back(std::move(node));
    for (auto it = tree->Children.rbegin(); it != tree->Children.rend(); ++it)
      stack.emplace_back(&*it, depth + 1);
  }
  return scene;
}

Scene GenerateScene(int iRoots, int iFanout, int iDepth, int iExpandEvery) {
  if (iDepth > kMaxSceneDepth) throw std::invalid_argument("depth above the scene limit");
  Scene scene;
  size_t index = 0;
  std::vector<int> stack;  // depth of each pending node
  for (int r = 0; r < iRoots; ++r) {
    stack.push_back(0);
    while (!stack.empty()) {
      int depth = stack.back();
      stack.pop_back();
      SceneNode node;
      node.Depth = depth;
      node.Expanded = iExpandEvery > 0 && index % size_t(iExpandEvery) == 0;
      node.Lines.push_back("N" + std::to_string(index));
      scene.Nodes.push_back(std::move(node));
      ++index;
      if (depth < iDepth)
        for (int c = 0; c < iFanout; ++c) stack.push_back(depth + 1);
    }
  }
  return scene;
}

}  // namespace ZAVStandIn
