// SPDX-License-Identifier: Apache-2.0
// The stream layout walker, the counts it gives and the item dump.
#include "StreamLayout.h"

#include <algorithm>

#include "Output.h"

namespace CollabHost {

namespace {

// Places each item of a streamer's form in the collaboration stream and puts that place into
// words. LayoutWalker is a state machine that needs every item once, in order from the first,
// because the counts already read decide what the next item is. CountLayout, BeforeTrailer and
// ExactTrailer feed it from an ItemReader over the raw bytes, while PutDump feeds it a session's
// decoded items and prints the text of each place. Each of them makes its own walker, so nothing
// carries over between calls.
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
    case ItemRole::TrailerMarker:
      return "exact-paths trailer";
    case ItemRole::TrailerVersion:
      return "trailer version";
    case ItemRole::TrailerRecords:
      return "trailer record count";
    case ItemRole::Ordinal:
      return "ordinal";
    case ItemRole::TrailerEnd:
      return "trailer end";
    case ItemRole::AfterEndMarker:
      return "after the end marker";
    case ItemRole::Lost:
      return "outside the layout (" + ExpectedText(iPlace) + " expected)";
    case ItemRole::Outside:
      break;
  }
  return "outside the layout";
}

// The state says what is expected now; the item is judged by it and the state then moves on for
// the next one. For example 2, text, text, 1, text, -1 gives log count, log 1, log 2, record
// count, label, end marker.
ItemPlace LayoutWalker::Place(ZAVStandIn::Streamer::Kind iKind, int32_t iInt) {
  const bool isInt = iKind == ZAVStandIn::Streamer::Kind::Int;
  switch (_State) {
    case State::LogCount:
      if (!isInt) return Lose(Expectation::LogCount);
      _Logs = iInt;
      _Next = 1;
      // With no logs announced the log state is skipped, so the next item is already judged as a
      // record count.
      _State = _Logs > 0 ? State::Log : State::RecordCount;
      return {_Logs > 0 ? ItemRole::LogCount : ItemRole::LogCountBelowOne};
    case State::Log:
      if (isInt) return Lose(Expectation::Log, _Next);
      // Compared before the increment below, while _Next is still this log's own number.
      if (_Next == _Logs) _State = State::RecordCount;
      return {ItemRole::Log, _Next++};
    case State::RecordCount:
      if (!isInt) return Lose(Expectation::RecordCountOrEndMarker);
      // Lets Ending tell a stream that stops among its records from one that stops before the
      // first of them.
      _SeenExpansion = true;
      if (iInt == -1) {
        _State = State::Done;
        return {ItemRole::EndMarker};
      }
      // The state stays as it is, so the next item is again a record count. -1 is below 1 too and
      // has to be tested before this.
      if (iInt < 1) return {ItemRole::RecordCountBelowOne};
      _Labels = iInt;
      _Next = 1;
      _State = State::Label;
      return {ItemRole::RecordCount};
    case State::Label:
      if (isInt) return Lose(Expectation::Label);
      // Summed over all records, unlike _Next, because the trailer holds one ordinal for each
      // label of the stream.
      ++_AllLabels;
      if (_Next++ == _Labels) _State = State::RecordCount;
      return {ItemRole::Label};
    // The trailer's roles go as far as its items have its form; what follows is only after the
    // end marker.
    case State::Done:
      if (!isInt || iInt != kTrailerMarker) break;
      _State = State::TrailerVersion;
      return {ItemRole::TrailerMarker};
    case State::TrailerVersion:
      if (!isInt) break;
      _State = State::TrailerRecords;
      return {ItemRole::TrailerVersion};
    case State::TrailerRecords:
      if (!isInt) break;
      _Next = 0;
      _State = State::Ordinal;
      return {ItemRole::TrailerRecords};
    case State::Ordinal:
      if (!isInt) break;
      // After 3 labels the next three integers are ordinals whatever their value, and the fourth
      // has to be -1. The range of ordinals is checked in ExactTrailer, not here.
      if (_Next++ < _AllLabels) return {ItemRole::Ordinal};
      if (iInt != -1) break;
      _State = State::AfterTrailer;
      return {ItemRole::TrailerEnd};
    case State::AfterTrailer:
    case State::Lost:
      return {ItemRole::Outside};
  }
  _State = State::AfterTrailer;
  return {ItemRole::AfterEndMarker};
}

// Lost is final: no later item leads out of it, so a walker reports the lost item and its
// expectation once.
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

// An item is a tag byte and a four-byte number, lowest byte first. An integer takes these 5 bytes;
// for a text the number is its length with the NUL, so "ab" has 3 there and takes 8 bytes. The
// text is a view into the form, which must outlive it.
bool ItemReader::Next(ItemView& oItem) {
  if (_Size < _At + 5) return false;
  const uint8_t* item = _Form + _At;
  // Widened before shifting: a byte of 0x80 or more shifted by 24 would not fit a signed int.
  const uint32_t value = uint32_t(item[1]) | uint32_t(item[2]) << 8 | uint32_t(item[3]) << 16 |
                         uint32_t(item[4]) << 24;
  oItem.Offset = _At;
  if (item[0] == ZAVStandIn::Streamer::IntTag) {
    oItem.Kind = ZAVStandIn::Streamer::Kind::Int;
    oItem.Int = int32_t(value);
    oItem.Text = std::string_view();
    _At += 5;
  } else {
    oItem.Kind = ZAVStandIn::Streamer::Kind::Text;
    oItem.Int = 0;
    oItem.Text = std::string_view(reinterpret_cast<const char*>(item + 5), value - 1);
    _At += 5 + size_t(value);
  }
  return true;
}

LayoutCounts CountLayout(const uint8_t* iForm, size_t iSize) {
  LayoutCounts counts;
  LayoutWalker walker;
  ItemReader reader(iForm, iSize);
  for (ItemView item; reader.Next(item);) {
    switch (walker.Place(item.Kind, item.Int).Role) {
      // Counts the logs found, not those announced: a count of 3 followed by two texts gives 2.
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

size_t BeforeTrailer(const uint8_t* iForm, size_t iSize) {
  LayoutWalker walker;
  ItemReader reader(iForm, iSize);
  for (ItemView item; reader.Next(item);)
    if (walker.Place(item.Kind, item.Int).Role == ItemRole::EndMarker) return reader.At();
  return iSize;
}

// Walks to the end marker noting each record's label count, then reads the trailer strictly with
// the same reader. Records of 2 and 1 labels with the ordinals 5, 3, 7 give {5, 3} and {7}. oValid
// stays false on every early return.
std::vector<std::vector<int32_t>> ExactTrailer(const uint8_t* iForm, size_t iSize, bool& oValid) {
  oValid = false;
  std::vector<long> lengths;  // of the records
  LayoutWalker walker;
  ItemReader reader(iForm, iSize);
  ItemView item;
  bool ended = false;
  while (!ended && reader.Next(item)) {
    const ItemPlace place = walker.Place(item.Kind, item.Int);
    if (place.Role == ItemRole::RecordCountBelowOne) return {};
    if (place.Role == ItemRole::RecordCount) lengths.push_back(item.Int);
    ended = place.Role == ItemRole::EndMarker;
  }
  // Not ended covers both a lost layout and items that ran out early.
  if (!ended || lengths.empty()) return {};
  // The marker, version and count, the ordinals, -1, and nothing more.
  auto nextInt = [&](int32_t& oValue) {
    if (!reader.Next(item) || item.Kind != ZAVStandIn::Streamer::Kind::Int) return false;
    oValue = item.Int;
    return true;
  };
  int32_t value = 0;
  if (!nextInt(value) || value != kTrailerMarker) return {};
  if (!nextInt(value) || value < kFirstTrailerVersion || value > kTrailerVersion) return {};
  if (!nextInt(value) || value < 0 || size_t(value) != lengths.size()) return {};
  std::vector<std::vector<int32_t>> ordinals;
  for (long length : lengths) {
    ordinals.emplace_back();
    for (long k = 0; k < length; ++k) {
      if (!nextInt(value) || value < 1 || value > kMaxOrdinal) return {};
      ordinals.back().push_back(value);
    }
  }
  // The last Next has to fail: a single item after the closing -1 rejects the whole trailer.
  if (!nextInt(value) || value != -1 || reader.Next(item)) return {};
  oValid = true;
  return ordinals;
}

void PutDump(const Session& iSession) {
  using Item = ZAVStandIn::Streamer::Item;
  auto isInt = [](const Item& iItem) { return iItem.ItemKind == ZAVStandIn::Streamer::Kind::Int; };
  // Values wider than this are not padded, so that one long log keeps the roles readable. The
  // widths come from a first pass, so that no line is kept.
  constexpr size_t kValueColumn = 32;
  size_t valueWidth = 0;
  for (const Item& item : iSession.Items) {
    const size_t size = isInt(item) ? std::to_string(item.Int).size() : QuotedSize(item.Text);
    if (size <= kValueColumn) valueWidth = std::max(valueWidth, size);
  }
  const size_t count = iSession.Items.size();
  // The count is also the largest position, so its digits set the column: of 12 items, the third
  // is shown as " 3".
  const size_t positionWidth = std::to_string(count).size();

  Put(Stream::Out, "# type " + iSession.Type + ", " + std::to_string(count) +
                       (count == 1 ? " item\n" : " items\n"));
  LayoutWalker walker;
  for (size_t i = 0; i < count; ++i) {
    const Item& item = iSession.Items[i];
    const std::string position = std::to_string(i + 1);
    const std::string value = isInt(item) ? std::to_string(item.Int) : QuoteText(item.Text);
    std::string line = std::string(positionWidth - position.size(), ' ') + position + "  ";
    line += isInt(item) ? "int   " : "text  ";
    line += value;
    if (value.size() < valueWidth) line += std::string(valueWidth - value.size(), ' ');
    line += "  " + RoleText(walker.Place(item)) + "\n";
    Put(Stream::Out, line);
  }
  const std::string ending = walker.Ending(count == 0);
  if (!ending.empty()) Put(Stream::Out, "# " + ending + "\n");
}

// Has to follow the same cases as QuoteText, or the dump's columns shift. The letter a, a quote
// and a tab take 2 + 1 + 2 + 4 = 9.
size_t QuotedSize(std::string_view iText) {
  size_t size = 2;
  for (unsigned char c : iText) size += c == '"' || c == '\\' ? 2 : c < 0x20 || c == 0x7F ? 4 : 1;
  return size;
}

std::string QuoteText(std::string_view iText) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  // Unsigned, so that bytes from 0x80 up pass unchanged; as negative chars they would count as
  // control bytes and index kHex below its start.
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
