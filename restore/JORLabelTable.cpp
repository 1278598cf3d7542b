// SPDX-License-Identifier: Apache-2.0
// Interned labels in a seeded open-addressing table.
#include "restore/JORLabelTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hostaccess/JORLabelHash.h"
#include "restore/JORHomeOrder.h"
#include "restore/JORPrefetch.h"

uint32_t JORLabelTable::NewLabel(std::string_view iBytes) {
  const uint32_t id = Labels();
  if (iBytes.size() > UINT32_MAX - _Arena.size() || id == kNoLabel - 1)
    throw std::length_error("JORLabelTable: label arena full");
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

uint32_t JORLabelTable::Fill(std::string_view iKey, uint64_t iHash) {
  // The hash first, so that a failed fill leaves no label without one.
  _Waiting.push_back(iHash);
  try {
    return NewLabel(iKey);
  } catch (...) {
    _Waiting.pop_back();
    throw;
  }
}

uint32_t JORLabelTable::FirstOf(uint32_t iLabel) const {
  if (_Again.empty()) return iLabel;
  const auto at =
      std::lower_bound(_Again.begin(), _Again.end(), std::pair<uint32_t, uint32_t>(iLabel, 0));
  return at != _Again.end() && at->first == iLabel ? at->second : iLabel;
}

std::vector<uint32_t> JORLabelTable::Build() {
  std::vector<uint32_t> same;  // for each label, the id of the first equal one, if any
  if (Built()) return same;
  // Only the first build fills: the labels waiting are all of them, from id 0.
  const size_t count = _Waiting.size();
  // Sized once, to the labels with room for a sixteenth more, then filled in the order of home
  // slots, so that its pages are written one after the other rather than at random.
  const size_t size = 16 + count * kMaxLoad[1] / kMaxLoad[0] + count / 16;
  if (size > (size_t(1) << 32)) throw std::length_error("JORLabelTable: too many labels");
  _Slots.assign(size, 0);
  _IdBits = IdBitsFor(size, _LabelAt.size());
  _IdMask = (uint32_t(1) << _IdBits) - 1;
  // Each label as its home's half of the hash and its slot less one, in home order; _Waiting
  // becomes the items in place.
  std::vector<uint64_t>& items = _Waiting;
  for (size_t k = 0; k < count; ++k)
    items[k] = (uint64_t(uint32_t(items[k])) << 32) | (SlotOf(items[k], uint32_t(k)) - 1);
  JORSortByHome(items, size);
  // Equal labels share a home and a check, so a later one finds the first on its way to a free
  // slot; home order keeps ids in order within a home, so the first is the one of the smaller id.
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
        same[id] = IdIn(taken);
        break;
      }
    }
  }
  std::vector<uint64_t>().swap(_Waiting);
  for (size_t k = 0; k < same.size(); ++k)
    if (same[k] != kNoLabel) _Again.emplace_back(uint32_t(k), same[k]);
  return same;
}

uint32_t JORLabelTable::Find(std::string_view iKey, uint64_t& ioProbes) const {
  if (_Slots.empty()) return kNoLabel;
  const uint64_t hash = JORLabelHash::Hash(iKey);
  const uint32_t slot =
      _Slots[Probe(JORHomeOf(uint32_t(hash), _Slots.size()), hash, iKey, ioProbes)];
  return slot == 0 ? kNoLabel : IdIn(slot);
}

size_t JORLabelTable::Probe(size_t iFrom, uint64_t iHash, std::string_view iBytes,
                            uint64_t& ioProbes) const {
  for (size_t at = iFrom;; at = Next(at)) {
    ++ioProbes;
    if (_Slots[at] == 0 || Holds(_Slots[at], iHash, iBytes)) return at;
  }
}

void JORLabelTable::FindAll(const char* iKeys, uint64_t iOrigin, const uint64_t* iAt, size_t iCount,
                            uint32_t* oIds, uint64_t& ioProbes, uint32_t iGuess,
                            LookUp& ioScratch) const {
  if (_Slots.empty()) {
    for (size_t k = 0; k < iCount; ++k) oIds[k] = kNoLabel;
    return;
  }
  const auto bytesOf = [&](size_t iK) {
    return std::string_view(iKeys + (iAt[iK] - iOrigin), size_t(iAt[iK + 1] - iAt[iK]));
  };
  std::vector<uint32_t>& missed = ioScratch.Missed;
  std::vector<uint64_t>& hashes = ioScratch.Hashes;
  std::vector<size_t>& homes = ioScratch.Homes;
  // The guesses first, in order; a label guessed wrong is looked up, and the guess stays.
  missed.clear();
  for (size_t k = 0; k < iCount; ++k) {
    ++ioProbes;
    if (iGuess < Labels() && JORBytes::Same(Bytes(iGuess), bytesOf(k))) {
      oIds[k] = FirstOf(iGuess);
      ++iGuess;
      continue;
    }
    missed.push_back(uint32_t(k));
  }
  const size_t misses = missed.size();
  hashes.resize(misses);
  homes.resize(misses);
  // The home slots of all, then the first slot of each that is free or of the same hash, and
  // its label; then the bytes compared, probing on past a label of the same hash.
  for (size_t m = 0; m < misses; ++m) {
    hashes[m] = JORLabelHash::Hash(bytesOf(missed[m]));
    JORPrefetch(&_Slots[JORHomeOf(uint32_t(hashes[m]), _Slots.size())]);
  }
  for (size_t m = 0; m < misses; ++m) {
    const uint32_t check = CheckOf(hashes[m]);
    size_t at = JORHomeOf(uint32_t(hashes[m]), _Slots.size());
    while (_Slots[at] != 0 && (_Slots[at] >> _IdBits) != check) {
      at = Next(at);
      ++ioProbes;
    }
    homes[m] = at;
    if (_Slots[at] != 0) JORPrefetch(_Arena.data() + _LabelAt[IdIn(_Slots[at])]);
  }
  for (size_t m = 0; m < misses; ++m) {
    const uint32_t slot = _Slots[Probe(homes[m], hashes[m], bytesOf(missed[m]), ioProbes)];
    oIds[missed[m]] = slot == 0 ? kNoLabel : IdIn(slot);
  }
}

uint32_t JORLabelTable::Intern(std::string_view iKey, uint64_t iHash) {
  const size_t labels = _LabelAt.size();  // with the one this may add
  if (labels * kMaxLoad[1] > _Slots.size() * kMaxLoad[0] || labels > _IdMask) {
    // Four times the size, so that a label is hashed again about a third of a time on average
    // rather than once.
    const size_t size = std::min(_Slots.size() * 4, size_t(1) << 32);
    if (size <= _Slots.size()) throw std::length_error("JORLabelTable: too many labels");
    Relayout(size, IdBitsFor(size, labels));
  }
  uint64_t probes = 0;
  const size_t at = Probe(JORHomeOf(uint32_t(iHash), _Slots.size()), iHash, iKey, probes);
  if (_Slots[at] != 0) return IdIn(_Slots[at]);
  const uint32_t id = NewLabel(iKey);
  _Slots[at] = SlotOf(iHash, id);
  return id;
}

std::pair<size_t, size_t> JORLabelTable::Load() const {
  return {_Slots.size() - size_t(std::count(_Slots.begin(), _Slots.end(), 0u)), _Slots.size()};
}

unsigned JORLabelTable::IdBitsFor(size_t iSlots, size_t iLabels) {
  // Ids below the labels a table may take before it grows, or below those there are, plus one.
  const size_t ids = std::max(iSlots * kMaxLoad[0] / kMaxLoad[1], iLabels) + 1;
  unsigned bits = 1;
  while (bits < 31 && (size_t(1) << bits) <= ids) ++bits;
  return bits;
}

void JORLabelTable::Relayout(size_t iSize, unsigned iIdBits) {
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
