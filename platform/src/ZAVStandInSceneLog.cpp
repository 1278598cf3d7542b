// SPDX-License-Identifier: Apache-2.0
// The scene-query log (docs/log-format.md): its escapes, the writer that both a Scene and a
// window's nodes go through, and the parser.
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "ZAVStandInNodes.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInWorldInternal.h"

namespace ZAVStandIn {
namespace {

// Header of a scene-query log, followed by the node count.
constexpr std::string_view kLogMagic = "ZAVSCENELOG 1 ";
// The parser reads the count with at most nine digits, so it fits a size_t before it is compared
// with this limit of 16777216.
constexpr size_t kMaxLogNodes = size_t(1) << 24;
constexpr size_t kMaxLogLinesPerNode = 256;

// Appends a line's text with tab, newline, carriage return, backslash and control bytes escaped.
void AppendLogEscaped(std::string& ioOut, std::string_view iText) {
  static const char kHex[] = "0123456789ABCDEF";
  // The bytes are taken as unsigned: with a signed char, bytes from 0x80 up would be negative,
  // fall below 0x20 and be escaped. They go through as they are, so UTF-8 text stays readable.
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
          // Always two digits, high half first, because the parser takes exactly two: byte 0x1B
          // becomes \x1B.
          ioOut += kHex[c >> 4];
          ioOut += kHex[c & 15];
        } else {
          ioOut += char(c);
        }
    }
  }
}

// A 64-bit size_t has at most 20 digits, so the buffer always suffices and the result needs no
// error check.
void AppendNumber(std::string& ioOut, size_t iValue) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, iValue);
  ioOut.append(digits, end.ptr);
}

// Writes one log at the end of a string: the rows in pre-order as they come, then the header,
// which counts them, in front of them.
class LogWriter {
 public:
  explicit LogWriter(std::string& ioLog) : _Log(ioLog), _Start(ioLog.size()) {}
  void StartRow(size_t iDepth) {
    ++_Count;
    AppendNumber(_Log, iDepth);
  }
  // The tab comes before each line, not between lines, so a node with one empty line differs from
  // a node with none. Depth 2 with the lines "a" and "" gives 2, tab, a, tab, newline.
  void Line(std::string_view iText) {
    _Log += '\t';
    AppendLogEscaped(_Log, iText);
  }
  void EndRow() { _Log += '\n'; }

  // To be called once, after the last EndRow, since the count is known only then. The header goes
  // in at _Start, so text that was in the string before this log stays ahead of it.
  void Finish() {
    char header[kLogMagic.size() + 24];
    std::memcpy(header, kLogMagic.data(), kLogMagic.size());
    char* end = std::to_chars(header + kLogMagic.size(), header + sizeof header - 1, _Count).ptr;
    *end++ = '\n';
    _Log.insert(_Start, header, size_t(end - header));
  }

 private:
  std::string& _Log;
  // An offset, not a pointer, because the string may reallocate as rows are added.
  const size_t _Start;
  size_t _Count = 0;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Returns false in every case, so that the parser can report and leave in one statement. A null
// oError drops the message.
bool LogFail(std::string* oError, size_t iOffset, const std::string& iWhat) {
  if (oError) *oError = "byte " + std::to_string(iOffset) + ": " + iWhat;
  return false;
}

// Reads a decimal number of at most iMaxDigits digits at ioPos.
bool ReadNumber(const char* iLog, size_t iSize, size_t& ioPos, size_t iMaxDigits, size_t& oValue) {
  size_t start = ioPos;
  oValue = 0;
  while (ioPos < iSize && iLog[ioPos] >= '0' && iLog[ioPos] <= '9') {
    // Leading zeros count as digits too: with a limit of 5, "000001" is refused.
    if (ioPos - start == iMaxDigits) return false;
    oValue = oValue * 10 + size_t(iLog[ioPos] - '0');
    ++ioPos;
  }
  return ioPos > start;
}

}  // namespace

void AppendSceneLog(NodeView iRoot, std::string& ioLog) {
  struct Item {
    const World::NavNode* Node;
    size_t Depth;
  };
  LogWriter rows(ioLog);
  std::vector<Item> stack{{World::NodeViewAccess::Node(iRoot), 0}};
  while (!stack.empty()) {
    // Copied, since pop_back destroys the element.
    const Item item = stack.back();
    stack.pop_back();
    rows.StartRow(item.Depth);
    const World::GraphNode& graph = item.Node->_Graph;
    for (int i = 0; i < graph.nLine(); ++i) {
      const ZAVUnicodeString& line = graph.line(i);
      rows.Line(std::string_view(line.CastToCharPtr(), size_t(line.GetLengthInByte())));
    }
    rows.EndRow();
    // Pushed last to first, so that the first child is popped next and its whole subtree is
    // written before its sibling.
    const auto children = item.Node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({it->Get(), item.Depth + 1});
  }
  rows.Finish();
}

std::string FormatSceneLog(const Scene& iScene, size_t iRoot) {
  if (iRoot >= iScene.Nodes.size()) throw std::out_of_range("no such scene node");
  int rootDepth = iScene.Nodes[iRoot].Depth;
  // In pre-order a subtree is one unbroken run of deeper nodes. With depths 0, 1, 2, 1 and iRoot
  // 1, end stops at 3 and the rows are written with depths 0 and 1.
  size_t end = iRoot + 1;
  while (end < iScene.Nodes.size() && iScene.Nodes[end].Depth > rootDepth) ++end;
  std::string out;
  LogWriter rows(out);
  for (size_t i = iRoot; i < end; ++i) {
    rows.StartRow(size_t(iScene.Nodes[i].Depth - rootDepth));
    for (const std::string& line : iScene.Nodes[i].Lines) rows.Line(line);
    rows.EndRow();
  }
  rows.Finish();
  return out;
}

// The scene counts only when this returns true: after a failure it may hold the rows read so far.
// iSize must leave out a terminating NUL, which would be refused as data after the last row.
bool ParseSceneLog(const char* iLog, size_t iSize, Scene& oScene, std::string* oError) {
  oScene.Nodes.clear();
  if (!iLog) return LogFail(oError, 0, "no log");
  if (iSize < kLogMagic.size() || std::memcmp(iLog, kLogMagic.data(), kLogMagic.size()) != 0)
    return LogFail(oError, 0, "not a scene log (bad header)");
  size_t pos = kLogMagic.size();
  size_t count = 0;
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
    // Only the first row is a root, and a row goes at most one level below the one before: after
    // depth 2, depths 1 to 3 are accepted and 4 is not.
    if (row == 0 ? depth != 0 : (depth == 0 || depth > size_t(previous) + 1))
      return LogFail(oError, rowStart, "depth out of order");
    if (depth > size_t(kMaxSceneDepth)) return LogFail(oError, rowStart, "nesting too deep");
    SceneNode node;
    node.Depth = int(depth);
    while (pos < iSize && iLog[pos] == '\t') {
      ++pos;
      if (node.Lines.size() == kMaxLogLinesPerNode)
        return LogFail(oError, pos, "too many lines in one node");
      text.clear();
      while (pos < iSize && iLog[pos] != '\t' && iLog[pos] != '\n') {
        unsigned char c = static_cast<unsigned char>(iLog[pos]);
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
          // Both digits were checked above, so -1 cannot enter the sum: \x41 gives 4 * 16 + 1 =
          // 65.
          const char byte = char(HexValue(iLog[pos + 2]) * 16 + HexValue(iLog[pos + 3]));
          // A window's text line ends at its first NUL: the node would show another label than
          // the one the log gives.
          if (byte == '\0') return LogFail(oError, pos, "NUL byte in a line");
          text += byte;
          pos += 4;
        } else {
          return LogFail(oError, pos, "bad escape");
        }
      }
      // Copied rather than moved, so text keeps its capacity for the next line.
      node.Lines.push_back(text);
    }
    if (pos >= iSize) return LogFail(oError, pos, "truncated log");
    // Reached only straight after the depth, as in "1x": the text of a line runs up to a tab, a
    // newline or the end.
    if (iLog[pos] != '\n') return LogFail(oError, pos, "unexpected byte after a row");
    ++pos;
    oScene.Nodes.push_back(std::move(node));
    previous = int(depth);
  }
  if (pos != iSize) return LogFail(oError, pos, "data after the last row");
  return true;
}

}  // namespace ZAVStandIn
