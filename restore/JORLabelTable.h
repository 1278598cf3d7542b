// SPDX-License-Identifier: Apache-2.0
// The distinct labels of a list, each with an id: their bytes one after the other in an arena,
// and a seeded open-addressing table of them. Filled while a list is read (a new label takes the
// next id, its hash kept), built once by its owner, and constant from then on but for labels its
// owner interns one at a time. No const call changes it.
#ifndef JORLabelTable_h
#define JORLabelTable_h

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "restore/JORGrowBuffer.h"
#include "restore/JORSameBytes.h"

class JORLabelTable {
 public:
  static constexpr uint32_t kNoLabel = UINT32_MAX;
  // The slots at most taken, as a share of them (kMaxLoad[0] / kMaxLoad[1]): a search probes
  // until it meets a free one.
  static constexpr size_t kMaxLoad[2] = {5, 8};

  // What FindAll works in, the caller's: a look-up keeps nothing.
  struct LookUp {
    std::string Folded;
    std::vector<uint64_t> Hashes;
    std::vector<size_t> Homes;
    std::vector<uint32_t> Missed;
  };

  // One more than the largest id (ids of labels filled twice stay unused).
  uint32_t Labels() const { return uint32_t(_LabelAt.size() - 1); }
  std::string_view Bytes(uint32_t iLabel) const {
    return std::string_view(_Arena.data() + _LabelAt[iLabel],
                            _LabelAt[iLabel + 1] - _LabelAt[iLabel]);
  }
  // Whether every label is in the slots: searches need it.
  bool Built() const { return _Waiting.empty(); }
  // Whether it has slots: from the first build of a label on.
  bool Searchable() const { return !_Slots.empty(); }

  // Before the first build only: iKey under a new id, looked up nowhere; a label filled twice
  // gets two ids, which the build tells.
  uint32_t Fill(std::string_view iKey, uint64_t iHash);
  // Sizes the table once, to the labels filled, and puts them in the order of their home slots,
  // so that its pages are written one after the other. Answers, by id, the first id of the same
  // bytes for each label filled again (kNoLabel for the others), or nothing when none was.
  std::vector<uint32_t> Build();
  // Once built: iKey's id, a new one when the table lacks it. The table grows before it fills.
  uint32_t Intern(std::string_view iKey, uint64_t iHash);

  // The id a label filled twice has for good: its first one.
  uint32_t FirstOf(uint32_t iLabel) const;
  // iKey's id, or kNoLabel. ioProbes counts the slots looked at.
  uint32_t Find(std::string_view iKey, uint64_t& ioProbes) const;
  // The ids of iCount keys at once, key k at iKeys[iAt[k] - iOrigin, iAt[k + 1] - iOrigin): their
  // slots are asked for together, so that the misses overlap. iGuess, when not kNoLabel, is the
  // id that key 0 likely has, and each next key the id after; a guess is taken when the bytes are
  // the same, without a look into the table.
  void FindAll(const char* iKeys, uint64_t iOrigin, const uint64_t* iAt, size_t iCount,
               uint32_t* oIds, uint64_t& ioProbes, uint32_t iGuess, LookUp& ioScratch) const;

  // The slots taken and all of them; linear in the table.
  std::pair<size_t, size_t> Load() const;

 private:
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
  size_t Next(size_t iAt) const { return iAt + 1 == _Slots.size() ? 0 : iAt + 1; }
  // The slot, from iFrom on, that holds iBytes, or the free one where the search ends.
  size_t Probe(size_t iFrom, uint64_t iHash, std::string_view iBytes, uint64_t& ioProbes) const;
  // The table made again at iSize slots and iIdBits id bits, every label's hash computed again.
  void Relayout(size_t iSize, unsigned iIdBits);
  // A label's bytes into the arena, with a new id.
  uint32_t NewLabel(std::string_view iBytes);

  // Label k from _LabelAt[k] to _LabelAt[k + 1]: offsets in 32 bits, so the arena holds at most
  // 4 GiB of distinct labels.
  JORGrowBuffer<char> _Arena;
  std::vector<uint32_t> _LabelAt = std::vector<uint32_t>(1, 0);
  // The hashes of the labels filled and not yet built, by id; freed by the build.
  std::vector<uint64_t> _Waiting;
  // The labels filled twice, each beside its first, by id: none in most lists.
  std::vector<std::pair<uint32_t, uint32_t>> _Again;
  // Open addressing at most kMaxLoad full, homes by JORHomeOf.
  std::vector<uint32_t> _Slots;
  unsigned _IdBits = 31;
  uint32_t _IdMask = (uint32_t(1) << 31) - 1;
};

#endif
