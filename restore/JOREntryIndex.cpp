// The label list's index: interned labels in a seeded open-addressing table.
#include "restore/JOREntryIndex.h"

#include <cstring>
#include <stdexcept>

#include "ZAVListValZAVUnicodeString.h"
#include "restore/JORLabelHash.h"
#include "restore/JORPrefetch.h"
#include "restore/JORSameBytes.h"

namespace {

std::string_view ViewOf(const ZAVUnicodeString& iLabel) {
  return std::string_view(iLabel.CastToCharPtr(), size_t(iLabel.GetLengthInByte()));
}

}  // namespace

void JOREntryIndex::Clear(ZAVListValZAVUnicodeString& ioList) {
  ioList.RemoveAll(1);
  *this = JOREntryIndex();
  _List = &ioList;
}

void JOREntryIndex::Append(ZAVListValZAVUnicodeString& ioList, const ZAVUnicodeString& iLabel,
                           uint32_t iFromEnd) {
  if (!Indexes(ioList)) Rebuild(ioList);
  ioList.Append(iLabel);
  Add(ViewOf(iLabel), iFromEnd);
  _Groups = Groups::Stale;
}

bool JOREntryIndex::Indexes(const ZAVListValZAVUnicodeString& iList) const {
  return _List == &iList && _EntryLabel.size() == size_t(iList.Size());
}

void JOREntryIndex::Rebuild(const ZAVListValZAVUnicodeString& iList) {
  *this = JOREntryIndex();
  _List = &iList;
  const int size = iList.Size();
  _EntryLabel.reserve(size_t(size > 0 ? size : 0));
  for (int i = 1; i <= size; ++i) Add(ViewOf(iList[i]), kNoPlace);
  Flush();
}

void JOREntryIndex::Add(std::string_view iBytes, uint32_t iFromEnd) {
  Place* place = nullptr;
  if (iFromEnd != kNoPlace && iFromEnd < kMaxPlaces) {
    // A place no smaller than the last one starts a new record.
    if (_LastPlace == kNoPlace || iFromEnd >= _LastPlace) _Previous.swap(_Current);
    _LastPlace = iFromEnd;
    if (_Current.size() <= iFromEnd) _Current.resize(size_t(iFromEnd) + 1, Place{kNoLabel, 0});
    place = &_Current[iFromEnd];
    place->Id = kNoLabel;
    const Place before = iFromEnd < _Previous.size() ? _Previous[iFromEnd] : Place{kNoLabel, 0};
    if (before.Id != kNoLabel && (before.Id & kWaiting) == 0 &&
        JORBytes::Same(BytesAt(before.Word), iBytes)) {
      *place = before;
      _EntryLabel.push_back(before.Id);
      return;
    }
    if (before.Id != kNoLabel && (before.Id & kWaiting) != 0) {
      const uint32_t waiting = before.Id & ~kWaiting;
      const uint64_t begin = waiting == 0 ? 0 : _Pending[waiting - 1];
      if (JORBytes::Same(
              std::string_view(_PendingBytes.data() + begin, size_t(_Pending[waiting] - begin)),
              iBytes)) {
        *place = before;
        _SameAsWaiting.emplace_back(uint32_t(_EntryLabel.size()), waiting);
        _EntryLabel.push_back(kNoLabel);
        return;
      }
    }
  } else {
    _LastPlace = kNoPlace;
  }
  const uint64_t hash = JORLabelHash::Hash(iBytes);
  const Recent& recent = _Recent[size_t(hash) & (kRecent - 1)];
  if (recent.Id != kNoLabel && recent.Hash == hash &&
      JORBytes::Same(BytesAt(recent.Word), iBytes)) {
    _EntryLabel.push_back(recent.Id);
    if (place) *place = Place{recent.Id, recent.Word};
    return;
  }
  if (place) place->Id = kWaiting | uint32_t(_Pending.size());
  _PendingBytes.append(iBytes.data(), iBytes.size());
  _Pending.push_back(_PendingBytes.size());
  _PendingEntry.push_back(uint32_t(_EntryLabel.size()));
  _PendingHash.push_back(hash);
  _EntryLabel.push_back(kNoLabel);
  if (_Pending.size() == kBatch) Flush();
}

void JOREntryIndex::Flush() const {
  const size_t count = _Pending.size();
  if (count == 0) return;
  while ((_LabelAt.size() + count) * 2 > _Slots.size()) Grow();
  const size_t mask = _Slots.size() - 1;
  // The slots of the batch asked for together, then the labels in the slots of the same hash,
  // then each interned in entry order.
  for (size_t k = 0; k < count; ++k) JORPrefetch(&_Slots[uint32_t(_PendingHash[k]) & mask]);
  for (size_t k = 0; k < count; ++k) {
    const Slot& slot = _Slots[uint32_t(_PendingHash[k]) & mask];
    if (slot.At != 0 && slot.Tag == uint32_t(_PendingHash[k]))
      JORPrefetch(_Arena.data() + size_t(slot.At - 1) * kWord);
  }
  for (size_t k = 0; k < count; ++k) {
    const uint64_t begin = k == 0 ? 0 : _Pending[k - 1];
    const uint64_t hash = _PendingHash[k];
    const uint32_t id =
        Intern(std::string_view(_PendingBytes.data() + begin, size_t(_Pending[k] - begin)), hash);
    _EntryLabel[_PendingEntry[k]] = id;
    _Recent[size_t(hash) & (kRecent - 1)] = Recent{hash, id, _LabelAt[id]};
  }
  for (const auto& [entry, waiting] : _SameAsWaiting)
    _EntryLabel[entry] = _EntryLabel[_PendingEntry[waiting]];
  _SameAsWaiting.clear();
  for (std::vector<Place>* places : {&_Previous, &_Current})
    for (Place& at : *places)
      if (at.Id != kNoLabel && (at.Id & kWaiting) != 0) {
        at.Id = _EntryLabel[_PendingEntry[at.Id & ~kWaiting]];
        at.Word = _LabelAt[at.Id];
      }
  _Pending.clear();
  _PendingBytes.clear();
  _PendingEntry.clear();
  _PendingHash.clear();
}

std::string_view JOREntryIndex::BytesAt(uint32_t iWord) const {
  const char* at = _Arena.data() + size_t(iWord) * kWord;
  uint32_t size;
  std::memcpy(&size, at + 4, sizeof size);
  return std::string_view(at + kHead, size);
}

uint32_t JOREntryIndex::IdAt(uint32_t iWord) const {
  uint32_t id;
  std::memcpy(&id, _Arena.data() + size_t(iWord) * kWord, sizeof id);
  return id;
}

uint32_t JOREntryIndex::Find(std::string_view iBytes, uint64_t& ioProbes) const {
  Flush();
  if (_Slots.empty()) return kNoLabel;
  const uint64_t hash = JORLabelHash::Hash(iBytes);
  const Slot& slot = _Slots[Probe(uint32_t(hash) & (_Slots.size() - 1), hash, iBytes, ioProbes)];
  return slot.At == 0 ? kNoLabel : IdAt(slot.At - 1);
}

size_t JOREntryIndex::Probe(size_t iFrom, uint64_t iHash, std::string_view iBytes,
                            uint64_t& ioProbes) const {
  const size_t mask = _Slots.size() - 1;
  for (size_t at = iFrom;; at = (at + 1) & mask) {
    ++ioProbes;
    if (_Slots[at].At == 0 || Holds(_Slots[at], iHash, iBytes)) return at;
  }
}

void JOREntryIndex::FindAll(const char* iBytes, const uint64_t* iAt, size_t iCount, uint32_t* oIds,
                            uint64_t& ioProbes) const {
  Flush();
  if (_Slots.empty()) {
    for (size_t k = 0; k < iCount; ++k) oIds[k] = kNoLabel;
    return;
  }
  const size_t mask = _Slots.size() - 1;
  _Hashes.resize(iCount);
  _Homes.resize(iCount);
  // The home slots of all, then the first slot of each that is free or of the same hash, and
  // its label; then the bytes compared, probing on past a label of the same hash.
  for (size_t k = 0; k < iCount; ++k) {
    _Hashes[k] = JORLabelHash::Hash(std::string_view(iBytes + iAt[k], size_t(iAt[k + 1] - iAt[k])));
    JORPrefetch(&_Slots[uint32_t(_Hashes[k]) & mask]);
  }
  for (size_t k = 0; k < iCount; ++k) {
    const uint32_t tag = uint32_t(_Hashes[k]);
    size_t at = tag & mask;
    while (_Slots[at].At != 0 && _Slots[at].Tag != tag) {
      at = (at + 1) & mask;
      ++ioProbes;
    }
    _Homes[k] = at;
    if (_Slots[at].At != 0) JORPrefetch(_Arena.data() + size_t(_Slots[at].At - 1) * kWord);
  }
  for (size_t k = 0; k < iCount; ++k) {
    const std::string_view bytes(iBytes + iAt[k], size_t(iAt[k + 1] - iAt[k]));
    const Slot& slot = _Slots[Probe(_Homes[k], _Hashes[k], bytes, ioProbes)];
    oIds[k] = slot.At == 0 ? kNoLabel : IdAt(slot.At - 1);
  }
}

uint32_t JOREntryIndex::Intern(std::string_view iBytes, uint64_t iHash) const {
  const uint64_t hash = iHash;
  uint64_t probes = 0;
  const size_t at = Probe(uint32_t(hash) & (_Slots.size() - 1), hash, iBytes, probes);
  if (_Slots[at].At != 0) return IdAt(_Slots[at].At - 1);
  const uint32_t id = uint32_t(_LabelAt.size());
  const uint32_t size = uint32_t(iBytes.size());
  const size_t where = _Arena.size();
  const size_t word = where / kWord;
  if (word >= UINT32_MAX) throw std::length_error("JOREntryIndex: label arena full");
  char* const head = _Arena.Extend((kHead + iBytes.size() + kWord - 1) & ~(kWord - 1));
  std::memcpy(head, &id, 4);
  std::memcpy(head + 4, &size, 4);
  if (size != 0) std::memcpy(head + kHead, iBytes.data(), size);
  _LabelAt.push_back(uint32_t(word));
  _Slots[at] = Slot{uint32_t(hash), uint32_t(word + 1)};
  return id;
}

void JOREntryIndex::Grow() const {
  // Homes come from 32 bits of the hash. Four times the size, so that a label is moved about
  // a third of a time on average rather than once.
  if (_Slots.size() * 4 > (size_t(1) << 32))
    throw std::length_error("JOREntryIndex: too many labels");
  std::vector<Slot> slots(_Slots.empty() ? 16 : _Slots.size() * 4, Slot{0, 0});
  const size_t mask = slots.size() - 1;
  // The old slots in order from a free one, so that no run of taken slots wraps round: a slot of
  // home h goes to h plus a multiple of the old size, each of those runs written in ascending
  // order.
  const size_t old = _Slots.size();
  size_t start = 0;
  while (start < old && _Slots[start].At != 0) ++start;
  for (size_t k = 1; k <= old; ++k) {
    const Slot& slot = _Slots[(start + k) & (old - 1)];
    if (slot.At == 0) continue;
    size_t at = slot.Tag & mask;
    while (slots[at].At != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  _Slots.swap(slots);
}

JOREntryIndex::Range JOREntryIndex::EntriesOf(uint32_t iLabel) {
  Flush();
  if (_Groups == Groups::Stale) {
    // A pass often asks for one label only (a single root): its entries alone, by one scan.
    _ByLabel.clear();
    for (uint32_t e = 0; e < _EntryLabel.size(); ++e)
      if (_EntryLabel[e] == iLabel) _ByLabel.push_back(e + 1);
    _Groups = Groups::One;
    _OneLabel = iLabel;
  }
  if (_Groups == Groups::One) {
    if (iLabel == _OneLabel) return Range{0, uint32_t(_ByLabel.size())};
    // Another label: every group, by a counting sort of the entries (list order within each).
    _GroupStart.assign(size_t(Labels()) + 1, 0);
    for (uint32_t label : _EntryLabel) ++_GroupStart[label + 1];
    for (size_t k = 1; k < _GroupStart.size(); ++k) _GroupStart[k] += _GroupStart[k - 1];
    _ByLabel.resize(_EntryLabel.size());
    std::vector<uint32_t> next(_GroupStart.begin(), _GroupStart.end() - 1);
    for (uint32_t e = 0; e < _EntryLabel.size(); ++e) _ByLabel[next[_EntryLabel[e]]++] = e + 1;
    _Groups = Groups::All;
  }
  return Range{_GroupStart[iLabel], _GroupStart[iLabel + 1]};
}
