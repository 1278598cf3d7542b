// SPDX-License-Identifier: Apache-2.0
// The label list's index: each entry's label id, from the reading shortcuts or the label table.
#include "restore/JOREntryIndex.h"

#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORLabelHash.h"
#include "restore/JORSameBytes.h"

namespace {

std::string_view ViewOf(const ZAVUnicodeString& iLabel) {
  return std::string_view(iLabel.CastToCharPtr(), size_t(iLabel.GetLengthInByte()));
}

char Folded(char iByte) {
  return iByte >= 'A' && iByte <= 'Z' ? char(iByte - 'A' + 'a') : iByte;
}

}  // namespace

void JOREntryIndex::Clear(ZAVListValZAVUnicodeString& ioList) {
  ioList.RemoveAll(1);
  *this = JOREntryIndex();
  _List = &ioList;
}

std::string_view JOREntryIndex::KeyOf(std::string_view iBytes, std::string& ioFolded) const {
  if (!_Folds) return iBytes;
  ioFolded.assign(iBytes.data(), iBytes.size());
  for (char& c : ioFolded) c = Folded(c);
  return ioFolded;
}

bool JOREntryIndex::Bears(uint32_t iLabel, std::string_view iBytes) const {
  const std::string_view key = Bytes(iLabel);
  if (!_Folds) return key == iBytes;
  if (key.size() != iBytes.size()) return false;
  for (size_t i = 0; i < key.size(); ++i)
    if (key[i] != Folded(iBytes[i])) return false;
  return true;
}

void JOREntryIndex::Append(ZAVListValZAVUnicodeString& ioList, const ZAVUnicodeString& iLabel,
                           uint32_t iFromEnd) {
  if (!Indexes(ioList)) Rebuild(ioList);
  ioList.Append(iLabel);
  Add(ViewOf(iLabel), iFromEnd);
  _Groups.Stale();
}

JOREntryIndex::Appender::Appender(JOREntryIndex& ioIndex, ZAVListValZAVUnicodeString& ioList)
    : _Index(ioIndex), _List(ioList) {
  if (!_Index.Indexes(_List)) _Index.Rebuild(_List);
  _Index._Groups.Stale();
}

void JOREntryIndex::Appender::Append(const ZAVUnicodeString& iLabel, std::string_view iBytes,
                                     uint32_t iFromEnd) {
  _List.Append(iLabel);
  _Index.Add(iBytes, iFromEnd);
}

bool JOREntryIndex::Indexes(const ZAVListValZAVUnicodeString& iList) const {
  return _List == &iList && _EntryLabel.size() == size_t(iList.Size());
}

void JOREntryIndex::Rebuild(const ZAVListValZAVUnicodeString& iList) {
  const bool folds = _Folds;
  *this = JOREntryIndex();
  _Folds = folds;
  _List = &iList;
  const int size = iList.Size();
  _EntryLabel.reserve(size_t(size > 0 ? size : 0));
  for (int i = 1; i <= size; ++i) Add(ViewOf(iList[i]), kNoPlace);
  Build();
  SectionEnded();
}

void JOREntryIndex::Add(std::string_view iLabel, uint32_t iFromEnd) {
  const std::string_view key = KeyOf(iLabel, _Folded);
  if (!_Reading.Active()) {
    // Past the section, a label is looked up in the table; the first label read starts the
    // shortcuts.
    if (_Table.Searchable()) {
      _EntryLabel.push_back(_Table.Intern(key, JORLabelHash::Hash(key)));
      return;
    }
    _Reading.Start();
  }
  const uint32_t before = _Reading.StartEntry(iFromEnd);
  if (before != kNoLabel && JORBytes::Same(_Table.Bytes(before), key)) {
    _EntryLabel.push_back(before);
    _Reading.Took(before);
    return;
  }
  const uint64_t hash = JORLabelHash::Hash(key);
  JORReadShortcuts::Recent& recent = _Reading.RecentOf(hash);
  uint32_t id = recent.Id;
  if (id == kNoLabel || recent.Hash != hash || !JORBytes::Same(_Table.Bytes(id), key)) {
    id = _Table.Searchable() ? _Table.Intern(key, hash) : _Table.Fill(key, hash);
    recent = JORReadShortcuts::Recent{hash, id};
  }
  _EntryLabel.push_back(id);
  _Reading.Took(id);
}

void JOREntryIndex::Build() {
  const std::vector<uint32_t> first = _Table.Build();
  if (first.empty()) return;
  // A label read twice far apart: the entries, the recent labels and the places of the second
  // take the first's id; a guess that lands on the second finds the first in the table.
  for (size_t e = 0; e < _EntryLabel.size(); ++e) {
    const uint32_t id = _EntryLabel[e];
    if (first[id] != kNoLabel) _EntryLabel.Set(e, first[id]);
  }
  _Reading.Remap(first);
}

void JOREntryIndex::FindAll(const char* iBytes, const uint64_t* iAt, size_t iCount, uint32_t* oIds,
                            uint64_t& ioProbes, LookUp& ioScratch, uint32_t iGuess) const {
  // The labels' keys, from the first label's bytes on.
  const uint64_t origin = iAt[0];
  const char* const keys =
      KeyOf(std::string_view(iBytes + origin, size_t(iAt[iCount] - origin)), ioScratch.Folded)
          .data();
  _Table.FindAll(keys, origin, iAt, iCount, oIds, ioProbes, iGuess, ioScratch);
}
