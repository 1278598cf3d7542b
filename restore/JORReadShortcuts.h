// SPDX-License-Identifier: Apache-2.0
// What reading a section knows beside the label table, so that most labels are found without a
// look into it: the labels met last, and the labels of the record before by place. Its owner
// starts it at the first label read and drops it (its memory freed) when the section ends; ids
// here are only ever ones the table gave.
#ifndef JORReadShortcuts_h
#define JORReadShortcuts_h

#include <cstddef>
#include <cstdint>
#include <vector>

class JORReadShortcuts {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // A place from the end of a record past which places are not kept.
  static constexpr uint32_t kMaxPlaces = 4096;
  static constexpr size_t kRecent = 1024;
  struct Recent {
    uint64_t Hash = 0;
    uint32_t Id = kNone;
  };

  bool Active() const { return !_Recent.empty(); }
  void Start() {
    Drop();
    _Recent.assign(kRecent, Recent());
  }
  void Drop() noexcept {
    std::vector<Recent>().swap(_Recent);
    std::vector<uint32_t>().swap(_Places);
    _Side = 0;
    _LastPlace = kNone;
    _At = kNoAt;
  }

  // An entry starts at iFromEnd, its place in its record counted from the record's last label
  // (0), or kNone: answers the id at that place in the record before, kNone when none. A place
  // no smaller than the last one starts a new record.
  uint32_t StartEntry(uint32_t iFromEnd) {
    if (iFromEnd == kNone || iFromEnd >= kMaxPlaces) {
      _LastPlace = kNone;
      _At = kNoAt;
      return kNone;
    }
    if (_LastPlace == kNone || iFromEnd >= _LastPlace) _Side ^= 1;
    _LastPlace = iFromEnd;
    const size_t at = 2 * size_t(iFromEnd);
    if (_Places.size() <= at + 1) _Places.resize(at + 2, kNone);
    _At = at + _Side;
    return _Places[at + (_Side ^ 1)];
  }
  // The entry started last has label iId.
  void Took(uint32_t iId) {
    if (_At != kNoAt) _Places[_At] = iId;
  }
  // The label met last of those whose hash has the same low bits.
  Recent& RecentOf(uint64_t iHash) { return _Recent[size_t(iHash) & (kRecent - 1)]; }

  // Ids the build found to be labels read before take those labels' ids (iFirst by id, kNone
  // where an id stays; every id here is below its size, the labels at the build).
  void Remap(const std::vector<uint32_t>& iFirst) {
    const auto first = [&](uint32_t iId) {
      return iId != kNone && iFirst[iId] != kNone ? iFirst[iId] : iId;
    };
    for (Recent& recent : _Recent) recent.Id = first(recent.Id);
    for (uint32_t& at : _Places) at = first(at);
  }

 private:
  static constexpr size_t kNoAt = SIZE_MAX;
  // By hash's low bits: an ancestor's label comes again and again in the records below it.
  std::vector<Recent> _Recent;
  // By place from the end: the ids of the labels of the record before, and of this one so far.
  // The two of a place side by side, at 2 place + side; the side of this record flips as a
  // record starts.
  std::vector<uint32_t> _Places;
  uint32_t _Side = 0;
  uint32_t _LastPlace = kNone;
  size_t _At = kNoAt;  // where the entry started last goes in _Places
};

#endif
