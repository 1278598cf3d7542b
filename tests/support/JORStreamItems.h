// SPDX-License-Identifier: Apache-2.0
// Collaboration streams laid out item by item: the items, the two sections, and a streamer
// filled with them. No test framework needed.
#ifndef JORStreamItems_h
#define JORStreamItems_h

#include <cstdint>
#include <string>
#include <vector>

#include "ZAVStandInStreamer.h"

namespace JORSupport {

using Item = ZAVStandIn::Streamer::Item;
using Items = std::vector<Item>;
// The labels of one expansion record: the node's own, then its ancestors' up to the root.
using Record = std::vector<std::string>;

Item Int(int32_t iValue);
Item Text(std::string iText);

// A log section: L, then one text per log.
Items LogSection(const std::vector<std::string>& iLogs);
// An expansion section: each record as its count and labels, then the end marker.
Items Section(const std::vector<Record>& iRecords);
Items Concat(Items iFirst, const Items& iSecond);
// The exact-paths trailer that follows the end marker: marker, version, the record count, each
// record's ordinals (its node's first, its root's last), then -1.
Items Trailer(const std::vector<std::vector<int32_t>>& iOrdinals);

// Writes every item to the streamer; answers S_OK, or the first write's answer that was not S_OK
// (the items after it are still written).
HRESULT WriteItems(ZAVStandIn::Streamer& ioStreamer, const Items& iItems);

// The handle the module's operations take; shares the streamer.
ZAVIBBStreamer_var HandleOf(const ZAVStandIn::Streamer_var& iStreamer);

}  // namespace JORSupport

#endif
