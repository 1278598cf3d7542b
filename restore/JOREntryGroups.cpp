// SPDX-License-Identifier: Apache-2.0
// The entries of each label in list order.
#include "restore/JOREntryGroups.h"

#include <algorithm>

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

}  // namespace

void JOREntryGroups::Make(const JORPackedIds& iEntries, uint32_t iLabels, uint32_t iLabel) {
  // The cursor starts afresh with every label asked first.
  _Cursor = 0;
  if (_Made == Made::None) {
    // A pass often asks for one label only (a single root): its entries alone, by one scan.
    const size_t count = iEntries.size();
    _Bits.assign((count + 63) / 64, 0);
    size_t members = 0;
    for (size_t e = 0; e < count; ++e)
      if (iEntries[e] == iLabel) {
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
    _Made = Made::One;
    _OneLabel = iLabel;
  }
  if (_Made == Made::One && iLabel != _OneLabel) {
    // Another label: every group, by a counting sort of the entries (list order within each).
    std::vector<uint64_t>().swap(_Bits);
    _GroupStart.assign(size_t(iLabels) + 1, 0);
    for (size_t e = 0; e < iEntries.size(); ++e) ++_GroupStart[iEntries[e] + 1];
    for (size_t k = 1; k < _GroupStart.size(); ++k) _GroupStart[k] += _GroupStart[k - 1];
    _ByLabel.resize(iEntries.size());
    std::vector<uint32_t> next(_GroupStart.begin(), _GroupStart.end() - 1);
    for (uint32_t e = 0; e < iEntries.size(); ++e) _ByLabel[next[iEntries[e]]++] = e + 1;
    _Made = Made::All;
  }
}

uint32_t JOREntryGroups::First(const JORPackedIds& iEntries, uint32_t iLabels, uint32_t iLabel) {
  Make(iEntries, iLabels, iLabel);
  return Next(iLabel, 0);
}

uint32_t JOREntryGroups::PlaceIn(uint32_t iFrom, uint32_t iEnd, uint32_t iEntry) const {
  // Entries are taken in order: the one given last is where the cursor is.
  if (_Cursor >= iFrom && _Cursor < iEnd && _ByLabel[_Cursor] == iEntry) return _Cursor + 1;
  return uint32_t(std::upper_bound(_ByLabel.begin() + iFrom, _ByLabel.begin() + iEnd, iEntry) -
                  _ByLabel.begin());
}

uint32_t JOREntryGroups::Next(uint32_t iLabel, uint32_t iEntry) {
  if (_Made == Made::One && iLabel == _OneLabel && !_Bits.empty()) {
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
  if (_Made == Made::One && iLabel == _OneLabel) {
    end = uint32_t(_ByLabel.size());
  } else if (_Made == Made::All && size_t(iLabel) + 1 < _GroupStart.size()) {
    begin = _GroupStart[iLabel];
    end = _GroupStart[iLabel + 1];
  }
  const uint32_t at = PlaceIn(begin, end, iEntry);
  if (at >= end) return 0;
  _Cursor = at;
  return _ByLabel[at];
}
