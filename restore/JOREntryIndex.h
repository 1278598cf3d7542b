// SPDX-License-Identifier: Apache-2.0
// The label list of a join and its index, changed together: the extension appends and clears
// through here only, so the index is always the list's. Each distinct label has an id; an entry
// is its label's id, and the entries of each label can be listed in list order. It owns three
// parts, each of its own lifetime: the label table (JORLabelTable, built once the list is read),
// the reading shortcuts (JORReadShortcuts, dropped when the section ends) and the groups of
// entries by label (JOREntryGroups, made by the passes, stale when the list changes).
#ifndef JOREntryIndex_h
#define JOREntryIndex_h

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "restore/JOREntryGroups.h"
#include "restore/JORLabelTable.h"
#include "restore/JORPackedIds.h"
#include "restore/JORReadShortcuts.h"

class ZAVListValZAVUnicodeString;
class ZAVUnicodeString;

class JOREntryIndex {
 public:
  static constexpr uint32_t kNoLabel = JORLabelTable::kNoLabel;
  // A look-up's scratch, kept by the caller so that a look-up changes nothing here.
  using LookUp = JORLabelTable::LookUp;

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
  // The labels read from the first append after a Clear are given ids as they come and put in
  // the table by Build, sized once and filled in the order of home slots; a label read twice far
  // apart takes its first id there. The searches below, LabelOf and FirstEntry need it built;
  // labels appended after it are interned one at a time. Build does nothing when built.
  void Build();
  // The section is read: the reading shortcuts are let go (their memory freed), whether or not
  // the table is built yet. Appends after it look into the table alone.
  void SectionEnded() noexcept { _Reading.Drop(); }
  bool Reading() const { return _Reading.Active(); }

  // Labels are keys as they are, or, for a host whose Compare ignores ASCII letter case, with
  // those letters in lower case: every label read, looked up or compared is folded first. Kept by
  // Rebuild, the caller rebuilding after a change; Clear takes labels as they are again, for an
  // exact-paths trailer counts a node's siblings by their bytes, as the capture did.
  void SetFolding(bool iFolds) { _Folds = iFolds; }
  bool Folds() const { return _Folds; }
  // Whether iBytes, as a key, is label iLabel's.
  bool Bears(uint32_t iLabel, std::string_view iBytes) const;
  // Whether this indexes iList as it is now; Rebuild when not (a list changed some other way).
  // Rebuild reads the list again and builds.
  bool Indexes(const ZAVListValZAVUnicodeString& iList) const;
  void Rebuild(const ZAVListValZAVUnicodeString& iList);

  uint32_t Count() const { return uint32_t(_EntryLabel.size()); }
  // The label id of entry iEntry, from 1; built only.
  uint32_t LabelOf(uint32_t iEntry) const { return _EntryLabel[iEntry - 1]; }
  // One more than the largest label id (ids of labels found twice while reading stay unused).
  uint32_t Labels() const { return _Table.Labels(); }
  std::string_view Bytes(uint32_t iLabel) const { return _Table.Bytes(iLabel); }

  // The id of a label's bytes, or kNoLabel when no entry bears it. ioProbes counts the slots
  // looked at, for the caller's budget.
  uint32_t Find(std::string_view iLabel, uint64_t& ioProbes, LookUp& ioScratch) const {
    return _Table.Find(KeyOf(iLabel, ioScratch.Folded), ioProbes);
  }
  // The ids of iCount labels at once (label k is iBytes[iAt[k], iAt[k + 1])): their slots are
  // asked for together, so that the misses of a node's children overlap.
  // iGuess, when not kNoLabel, is the id that label 0 likely has: a node's children were read
  // in the records that follow its own, so each child's label often has the id after the one
  // before. A guess is taken when the bytes are the same, without a look into the table.
  void FindAll(const char* iBytes, const uint64_t* iAt, size_t iCount, uint32_t* oIds,
               uint64_t& ioProbes, LookUp& ioScratch, uint32_t iGuess = kNoLabel) const;

  // The entries of label iLabel in list order: the first, then the one after each, 0 past the
  // last; good until another label is asked or the list changes (JOREntryGroups).
  uint32_t FirstEntry(uint32_t iLabel) { return _Groups.First(_EntryLabel, Labels(), iLabel); }
  uint32_t NextEntry(uint32_t iLabel, uint32_t iEntry) { return _Groups.Next(iLabel, iEntry); }

  static constexpr size_t kMaxLoad[2] = {JORLabelTable::kMaxLoad[0], JORLabelTable::kMaxLoad[1]};
  // The slots taken and all of them, for tests; linear in the table.
  std::pair<size_t, size_t> TableLoad() const { return _Table.Load(); }

 private:
  // iBytes as a key: themselves, or folded into ioFolded.
  std::string_view KeyOf(std::string_view iBytes, std::string& ioFolded) const;
  // One entry's label: found at its place in the record before, among the recent ones, in the
  // table once built, or new.
  void Add(std::string_view iLabel, uint32_t iFromEnd);

  const ZAVListValZAVUnicodeString* _List = nullptr;
  bool _Folds = false;
  JORPackedIds _EntryLabel;
  JORLabelTable _Table;
  JORReadShortcuts _Reading;
  JOREntryGroups _Groups;
  std::string _Folded;  // scratch of Add
};

#endif
