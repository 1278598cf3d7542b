// The stream layout walker, the counts it gives and the item dump.
#include "StreamLayout.h"

#include <algorithm>

namespace CollabHost {

namespace {

struct DumpLine {
  std::string Kind;
  std::string Value;
  std::string Role;
};

std::string ExpectedText(const ItemPlace& iPlace) {
  switch (iPlace.Expected) {
    case Expectation::LogCount:
      return "log count";
    case Expectation::Log:
      return "log " + std::to_string(iPlace.LogNumber);
    case Expectation::RecordCountOrEndMarker:
      return "record count or end marker";
    case Expectation::Label:
      return "label";
  }
  return "";
}

}  // namespace

std::string RoleText(const ItemPlace& iPlace) {
  switch (iPlace.Role) {
    case ItemRole::LogCount:
      return "log count";
    case ItemRole::LogCountBelowOne:
      return "log count (below 1: a reader stops here)";
    case ItemRole::Log:
      return "log " + std::to_string(iPlace.LogNumber);
    case ItemRole::RecordCount:
      return "record count";
    case ItemRole::RecordCountBelowOne:
      return "record count (no labels)";
    case ItemRole::Label:
      return "label";
    case ItemRole::EndMarker:
      return "end marker";
    case ItemRole::AfterEndMarker:
      return "after the end marker";
    case ItemRole::Lost:
      return "outside the layout (" + ExpectedText(iPlace) + " expected)";
    case ItemRole::Outside:
      break;
  }
  return "outside the layout";
}

ItemPlace LayoutWalker::Place(const ZAVStandIn::Streamer::Item& iItem) {
  const bool isInt = iItem.ItemKind == ZAVStandIn::Streamer::Kind::Int;
  switch (_State) {
    case State::LogCount:
      if (!isInt) return Lose(Expectation::LogCount);
      _Logs = iItem.Int;
      _Next = 1;
      _State = _Logs > 0 ? State::Log : State::RecordCount;
      return {_Logs > 0 ? ItemRole::LogCount : ItemRole::LogCountBelowOne};
    case State::Log:
      if (isInt) return Lose(Expectation::Log, _Next);
      if (_Next == _Logs) _State = State::RecordCount;
      return {ItemRole::Log, _Next++};
    case State::RecordCount:
      if (!isInt) return Lose(Expectation::RecordCountOrEndMarker);
      _SeenExpansion = true;
      if (iItem.Int == -1) {
        _State = State::Done;
        return {ItemRole::EndMarker};
      }
      if (iItem.Int < 1) return {ItemRole::RecordCountBelowOne};
      _Labels = iItem.Int;
      _Next = 1;
      _State = State::Label;
      return {ItemRole::RecordCount};
    case State::Label:
      if (isInt) return Lose(Expectation::Label);
      if (_Next++ == _Labels) _State = State::RecordCount;
      return {ItemRole::Label};
    case State::Done:
      return {ItemRole::AfterEndMarker};
    case State::Lost:
      break;
  }
  return {ItemRole::Outside};
}

ItemPlace LayoutWalker::Lose(Expectation iExpected, long iLogNumber) {
  _State = State::Lost;
  return {ItemRole::Lost, iLogNumber, iExpected};
}

std::string LayoutWalker::Ending(bool iEmpty) const {
  if (iEmpty) return "no items";
  switch (_State) {
    case State::Log:
      return "the stream ends within the log section";
    case State::RecordCount:
      return _SeenExpansion ? "the stream ends without an end marker" : "no expansion section";
    case State::Label:
      return "the stream ends within a record";
    default:
      return "";
  }
}

LayoutCounts CountLayout(const std::vector<ZAVStandIn::Streamer::Item>& iItems) {
  LayoutCounts counts;
  LayoutWalker walker;
  for (const ZAVStandIn::Streamer::Item& item : iItems) {
    switch (walker.Place(item).Role) {
      case ItemRole::Log:
        ++counts.Logs;
        break;
      case ItemRole::RecordCount:
      case ItemRole::RecordCountBelowOne:
        ++counts.Records;
        break;
      case ItemRole::EndMarker:
        counts.EndMarker = true;
        break;
      default:
        break;
    }
  }
  return counts;
}

std::string DumpSession(const Session& iSession) {
  std::vector<DumpLine> lines;
  LayoutWalker walker;
  for (const ZAVStandIn::Streamer::Item& item : iSession.Items) {
    const bool isInt = item.ItemKind == ZAVStandIn::Streamer::Kind::Int;
    lines.push_back(DumpLine{isInt ? "int" : "text",
                             isInt ? std::to_string(item.Int) : QuoteText(item.Text),
                             RoleText(walker.Place(item))});
  }
  // Values wider than this are not padded, so that one long log keeps the roles readable.
  constexpr size_t kValueColumn = 32;
  size_t valueWidth = 0;
  for (const DumpLine& line : lines)
    if (line.Value.size() <= kValueColumn) valueWidth = std::max(valueWidth, line.Value.size());
  const size_t positionWidth = std::to_string(lines.size()).size();

  std::string out = "# type " + iSession.Type + ", " + std::to_string(lines.size()) +
                    (lines.size() == 1 ? " item\n" : " items\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string position = std::to_string(i + 1);
    out += std::string(positionWidth - position.size(), ' ') + position + "  ";
    out += lines[i].Kind + std::string(4 - lines[i].Kind.size(), ' ') + "  ";
    out += lines[i].Value;
    if (lines[i].Value.size() < valueWidth)
      out += std::string(valueWidth - lines[i].Value.size(), ' ');
    out += "  " + lines[i].Role + "\n";
  }
  std::string ending = walker.Ending(lines.empty());
  if (!ending.empty()) out += "# " + ending + "\n";
  return out;
}

std::string QuoteText(std::string_view iText) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (unsigned char c : iText) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

}  // namespace CollabHost
