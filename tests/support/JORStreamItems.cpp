// SPDX-License-Identifier: Apache-2.0
#include "JORStreamItems.h"

#include <utility>

#include "hostaccess/JORExactTrailer.h"

namespace JORSupport {

Item Int(int32_t iValue) {
  return Item{ZAVStandIn::Streamer::Kind::Int, iValue, std::string()};
}

Item Text(std::string iText) {
  return Item{ZAVStandIn::Streamer::Kind::Text, 0, std::move(iText)};
}

// The logs {"a", "b"} give 2, "a", "b"; no logs give a lone 0.
Items LogSection(const std::vector<std::string>& iLogs) {
  Items items{Int(static_cast<int32_t>(iLogs.size()))};
  for (const std::string& log : iLogs) items.push_back(Text(log));
  return items;
}

// The single record {"A", "R1"} gives 2, "A", "R1", -1. An empty record is written as 0 and an
// empty list as -1 alone; a record's count is not negative, so the end marker cannot be taken for
// one.
Items Section(const std::vector<Record>& iRecords) {
  Items items;
  for (const Record& record : iRecords) {
    items.push_back(Int(static_cast<int32_t>(record.size())));
    for (const std::string& label : record) items.push_back(Text(label));
  }
  items.push_back(Int(-1));
  return items;
}

Items Concat(Items iFirst, const Items& iSecond) {
  iFirst.insert(iFirst.end(), iSecond.begin(), iSecond.end());
  return iFirst;
}

// The ordinals {{0, 1}, {2}} give the marker, the version, 2, 0, 1, 2, -1. The lengths of the
// records are not written, so they have to match those of the expansion section's records.
Items Trailer(const std::vector<std::vector<int32_t>>& iOrdinals) {
  Items items = {Int(JORExactTrailer::kMarker), Int(JORExactTrailer::kVersion),
                 Int(int32_t(iOrdinals.size()))};
  for (const std::vector<int32_t>& record : iOrdinals)
    for (int32_t ordinal : record) items.push_back(Int(ordinal));
  items.push_back(Int(-1));
  return items;
}

HRESULT WriteItems(ZAVStandIn::Streamer& ioStreamer, const Items& iItems) {
  HRESULT first = S_OK;
  for (const Item& item : iItems) {
    // c_str() passes no length, so a text that holds a NUL is written only up to it.
    const HRESULT written = item.ItemKind == ZAVStandIn::Streamer::Kind::Int
                                ? ioStreamer.WriteInt(item.Int)
                                : ioStreamer.WriteString(item.Text.c_str());
    if (written != S_OK && first == S_OK) first = written;
  }
  return first;
}

ZAVIBBStreamer_var HandleOf(const ZAVStandIn::Streamer_var& iStreamer) {
  return ZAVIBBStreamer_var(iStreamer);
}

}  // namespace JORSupport
