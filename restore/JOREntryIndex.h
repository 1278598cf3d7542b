// SPDX-License-Identifier: Apache-2.0
// The label list of a join and its index, changed together: the extension appends and clears
// through here only, so the index is always the list's. Each distinct label has an id; an entry
// is its label's id, and the entries of each label can be listed in list order.
#ifndef JOREntryIndex_h
#define JOREntryIndex_h

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "restore/JORGrowBuffer.h"
#include "restore/JORPackedIds.h"
#include "restore/JORSameBytes.h"

class ZAVListValZAVUnicodeString;
class ZAVUnicodeString;

class JOREntryIndex {
 public:
  static constexpr uint32_t kNoLabel = UINT32_MAX;

  // Empties the list and the index.
  void Clear(ZAVListValZAVUnicodeString& ioList);
  // Appends iLabel to the list and indexes its bytes. iFromEnd, when given, is the label's place
  // in its record counted from the record's last label (0): the labels of a record's ancestors
  // come again at the same place in the records that follow, and are found there first.
  static constexpr uint32_t kNoPlace = UINT32_MAX;
  void Append(ZAVListValZAVUnicodeString& ioList, const ZAVUnicodeString& iLabel,
              uint32_t iFromEnd = kNoPlace);
  // Appends many labels in a row: the list is checked once, when the appender is made, and
  // nothing else may change it while the appender lives.
  class Appender {
   public:
    Appender(JOREntryIndex& ioIndex, ZAVListValZAVUnicodeString& ioList);
    // As Append, with iBytes the bytes iLabel was just made from (its narrow form).
    void Append(const ZAVUnicodeString& iLabel, std::string_view iBytes, uint32_t iFromEnd);

   private:
    JOREntryIndex& _Index;
    ZAVListValZAVUnicodeString& _List;
  };
  // Labels are keys as they are, or, for a host whose Compare ignores ASCII letter case, with
  // those letters in lower case: every label read, looked up or compared is folded first. Kept by
  // Rebuild, the caller rebuilding after a change; Clear takes labels as they are again, for an
  // exact-paths trailer counts a node's siblings by their bytes, as the capture did.
  void SetFolding(bool iFolds) { _Folds = iFolds; }
  bool Folds() const { return _Folds; }
  // Whether iBytes, as a key, is label iLabel's.
  bool Bears(uint32_t iLabel, std::string_view iBytes) const {
    return Bytes(iLabel) == KeyOf(iBytes);
  }
  // Whether this indexes iList as it is now; Rebuild when not (a list changed some other way).
  bool Indexes(const ZAVListValZAVUnicodeString& iList) const;
  void Rebuild(const ZAVListValZAVUnicodeString& iList);

  uint32_t Count() const { return uint32_t(_EntryLabel.size()); }
  // The label id of entry iEntry, from 1.
  uint32_t LabelOf(uint32_t iEntry) const {
    if (!_Built) Build();
    return _EntryLabel[iEntry - 1];
  }
  // One more than the largest label id (ids of labels found twice while reading stay unused).
  uint32_t Labels() const {
    if (!_Built) Build();
    return uint32_t(_LabelAt.size() - 1);
  }
  std::string_view Bytes(uint32_t iLabel) const {
    return std::string_view(_Arena.data() + _LabelAt[iLabel],
                            _LabelAt[iLabel + 1] - _LabelAt[iLabel]);
  }

  // The id of a label's bytes, or kNoLabel when no entry bears it. ioProbes counts the slots
  // looked at, for the caller's budget.
  uint32_t Find(std::string_view iLabel, uint64_t& ioProbes) const;
  // The ids of iCount labels at once (label k is iBytes[iAt[k], iAt[k + 1])): their slots are
  // asked for together, so that the misses of a node's children overlap.
  // iGuess, when not kNoLabel, is the id that label 0 likely has: a node's children were read
  // in the records that follow its own, so each child's label often has the id after the one
  // before. A guess is taken when the bytes are the same, without a look into the table.
  void FindAll(const char* iBytes, const uint64_t* iAt, size_t iCount, uint32_t* oIds,
               uint64_t& ioProbes, uint32_t iGuess = kNoLabel) const;

  // The entries of label iLabel in list order: the first, then the one after each, 0 past the
  // last; good until another label is asked or the list changes. Linear in the list for each
  // state of it: the first label asked is found by one scan, and any other makes the groups of
  // all labels.
  uint32_t FirstEntry(uint32_t iLabel);
  uint32_t NextEntry(uint32_t iLabel, uint32_t iEntry) const;

  // The label table's slots at most taken, as a share of them (kMaxLoad[0] / kMaxLoad[1]): a
  // search probes until it meets a free one.
  static constexpr size_t kMaxLoad[2] = {5, 8};
  // The slots taken and all of them, for tests; linear in the table.
  std::pair<size_t, size_t> TableLoad() const;

 private:
  // The labels' bytes are in the arena one after the other, label k from _LabelAt[k] to
  // _LabelAt[k + 1]: offsets in 32 bits, so the arena holds at most 4 GiB of distinct labels.
  // A slot is one word, 0 when free: the label's id plus one in its low _IdBits bits, and above
  // them as many high bits of the upper half of its hash, compared before the bytes. Its home
  // comes from the lower half (JORHomeOf), so a slot does not tell it: a table made larger, or
  // with more room for ids, hashes its labels again from the arena.
  uint32_t CheckOf(uint64_t iHash) const { return uint32_t(iHash >> 32) >> _IdBits; }
  uint32_t SlotOf(uint64_t iHash, uint32_t iId) const {
    return CheckOf(iHash) << _IdBits | (iId + 1);
  }
  uint32_t IdIn(uint32_t iSlot) const { return (iSlot & _IdMask) - 1; }
  bool Holds(uint32_t iSlot, uint64_t iHash, std::string_view iBytes) const {
    return (iSlot >> _IdBits) == CheckOf(iHash) && JORBytes::Same(Bytes(IdIn(iSlot)), iBytes);
  }
  // The id bits of a table of iSlots slots for iLabels labels: room for every label it may take
  // before it grows, at most 31 (a list holds fewer than 2^31 entries).
  static unsigned IdBitsFor(size_t iSlots, size_t iLabels);
  // iBytes as a key: themselves, or folded into _Folded.
  std::string_view KeyOf(std::string_view iBytes) const;
  // The id a label read twice far apart has for good: its first one.
  uint32_t FirstOf(uint32_t iLabel) const;
  size_t Next(size_t iAt) const { return iAt + 1 == _Slots.size() ? 0 : iAt + 1; }
  // The slot, from iFrom on, that holds iBytes, or the free one where the search ends.
  size_t Probe(size_t iFrom, uint64_t iHash, std::string_view iBytes, uint64_t& ioProbes) const;
  uint32_t Intern(std::string_view iBytes, uint64_t iHash) const;
  // The table made again at iSize slots and iIdBits id bits, every label's hash computed again.
  void Relayout(size_t iSize, unsigned iIdBits) const;
  // A list is read before it is searched: its new labels get ids as they come, in the arena
  // with their hashes, and the table is built once, when first searched, its slots filled in
  // their order. A label met again far from where it was first met gets a second id there; the
  // build makes it the first one's. Labels appended after that are interned one at a time.
  void Build() const;
  // One entry's label: found at its place in the record before, among the recent ones, or new.
  void Add(std::string_view iLabel, uint32_t iFromEnd);
  // A label's bytes into the arena, with a new id.
  uint32_t NewLabel(std::string_view iBytes) const;

  const ZAVListValZAVUnicodeString* _List = nullptr;
  bool _Folds = false;
  mutable std::string _Folded;  // scratch of KeyOf and FindAll
  // The build fills these in when first searched: the index's own, kept up by the const readers.
  mutable JORPackedIds _EntryLabel;
  mutable JORGrowBuffer<char> _Arena;
  mutable std::vector<uint32_t> _LabelAt = std::vector<uint32_t>(1, 0);
  // The labels found twice by the build, each beside its first, by id: none in most lists.
  mutable std::vector<std::pair<uint32_t, uint32_t>> _Again;
  // Open addressing at most kMaxLoad full, homes by JORHomeOf.
  mutable std::vector<uint32_t> _Slots;
  mutable unsigned _IdBits = 31;
  mutable uint32_t _IdMask = (uint32_t(1) << 31) - 1;
  mutable bool _Built = true;  // every label is in the table
  // While not built: the hashes of the labels from _FirstNew on, and the first entry read since.
  mutable std::vector<uint64_t> _NewHash;
  mutable uint32_t _FirstNew = 0;
  uint32_t _FirstNewEntry = 0;
  // The labels met last, by their hash's low bits: an ancestor's label comes again and again in
  // the records below it, and is found here without a look into the table.
  static constexpr size_t kRecent = 1024;
  struct Recent {
    uint64_t Hash = 0;
    uint32_t Id = kNoLabel;
  };
  mutable std::vector<Recent> _Recent = std::vector<Recent>(kRecent);
  // By place from the end: the ids of the labels of the record before, and of this one so far.
  // The two of a place side by side, at 2 place + side; the side of this record flips as a
  // record starts.
  static constexpr uint32_t kMaxPlaces = 4096;
  mutable std::vector<uint32_t> _Places;
  uint32_t _Side = 0;
  uint32_t _LastPlace = kNoPlace;
  // Entries grouped by label, made when first asked after a change: those of one label, or of
  // all of them. One label's entries are a bit an entry when it bears more than one in 32 (a
  // single root's label is often on every record), else a list.
  enum class Groups : uint8_t { Stale, One, All };
  void Group(uint32_t iLabel);
  // Where entry iEntry is in _ByLabel from iFrom on, the next place when it is not there.
  uint32_t PlaceIn(uint32_t iFrom, uint32_t iEnd, uint32_t iEntry) const;
  Groups _Groups = Groups::Stale;
  uint32_t _OneLabel = kNoLabel;
  std::vector<uint64_t> _Bits;  // of _OneLabel, bit e - 1 for entry e; or empty
  std::vector<uint32_t> _GroupStart;
  std::vector<uint32_t> _ByLabel;
  mutable uint32_t _Cursor = 0;  // the place in _ByLabel of the entry given last
  // Scratch of FindAll.
  mutable std::vector<uint64_t> _Hashes;
  mutable std::vector<size_t> _Homes;
  mutable std::vector<uint32_t> _Missed;
};

#endif
