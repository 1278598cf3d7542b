// SPDX-License-Identifier: Apache-2.0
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// How many bytes of iText, which follows a backslash, the escape takes: 0 when the backslash
// starts none and stands for itself.
size_t EscapeSize(std::string_view iText) {
  if (iText.empty()) return 0;
  switch (iText[0]) {
    case '\\':
    case 'n':
    case 't':
    case 'r':
    case '|':
    case '&':
      return 1;
    case 'x':
      return iText.size() >= 3 && HexDigit(iText[1]) >= 0 && HexDigit(iText[2]) >= 0 ? 3 : 0;
    default:
      return 0;
  }
}

// Splits a node's text, its flags already taken off, at every " | " that no escape breaks, and
// replaces the escapes. An empty text has no line.
bool DecodeLines(std::string_view iText, int iLine, std::vector<std::string>& oLines,
                 SceneError* oError) {
  oLines.clear();
  if (iText.empty()) return true;
  std::string line;
  size_t at = 0;
  while (at < iText.size()) {
    const char c = iText[at];
    if (c == ' ' && iText.compare(at, kLineSeparator.size(), kLineSeparator) == 0) {
      oLines.push_back(std::move(line));
      line.clear();
      at += kLineSeparator.size();
      continue;
    }
    const size_t escape = c == '\\' ? EscapeSize(iText.substr(at + 1)) : 0;
    if (escape == 0) {
      line += c;
      ++at;
      continue;
    }
    switch (const char e = iText[at + 1]) {
      case 'n':
        line += '\n';
        break;
      case 't':
        line += '\t';
        break;
      case 'r':
        line += '\r';
        break;
      case '&':
        break;
      case 'x': {
        const char byte = char(HexDigit(iText[at + 2]) * 16 + HexDigit(iText[at + 3]));
        if (byte == '\0') return Fail(oError, iLine, "NUL byte in the node text");
        line += byte;
        break;
      }
      default:  // '\\' and '|' stand for themselves
        line += e;
    }
    at += 1 + escape;
  }
  oLines.push_back(std::move(line));
  return true;
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// Appends one text line with the escapes the parser needs to read it back: control bytes, a '|'
// that would be read as part of a separator, a backslash that would start an escape, and on the
// last line an ending that the parser would drop or take for a flag. Other bytes go as they are.
void AppendEscapedLine(std::string& ioOut, std::string_view iLine, bool iLast) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < iLine.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(iLine[i]);
    if (c == '\\') {
      // Doubled where what follows would make an escape of it: an escape letter, or a byte that
      // is written as an escape itself. Hex digits and the separator's space are written as they
      // are, so the line's own bytes tell.
      const std::string_view after = iLine.substr(i + 1);
      const bool doubled = EscapeSize(after) > 0 ||
                           (!after.empty() && IsControl(static_cast<unsigned char>(after[0])));
      ioOut += doubled ? "\\\\" : "\\";
    } else if (c == '\n') {
      ioOut += "\\n";
    } else if (c == '\t') {
      ioOut += "\\t";
    } else if (c == '\r') {
      ioOut += "\\r";
    } else if (IsControl(c)) {
      ioOut += "\\x";
      ioOut += kHex[c >> 4];
      ioOut += kHex[c & 15];
    } else if (c == '|' && i > 0 && iLine[i - 1] == ' ' &&
               (i + 1 < iLine.size() ? iLine[i + 1] == ' ' : !iLast)) {
      // Between two spaces, or before the separator of the next line, it would be one.
      ioOut += "\\|";
    } else {
      ioOut += char(c);
    }
  }
  // Trailing spaces are trimmed, a final '}' reads as a flag, and an empty last line would leave
  // nothing or a trimmed separator behind: "\&" stands for nothing and ends the text. (A line
  // that ends with a backslash gets none, so that backslash stays single.)
  if (iLast && (iLine.empty() || iLine.back() == ' ' || iLine.back() == '}')) ioOut += "\\&";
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
  return DecodeLines(text, iLine, oNode.Lines, oError);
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
    for (size_t i = 0; i < node.Lines.size(); ++i) {
      out += i == 0 ? " " : kLineSeparator;
      AppendEscapedLine(out, node.Lines[i], i + 1 == node.Lines.size());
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
