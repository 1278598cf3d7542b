// SPDX-License-Identifier: Apache-2.0
// The label list's index: interned labels in a seeded open-addressing table.
#include "restore/JOREntryIndex.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORLabelHash.h"
#include "restore/JORHomeOrder.h"
#include "restore/JORPrefetch.h"
#include "restore/JORSameBytes.h"

namespace {

// The place of the lowest bit set in a word that has one.
size_t LowestBit(uint64_t iBits) {
#if defined(__GNUC__)
  return size_t(__builtin_ctzll(iBits));
#else
  size_t at = 0;
  while ((iBits & 1) == 0) {
    iBits >>= 1;
    ++at;
  }
  return at;
#endif
}

std::string_view ViewOf(const ZAVUnicodeString& iLabel) {
  return std::string_view(iLabel.CastToCharPtr(), size_t(iLabel.GetLengthInByte()));
}

}  // namespace

void JOREntryIndex::Clear(ZAVListValZAVUnicodeString& ioList) {
  ioList.RemoveAll(1);
  *this = JOREntryIndex();
  _List = &ioList;
}

std::string_view JOREntryIndex::KeyOf(std::string_view iBytes) const {
  if (!_Folds) return iBytes;
  _Folded.assign(iBytes.data(), iBytes.size());
  for (char& c : _Folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return _Folded;
}

void JOREntryIndex::Append(ZAVListValZAVUnicodeString& ioList, const ZAVUnicodeString& iLabel,
                           uint32_t iFromEnd) {
  if (!Indexes(ioList)) Rebuild(ioList);
  ioList.Append(iLabel);
  Add(ViewOf(iLabel), iFromEnd);
  _Groups = Groups::Stale;
}

JOREntryIndex::Appender::Appender(JOREntryIndex& ioIndex, ZAVListValZAVUnicodeString& ioList)
    : _Index(ioIndex), _List(ioList) {
  if (!_Index.Indexes(_List)) _Index.Rebuild(_List);
  _Index._Groups = Groups::Stale;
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
}

void JOREntryIndex::Add(std::string_view iLabel, uint32_t iFromEnd) {
  const std::string_view key = KeyOf(iLabel);
  uint32_t* place = nullptr;
  if (iFromEnd != kNoPlace && iFromEnd < kMaxPlaces) {
    // A place no smaller than the last one starts a new record.
    if (_LastPlace == kNoPlace || iFromEnd >= _LastPlace) _Side ^= 1;
    _LastPlace = iFromEnd;
    const size_t at = 2 * size_t(iFromEnd);
    if (_Places.size() <= at + 1) _Places.resize(at + 2, kNoLabel);
    place = &_Places[at + _Side];
    const uint32_t before = _Places[at + (_Side ^ 1)];
    if (before != kNoLabel && JORBytes::Same(Bytes(before), key)) {
      *place = before;
      _EntryLabel.push_back(before);
      return;
    }
  } else {
    _LastPlace = kNoPlace;
  }
  const uint64_t hash = JORLabelHash::Hash(key);
  Recent& recent = _Recent[size_t(hash) & (kRecent - 1)];
  uint32_t id = recent.Id;
  if (id == kNoLabel || recent.Hash != hash || !JORBytes::Same(Bytes(id), key)) {
    if (_Built && !_Slots.empty()) {
      id = Intern(key, hash);
    } else {
      if (_Built) {
        _Built = false;
        _FirstNew = uint32_t(_LabelAt.size() - 1);
        _FirstNewEntry = uint32_t(_EntryLabel.size());
      }
      id = NewLabel(key);
      _NewHash.push_back(hash);
    }
    recent = Recent{hash, id};
  }
  _EntryLabel.push_back(id);
  if (place) *place = id;
}

uint32_t JOREntryIndex::NewLabel(std::string_view iBytes) const {
  const uint32_t id = uint32_t(_LabelAt.size() - 1);
  if (iBytes.size() > UINT32_MAX - _Arena.size() || id == kNoLabel - 1)
    throw std::length_error("JOREntryIndex: label arena full");
  // The end first: an arena that cannot grow leaves both as they were.
  _LabelAt.push_back(uint32_t(_Arena.size() + iBytes.size()));
  try {
    if (!iBytes.empty()) std::memcpy(_Arena.Extend(iBytes.size()), iBytes.data(), iBytes.size());
  } catch (...) {
    _LabelAt.pop_back();
    throw;
  }
  return id;
}

uint32_t JOREntryIndex::FirstOf(uint32_t iLabel) const {
  if (_Again.empty()) return iLabel;
  const auto at =
      std::lower_bound(_Again.begin(), _Again.end(), std::pair<uint32_t, uint32_t>(iLabel, 0));
  return at != _Again.end() && at->first == iLabel ? at->second : iLabel;
}

void JOREntryIndex::Build() const {
  if (_Built) return;
  _Built = true;
  const size_t count = _NewHash.size();
  // The table is empty here: sized once, to the labels with room for a sixteenth more, then
  // filled in the order of home slots, so that its pages are written one after the other rather
  // than at random.
  const size_t size = 16 + count * kMaxLoad[1] / kMaxLoad[0] + count / 16;
  if (size > (size_t(1) << 32)) throw std::length_error("JOREntryIndex: too many labels");
  _Slots.assign(size, 0);
  _IdBits = IdBitsFor(size, _LabelAt.size());
  _IdMask = (uint32_t(1) << _IdBits) - 1;
  // Each label as its home's half of the hash and its slot less one, in home order; _NewHash
  // becomes the items in place.
  std::vector<uint64_t>& items = _NewHash;
  for (size_t k = 0; k < count; ++k)
    items[k] = (uint64_t(uint32_t(items[k])) << 32) | (SlotOf(items[k], _FirstNew + k) - 1);
  JORSortByHome(items, size);
  // Equal labels share a home and a check, so a later one finds the first on its way to a free
  // slot; home order keeps ids in order within a home, so the first is the one of the smaller id.
  std::vector<uint32_t> same;  // for each new label, the id of the first equal one, if any
  for (uint64_t item : items) {
    const uint32_t slot = uint32_t(item) + 1;
    const uint32_t id = IdIn(slot);
    for (size_t at = JORHomeOf(uint32_t(item >> 32), size);; at = Next(at)) {
      uint32_t& taken = _Slots[at];
      if (taken == 0) {
        taken = slot;
        break;
      }
      if ((taken >> _IdBits) == (slot >> _IdBits) &&
          JORBytes::Same(Bytes(IdIn(taken)), Bytes(id))) {
        if (same.empty()) same.assign(count, kNoLabel);
        same[id - _FirstNew] = IdIn(taken);
        break;
      }
    }
  }
  std::vector<uint64_t>().swap(_NewHash);
  if (same.empty()) return;
  // A label read twice far apart: the entries, the recent labels and the places of the second
  // take the first's id, and a guess that lands on the second finds the first.
  const auto first = [&](uint32_t iId) {
    return iId != kNoLabel && iId >= _FirstNew && same[iId - _FirstNew] != kNoLabel
               ? same[iId - _FirstNew]
               : iId;
  };
  for (size_t e = _FirstNewEntry; e < _EntryLabel.size(); ++e)
    _EntryLabel.Set(e, first(_EntryLabel[e]));
  for (Recent& recent : _Recent) recent.Id = first(recent.Id);
  for (uint32_t& at : _Places) at = first(at);
  for (size_t k = 0; k < count; ++k)
    if (same[k] != kNoLabel) _Again.emplace_back(uint32_t(_FirstNew + k), same[k]);
}

uint32_t JOREntryIndex::Find(std::string_view iLabel, uint64_t& ioProbes) const {
  Build();
  const std::string_view key = KeyOf(iLabel);
  if (_Slots.empty()) return kNoLabel;
  const uint64_t hash = JORLabelHash::Hash(key);
  const uint32_t slot =
      _Slots[Probe(JORHomeOf(uint32_t(hash), _Slots.size()), hash, key, ioProbes)];
  return slot == 0 ? kNoLabel : IdIn(slot);
}

size_t JOREntryIndex::Probe(size_t iFrom, uint64_t iHash, std::string_view iBytes,
                            uint64_t& ioProbes) const {
  for (size_t at = iFrom;; at = Next(at)) {
    ++ioProbes;
    if (_Slots[at] == 0 || Holds(_Slots[at], iHash, iBytes)) return at;
  }
}

void JOREntryIndex::FindAll(const char* iBytes, const uint64_t* iAt, size_t iCount, uint32_t* oIds,
                            uint64_t& ioProbes, uint32_t iGuess) const {
  Build();
  // The labels' keys, from the first label's bytes on.
  const uint64_t origin = iAt[0];
  const char* const keys =
      KeyOf(std::string_view(iBytes + origin, size_t(iAt[iCount] - origin))).data();
  if (_Slots.empty()) {
    for (size_t k = 0; k < iCount; ++k) oIds[k] = kNoLabel;
    return;
  }
  const auto bytesOf = [&](size_t iK) {
    return std::string_view(keys + (iAt[iK] - origin), size_t(iAt[iK + 1] - iAt[iK]));
  };
  // The guesses first, in order; a label guessed wrong is looked up, and the guess stays.
  _Missed.clear();
  for (size_t k = 0; k < iCount; ++k) {
    ++ioProbes;
    if (iGuess < _LabelAt.size() - 1 && JORBytes::Same(Bytes(iGuess), bytesOf(k))) {
      oIds[k] = FirstOf(iGuess);
      ++iGuess;
      continue;
    }
    _Missed.push_back(uint32_t(k));
  }
  const size_t misses = _Missed.size();
  _Hashes.resize(misses);
  _Homes.resize(misses);
  // The home slots of all, then the first slot of each that is free or of the same hash, and
  // its label; then the bytes compared, probing on past a label of the same hash.
  for (size_t m = 0; m < misses; ++m) {
    _Hashes[m] = JORLabelHash::Hash(bytesOf(_Missed[m]));
    JORPrefetch(&_Slots[JORHomeOf(uint32_t(_Hashes[m]), _Slots.size())]);
  }
  for (size_t m = 0; m < misses; ++m) {
    const uint32_t check = CheckOf(_Hashes[m]);
    size_t at = JORHomeOf(uint32_t(_Hashes[m]), _Slots.size());
    while (_Slots[at] != 0 && (_Slots[at] >> _IdBits) != check) {
      at = Next(at);
      ++ioProbes;
    }
    _Homes[m] = at;
    if (_Slots[at] != 0) JORPrefetch(_Arena.data() + _LabelAt[IdIn(_Slots[at])]);
  }
  for (size_t m = 0; m < misses; ++m) {
    const uint32_t slot = _Slots[Probe(_Homes[m], _Hashes[m], bytesOf(_Missed[m]), ioProbes)];
    oIds[_Missed[m]] = slot == 0 ? kNoLabel : IdIn(slot);
  }
}

uint32_t JOREntryIndex::Intern(std::string_view iBytes, uint64_t iHash) const {
  const size_t labels = _LabelAt.size();  // with the one this may add
  if (labels * kMaxLoad[1] > _Slots.size() * kMaxLoad[0] || labels > _IdMask) {
    // Four times the size, so that a label is hashed again about a third of a time on average
    // rather than once.
    const size_t size = std::min(_Slots.size() * 4, size_t(1) << 32);
    if (size <= _Slots.size()) throw std::length_error("JOREntryIndex: too many labels");
    Relayout(size, IdBitsFor(size, labels));
  }
  uint64_t probes = 0;
  const size_t at = Probe(JORHomeOf(uint32_t(iHash), _Slots.size()), iHash, iBytes, probes);
  if (_Slots[at] != 0) return IdIn(_Slots[at]);
  const uint32_t id = NewLabel(iBytes);
  _Slots[at] = SlotOf(iHash, id);
  return id;
}

std::pair<size_t, size_t> JOREntryIndex::TableLoad() const {
  return {_Slots.size() - size_t(std::count(_Slots.begin(), _Slots.end(), 0u)), _Slots.size()};
}

unsigned JOREntryIndex::IdBitsFor(size_t iSlots, size_t iLabels) {
  // Ids below the labels a table may take before it grows, or below those there are, plus one.
  const size_t ids = std::max(iSlots * kMaxLoad[0] / kMaxLoad[1], iLabels) + 1;
  unsigned bits = 1;
  while (bits < 31 && (size_t(1) << bits) <= ids) ++bits;
  return bits;
}

void JOREntryIndex::Relayout(size_t iSize, unsigned iIdBits) const {
  std::vector<uint32_t> slots(iSize, 0);
  const uint32_t oldMask = _IdMask;
  _IdBits = iIdBits;
  _IdMask = (uint32_t(1) << iIdBits) - 1;
  for (uint32_t slot : _Slots) {
    if (slot == 0) continue;
    const uint32_t id = (slot & oldMask) - 1;
    const uint64_t hash = JORLabelHash::Hash(Bytes(id));
    size_t at = JORHomeOf(uint32_t(hash), iSize);
    while (slots[at] != 0) at = at + 1 == iSize ? 0 : at + 1;
    slots[at] = SlotOf(hash, id);
  }
  _Slots.swap(slots);
}

void JOREntryIndex::Group(uint32_t iLabel) {
  Build();
  if (_Groups == Groups::Stale) {
    // A pass often asks for one label only (a single root): its entries alone, by one scan.
    const size_t count = _EntryLabel.size();
    _Bits.assign((count + 63) / 64, 0);
    size_t members = 0;
    for (size_t e = 0; e < count; ++e)
      if (_EntryLabel[e] == iLabel) {
        _Bits[e / 64] |= uint64_t(1) << (e % 64);
        ++members;
      }
    _ByLabel.clear();
    if (members * 32 <= count) {
      _ByLabel.reserve(members);
      for (size_t w = 0; w < _Bits.size(); ++w)
        for (uint64_t bits = _Bits[w]; bits != 0; bits &= bits - 1)
          _ByLabel.push_back(uint32_t(w * 64 + LowestBit(bits) + 1));
      std::vector<uint64_t>().swap(_Bits);
    }
    _Groups = Groups::One;
    _OneLabel = iLabel;
  }
  if (_Groups == Groups::One && iLabel != _OneLabel) {
    // Another label: every group, by a counting sort of the entries (list order within each).
    std::vector<uint64_t>().swap(_Bits);
    _GroupStart.assign(size_t(Labels()) + 1, 0);
    for (size_t e = 0; e < _EntryLabel.size(); ++e) ++_GroupStart[_EntryLabel[e] + 1];
    for (size_t k = 1; k < _GroupStart.size(); ++k) _GroupStart[k] += _GroupStart[k - 1];
    _ByLabel.resize(_EntryLabel.size());
    std::vector<uint32_t> next(_GroupStart.begin(), _GroupStart.end() - 1);
    for (uint32_t e = 0; e < _EntryLabel.size(); ++e) _ByLabel[next[_EntryLabel[e]]++] = e + 1;
    _Groups = Groups::All;
  }
}

uint32_t JOREntryIndex::FirstEntry(uint32_t iLabel) {
  Group(iLabel);
  return NextEntry(iLabel, 0);
}

uint32_t JOREntryIndex::PlaceIn(uint32_t iFrom, uint32_t iEnd, uint32_t iEntry) const {
  // Entries are taken in order: the one given last is where the cursor is.
  if (_Cursor >= iFrom && _Cursor < iEnd && _ByLabel[_Cursor] == iEntry) return _Cursor + 1;
  return uint32_t(std::upper_bound(_ByLabel.begin() + iFrom, _ByLabel.begin() + iEnd, iEntry) -
                  _ByLabel.begin());
}

uint32_t JOREntryIndex::NextEntry(uint32_t iLabel, uint32_t iEntry) const {
  if (_Groups == Groups::One && iLabel == _OneLabel && !_Bits.empty()) {
    // Bit e - 1 is entry e: the next set bit from bit iEntry on.
    size_t word = iEntry / 64;
    if (word >= _Bits.size()) return 0;
    uint64_t bits = _Bits[word] & (~uint64_t(0) << (iEntry % 64));
    while (bits == 0) {
      if (++word == _Bits.size()) return 0;
      bits = _Bits[word];
    }
    return uint32_t(word * 64 + LowestBit(bits) + 1);
  }
  uint32_t begin = 0, end = 0;
  if (_Groups == Groups::One && iLabel == _OneLabel) {
    end = uint32_t(_ByLabel.size());
  } else if (_Groups == Groups::All && size_t(iLabel) + 1 < _GroupStart.size()) {
    begin = _GroupStart[iLabel];
    end = _GroupStart[iLabel + 1];
  }
  const uint32_t at = PlaceIn(begin, end, iEntry);
  if (at >= end) return 0;
  _Cursor = at;
  return _ByLabel[at];
}
