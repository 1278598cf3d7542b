// Scene format parser and formatter, the scene builder, and the scene-query log form.
#include "ZAVStandInScene.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace {

// Converts a scene, held as a flat pre-order list of nodes with depths, from and to indented text,
// from nested trees built in code, and from and to an escaped log. Text and trees share
// ParseNodeText, so one set of marker, flag and line rules holds for both; the log has its own
// reader and writer and carries neither expansion nor flags. A node's parent is implied by
// position and depth, which is why the parsers refuse a skipped level. Both parsers clear the
// scene first and append as they go, so a failed parse leaves the nodes read before the error.
constexpr std::string_view kLineSeparator = " | ";
constexpr size_t kMaxLogNodes = size_t(1) << 24;
constexpr size_t kMaxLogLinesPerNode = 256;

struct FlagName {
  unsigned Bit;
  std::string_view Name;
};
constexpr FlagName kFlags[] = {
    {kSceneRefuse, "refuse"}, {kSceneFail, "fail"}, {kSceneEmpty, "empty"}};

// Answers false in every case so that a caller can report and leave in one return statement. A
// null oError drops the message.
bool Fail(SceneError* oError, int iLine, std::string iMessage) {
  if (oError) {
    oError->Line = iLine;
    oError->Message = std::move(iMessage);
  }
  return false;
}

// Strips spaces and carriage returns only, so files with CRLF line ends parse like the others; a
// trailing tab stays part of the text.
void RightTrim(std::string_view& ioText) {
  while (!ioText.empty() && (ioText.back() == ' ' || ioText.back() == '\r'))
    ioText.remove_suffix(1);
}

// Empty text gives no line at all, while an empty stretch between two separators gives an empty
// line: "a |  | b" becomes "a", "" and "b".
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
  // A marker alone is accepted and gives a node without lines.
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
  // Flags are peeled off from the end, so "+ Part {fail} {empty}" takes empty, then fail, and
  // leaves "Part". Any text ending in '}' is therefore read as ending in a flag.
  while (!text.empty() && text.back() == '}') {
    size_t open = text.rfind('{');
    if (open == std::string_view::npos) return Fail(oError, iLine, "'}' without '{'");
    if (open > 0 && text[open - 1] != ' ')
      return Fail(oError, iLine, "a flag must be separated from the text by a space");
    // The text ends in '}' and open lies before it, so the size is at least open + 2 and the
    // subtraction cannot wrap.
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

// Takes both cases, though AppendLogEscaped writes upper case only; -1 marks a character that is
// no hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool LogFail(std::string* oError, size_t iOffset, const std::string& iWhat) {
  if (oError) *oError = "byte " + std::to_string(iOffset) + ": " + iWhat;
  return false;
}

// Reads a decimal number of at most iMaxDigits digits at ioPos.
bool ReadNumber(const char* iLog, size_t iSize, size_t& ioPos, size_t iMaxDigits, size_t& oValue) {
  size_t start = ioPos;
  oValue = 0;
  while (ioPos < iSize && iLog[ioPos] >= '0' && iLog[ioPos] <= '9') {
    // Stopping at the digit limit also keeps the value from overflowing: the callers allow at most
    // 9 digits, so 999999999 is the largest result. Leading zeros count as digits.
    if (ioPos - start == iMaxDigits) return false;
    oValue = oValue * 10 + size_t(iLog[ioPos] - '0');
    ++ioPos;
  }
  return ioPos > start;
}

}  // namespace

namespace World {
// Tab and newline separate lines and rows in the log, so they must not appear raw inside a line.
// The backslash is doubled to keep the escapes unambiguous.
void AppendLogEscaped(std::string& ioOut, std::string_view iText) {
  static const char kHex[] = "0123456789ABCDEF";
  // The unsigned type keeps bytes from 0x80 up out of the control range, so UTF-8 text passes
  // unchanged, and keeps the index into kHex within 0 to 15.
  for (unsigned char c : iText) {
    switch (c) {
      case '\\':
        ioOut += "\\\\";
        break;
      case '\t':
        ioOut += "\\t";
        break;
      case '\n':
        ioOut += "\\n";
        break;
      case '\r':
        ioOut += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          ioOut += "\\x";
          ioOut += kHex[c >> 4];
          ioOut += kHex[c & 15];
        } else {
          ioOut += char(c);
        }
    }
  }
}

}  // namespace World

// Joins the lines with nothing between them: "A" and "B" give "AB". Nodes with equal labels can
// thus still differ under operator==, which compares line by line.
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
  // Starting at -1 lets the depth check below accept only depth 0 for the first node.
  int previousDepth = -1;
  while (!iText.empty()) {
    ++lineNumber;
    size_t end = iText.find('\n');
    std::string_view line = iText.substr(0, end);
    // Without a final newline end is npos, and end + 1 would wrap to 0 and remove nothing, so the
    // loop would never finish.
    iText.remove_prefix(end == std::string_view::npos ? iText.size() : end + 1);
    RightTrim(line);
    size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    // Blank and comment lines are skipped after being counted, so error messages still give the
    // line's place in the text.
    if (indent == line.size() || line[indent] == '#') continue;
    if (line[indent] == '\t')
      return Fail(oError, lineNumber, "tab in indentation (use two spaces per level)");
    if (indent % 2)
      return Fail(oError, lineNumber,
                  "bad indentation: " + std::to_string(indent) + " spaces (two per level)");
    // Compared as size_t before the conversion to int, so a huge indentation is refused rather
    // than truncated.
    if (indent / 2 > size_t(kMaxSceneDepth))
      return Fail(oError, lineNumber,
                  "nesting deeper than " + std::to_string(kMaxSceneDepth) + " levels");
    int depth = int(indent / 2);
    // Depth may fall by any number of levels but rise by only one: after a node at depth 2, depths
    // 0 to 3 are accepted.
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
  // A failed open sets the fail bit and is caught here. An empty file is no error and gives an
  // empty scene.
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

// Flags come out in the order of kFlags, whatever order they were read in, and a node without
// lines is written as its marker alone.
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

// Each tree's text starts with its own '+' or '-', as in a scene line. Bad text or excessive
// nesting throws, and no partial scene is returned.
Scene BuildScene(const std::vector<SceneTree>& iRoots) {
  Scene scene;
  // Iterative pre-order walk; each entry is a tree and its depth.
  std::vector<std::pair<const SceneTree*, int>> stack;
  // Pushed in reverse so that the first root is popped first; children are pushed the same way, so
  // a node's whole subtree comes out before its next sibling.
  for (auto it = iRoots.rbegin(); it != iRoots.rend(); ++it) stack.emplace_back(&*it, 0);
  while (!stack.empty()) {
    // The entry is copied, since pop_back destroys it and the later pushes may move the stack's
    // storage.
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

// Names nodes in pre-order from N0. One root with fanout 2, depth 1 and iExpandEvery 2 gives N0 at
// depth 0, then N1 and N2 at depth 1, with N0 and N2 expanded.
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
      // Zero or less expands nothing, and the test before the modulo also keeps it from dividing
      // by zero.
      node.Expanded = iExpandEvery > 0 && index % size_t(iExpandEvery) == 0;
      node.Lines.push_back("N" + std::to_string(index));
      scene.Nodes.push_back(std::move(node));
      ++index;
      // Siblings are pushed as bare depths and numbered only when popped, so no reverse order is
      // needed here.
      if (depth < iDepth)
        for (int c = 0; c < iFanout; ++c) stack.push_back(depth + 1);
    }
  }
  return scene;
}

std::string FormatSceneLog(const Scene& iScene, size_t iRoot) {
  if (iRoot >= iScene.Nodes.size()) throw std::out_of_range("no such scene node");
  int rootDepth = iScene.Nodes[iRoot].Depth;
  // The subtree is the run of deeper nodes after the root. For depths 2, 3, 3, 2 starting at the
  // first, it holds three nodes, written with depths 0, 1, 1.
  size_t end = iRoot + 1;
  while (end < iScene.Nodes.size() && iScene.Nodes[end].Depth > rootDepth) ++end;
  std::string out(World::kLogMagic);
  out += std::to_string(end - iRoot);
  out += '\n';
  for (size_t i = iRoot; i < end; ++i) {
    out += std::to_string(iScene.Nodes[i].Depth - rootDepth);
    for (const std::string& line : iScene.Nodes[i].Lines) {
      out += '\t';
      World::AppendLogEscaped(out, line);
    }
    out += '\n';
  }
  return out;
}

bool ParseSceneLog(const char* iLog, size_t iSize, Scene& oScene, std::string* oError) {
  oScene.Nodes.clear();
  if (!iLog) return LogFail(oError, 0, "no log");
  if (iSize < World::kLogMagic.size() ||
      std::memcmp(iLog, World::kLogMagic.data(), World::kLogMagic.size()) != 0)
    return LogFail(oError, 0, "not a scene log (bad header)");
  size_t pos = World::kLogMagic.size();
  size_t count = 0;
  // Nine digits can still exceed kMaxLogNodes, which is 16777216, so the value is checked as well.
  if (!ReadNumber(iLog, iSize, pos, 9, count) || count == 0 || count > kMaxLogNodes)
    return LogFail(oError, pos, "bad node count");
  if (pos >= iSize || iLog[pos] != '\n')
    return LogFail(oError, pos, "header not ended by a newline");
  ++pos;
  // Every row takes at least two bytes, so a count that cannot fit is refused before anything
  // is reserved.
  if (count > (iSize - pos) / 2) return LogFail(oError, pos, "node count larger than the log");
  oScene.Nodes.reserve(count);
  int previous = -1;
  std::string text;
  for (size_t row = 0; row < count; ++row) {
    size_t depth = 0;
    size_t rowStart = pos;
    if (!ReadNumber(iLog, iSize, pos, 5, depth)) return LogFail(oError, rowStart, "bad depth");
    // A log holds one root: the first row must have depth 0 and no later row may. Testing row
    // first also keeps the initial -1 of previous out of the cast.
    if (row == 0 ? depth != 0 : (depth == 0 || depth > size_t(previous) + 1))
      return LogFail(oError, rowStart, "depth out of order");
    if (depth > size_t(kMaxSceneDepth)) return LogFail(oError, rowStart, "nesting too deep");
    SceneNode node;
    node.Depth = int(depth);
    // Each tab opens a line, even an empty one: a depth followed by a tab and a newline gives one
    // empty line, without the tab none.
    while (pos < iSize && iLog[pos] == '\t') {
      ++pos;
      if (node.Lines.size() == kMaxLogLinesPerNode)
        return LogFail(oError, pos, "too many lines in one node");
      text.clear();
      while (pos < iSize && iLog[pos] != '\t' && iLog[pos] != '\n') {
        unsigned char c = static_cast<unsigned char>(iLog[pos]);
        // The writer escapes these bytes, so a raw one means that the log was not made by it.
        if (c < 0x20 || c == 0x7f) return LogFail(oError, pos, "control byte in a line");
        if (c != '\\') {
          text += char(c);
          ++pos;
          continue;
        }
        if (pos + 1 >= iSize) return LogFail(oError, pos, "truncated escape");
        char e = iLog[pos + 1];
        if (e == '\\' || e == 't' || e == 'n' || e == 'r') {
          text += e == '\\' ? '\\' : e == 't' ? '\t' : e == 'n' ? '\n' : '\r';
          pos += 2;
        } else if (e == 'x' && pos + 3 < iSize && HexValue(iLog[pos + 2]) >= 0 &&
                   HexValue(iLog[pos + 3]) >= 0) {
          text += char(HexValue(iLog[pos + 2]) * 16 + HexValue(iLog[pos + 3]));
          pos += 4;
        } else {
          return LogFail(oError, pos, "bad escape");
        }
      }
      node.Lines.push_back(text);
    }
    if (pos >= iSize) return LogFail(oError, pos, "truncated log");
    if (iLog[pos] != '\n') return LogFail(oError, pos, "unexpected byte after a row");
    ++pos;
    oScene.Nodes.push_back(std::move(node));
    previous = int(depth);
  }
  // The announced count must use up the whole log, so extra rows are refused rather than ignored.
  if (pos != iSize) return LogFail(oError, pos, "data after the last row");
  return true;
}

}  // namespace ZAVStandIn
