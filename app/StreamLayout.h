// SPDX-License-Identifier: Apache-2.0
// The layout of the collaboration stream: the log count, the logs, path records (a record count,
// then that many labels) and the end marker. A walker gives each item its place in it; the dump
// of a session lists the items with the role texts of those places.
#ifndef CollabHostStreamLayout_h
#define CollabHostStreamLayout_h

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SessionCodec.h"
#include "ZAVStandInStreamer.h"

namespace CollabHost {

enum class ItemRole {
  LogCount,
  LogCountBelowOne,  // a reader stops here: no log, no record follows
  Log,
  RecordCount,
  RecordCountBelowOne,  // a record without labels; -1 is the end marker instead
  Label,
  EndMarker,
  // The exact-paths trailer after the end marker, as far as its items have its form.
  TrailerMarker,
  TrailerVersion,
  TrailerRecords,
  Ordinal,
  TrailerEnd,
  AfterEndMarker,
  Lost,     // the first item of the wrong kind; Expected tells what the layout wanted there
  Outside,  // every item after a lost one
};

// What the layout wanted where it was lost.
enum class Expectation { LogCount, Log, RecordCountOrEndMarker, Label };

struct ItemPlace {
  ItemRole Role = ItemRole::Outside;
  long LogNumber = 0;  // Log, and Lost where a log was expected: which one, from 1
  Expectation Expected = Expectation::LogCount;  // Lost only
};

// "log count", "log 2", "outside the layout (label expected)", ...: the role as dump shows it.
std::string RoleText(const ItemPlace& iPlace);

// Walks the items in stream order.
class LayoutWalker {
 public:
  ItemPlace Place(const ZAVStandIn::Streamer::Item& iItem) {
    return Place(iItem.ItemKind, iItem.Int);
  }
  ItemPlace Place(ZAVStandIn::Streamer::Kind iKind, int32_t iInt);
  // What the layout still expected when the items ran out, or "".
  std::string Ending(bool iEmpty) const;

 private:
  enum class State {
    LogCount,
    Log,
    RecordCount,
    Label,
    Done,
    TrailerVersion,
    TrailerRecords,
    Ordinal,
    AfterTrailer,
    Lost
  };

  ItemPlace Lose(Expectation iExpected, long iLogNumber = 0);

  State _State = State::LogCount;
  long _Logs = 0;
  long _Labels = 0;
  long _Next = 0;
  bool _SeenExpansion = false;
  long _AllLabels = 0;  // labels of every record
};

// The exact-paths trailer (docs/stream-format.md): its marker, versions and largest ordinal.
constexpr int32_t kTrailerMarker = int32_t(0xFEDCBA98);
constexpr int32_t kFirstTrailerVersion = 1;
constexpr int32_t kTrailerVersion = 2;
constexpr int32_t kMaxOrdinal = int32_t(1) << 24;

// The items of a streamer's byte form (header included) one at a time, a text as a view of its
// bytes, nothing copied. The form must be one the streamer accepts (Load or Inspect checked it).
struct ItemView {
  ZAVStandIn::Streamer::Kind Kind = ZAVStandIn::Streamer::Kind::Int;
  int32_t Int = 0;        // for Kind::Int
  std::string_view Text;  // for Kind::Text, without its NUL
  size_t Offset = 0;      // of the item's tag in the form
};
class ItemReader {
 public:
  ItemReader(const uint8_t* iForm, size_t iSize) : _Form(iForm), _Size(iSize) {}
  // False past the last item.
  bool Next(ItemView& oItem);
  // Where the item after the last one read begins.
  size_t At() const { return _At; }

 private:
  const uint8_t* _Form;
  size_t _Size;
  size_t _At = ZAVStandIn::Streamer::HeaderSize;
};

// The ordinals of a session's exact-paths trailer, record by record and each from the record's
// node up to its root, when the trailer is one the plug-in restores by: every record read whole,
// marker and version known, its count the records', every ordinal from 1 to kMaxOrdinal, -1
// after the last, nothing after that. Empty otherwise. iForm: the streamer's byte form.
std::vector<std::vector<int32_t>> ExactTrailer(const uint8_t* iForm, size_t iSize, bool& oValid);
// The byte form's size up to the end of its end marker: what a capture without the trailer
// writes; iSize when there is no end marker.
size_t BeforeTrailer(const uint8_t* iForm, size_t iSize);

// The log texts, path records and end marker found where the layout places them.
struct LayoutCounts {
  long Logs = 0;
  long Records = 0;
  bool EndMarker = false;
};
LayoutCounts CountLayout(const uint8_t* iForm, size_t iSize);

// One line per streamer item: position, kind, value and role in the collaboration stream,
// after a comment line with the type. Items that do not fit the layout are marked so. Written
// to standard output a line at a time.
void PutDump(const Session& iSession);

// A text in double quotes, with \" \\ and \xHH for control bytes; QuotedSize is its size.
std::string QuoteText(std::string_view iText);
size_t QuotedSize(std::string_view iText);

}  // namespace CollabHost

#endif
