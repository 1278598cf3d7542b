// The label list's index: interned labels in a seeded open-addressing table.
#include "restore/JOREntryIndex.h"

#include "ZAVListValZAVUnicodeString.h"
#include "restore/JORLabelHash.h"

void JOREntryIndex::Clear(ZAVListValZAVUnicodeString& ioList) {
  ioList.RemoveAll(1);
  *this = JOREntryIndex();
  _List = &ioList;
}

void JOREntryIndex::Append(ZAVListValZAVUnicodeString& ioList, const ZAVUnicodeString& iLabel) {
  if (_List != &ioList || _EntryLabel.size() != size_t(ioList.Size())) Rebuild(ioList);
  ioList.Append(iLabel);
  _EntryLabel.push_back(
      Intern(std::string_view(iLabel.CastToCharPtr(), size_t(iLabel.GetLengthInByte()))));
  _GroupsFresh = false;
}

bool JOREntryIndex::Indexes(const ZAVListValZAVUnicodeString& iList) const {
  return _List == &iList && _EntryLabel.size() == size_t(iList.Size());
}

void JOREntryIndex::Rebuild(const ZAVListValZAVUnicodeString& iList) {
  *this = JOREntryIndex();
  _List = &iList;
  const int size = iList.Size();
  _EntryLabel.reserve(size_t(size > 0 ? size : 0));
  for (int i = 1; i <= size; ++i) {
    const ZAVUnicodeString& label = iList[i];
    _EntryLabel.push_back(
        Intern(std::string_view(label.CastToCharPtr(), size_t(label.GetLengthInByte()))));
  }
}

uint32_t JOREntryIndex::Find(std::string_view iBytes, uint64_t& ioProbes) const {
  if (_Slots.empty()) return kNoLabel;
  const uint64_t hash = JORLabelHash::Hash(iBytes);
  const size_t mask = _Slots.size() - 1;
  for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
    ++ioProbes;
    const uint64_t slot = _Slots[at];
    if (slot == 0) return kNoLabel;
    const uint32_t id = uint32_t(slot) - 1;
    if (uint32_t(slot >> 32) == Tag(hash) && Bytes(id) == iBytes) return id;
  }
}

uint32_t JOREntryIndex::Intern(std::string_view iBytes) {
  if ((Labels() + 1) * 2 > _Slots.size()) Grow();
  const uint64_t hash = JORLabelHash::Hash(iBytes);
  const size_t mask = _Slots.size() - 1;
  size_t at = size_t(hash) & mask;
  for (;; at = (at + 1) & mask) {
    const uint64_t slot = _Slots[at];
    if (slot == 0) break;
    const uint32_t id = uint32_t(slot) - 1;
    if (uint32_t(slot >> 32) == Tag(hash) && Bytes(id) == iBytes) return id;
  }
  const uint32_t id = Labels();
  _Bytes.append(iBytes.data(), iBytes.size());
  _Offsets.push_back(_Bytes.size());
  _Slots[at] = (uint64_t(Tag(hash)) << 32) | (uint64_t(id) + 1);
  return id;
}

void JOREntryIndex::Grow() {
  std::vector<uint64_t> slots(_Slots.empty() ? 16 : _Slots.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t id = 0; id < Labels(); ++id) {
    const uint64_t hash = JORLabelHash::Hash(Bytes(id));
    size_t at = size_t(hash) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = (uint64_t(Tag(hash)) << 32) | (uint64_t(id) + 1);
  }
  _Slots.swap(slots);
}

JOREntryIndex::Range JOREntryIndex::EntriesOf(uint32_t iLabel) {
  if (!_GroupsFresh) {
    // Counting sort of the entries by label: list order within each label.
    _GroupStart.assign(size_t(Labels()) + 1, 0);
    for (uint32_t label : _EntryLabel) ++_GroupStart[label + 1];
    for (size_t k = 1; k < _GroupStart.size(); ++k) _GroupStart[k] += _GroupStart[k - 1];
    _ByLabel.resize(_EntryLabel.size());
    std::vector<uint32_t> next(_GroupStart.begin(), _GroupStart.end() - 1);
    for (uint32_t e = 0; e < _EntryLabel.size(); ++e) _ByLabel[next[_EntryLabel[e]]++] = e + 1;
    _GroupsFresh = true;
  }
  return Range{_GroupStart[iLabel], _GroupStart[iLabel + 1]};
}
