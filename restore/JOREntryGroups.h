// SPDX-License-Identifier: Apache-2.0
// The entries of each label in list order, for the passes: made when a pass first asks after the
// list changed, of one label or of all of them, and kept until the list changes again. One
// label's entries are a bit an entry when it bears more than one in 32 (a single root's label is
// often on every record), else a list. Its owner marks it stale at every change of the list.
#ifndef JOREntryGroups_h
#define JOREntryGroups_h

#include <cstdint>
#include <vector>

#include "restore/JORPackedIds.h"

class JOREntryGroups {
 public:
  void Stale() { _Made = Made::None; }
  // The first entry (from 1) of label iLabel among iEntries (entry e's label id at e - 1, every id
  // below iLabels), 0 when none. Linear in the list for each state of it: the first label asked
  // is found by one scan, and any other makes the groups of all labels.
  uint32_t First(const JORPackedIds& iEntries, uint32_t iLabels, uint32_t iLabel);
  // The entry of iLabel after iEntry, 0 past the last; good until another label is asked through
  // First or the list changes.
  uint32_t Next(uint32_t iLabel, uint32_t iEntry);

 private:
  enum class Made : uint8_t { None, One, All };
  void Make(const JORPackedIds& iEntries, uint32_t iLabels, uint32_t iLabel);
  // Where entry iEntry is in _ByLabel from iFrom on, the next place when it is not there.
  uint32_t PlaceIn(uint32_t iFrom, uint32_t iEnd, uint32_t iEntry) const;

  Made _Made = Made::None;
  uint32_t _OneLabel = UINT32_MAX;
  std::vector<uint64_t> _Bits;  // of _OneLabel, bit e - 1 for entry e; or empty
  std::vector<uint32_t> _GroupStart;
  std::vector<uint32_t> _ByLabel;
  uint32_t _Cursor = 0;  // the place in _ByLabel of the entry given last
};

#endif
