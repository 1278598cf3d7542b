// The label list of a join and its index, changed together: the extension appends and clears
// through here only, so the index is always the list's. Each distinct label has an id; an entry
// is its label's id, and the entries of each label can be listed in list order.
#ifndef JOREntryIndex_h
#define JOREntryIndex_h

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ZAVListValZAVUnicodeString;
class ZAVUnicodeString;

class JOREntryIndex {
 public:
  static constexpr uint32_t kNoLabel = UINT32_MAX;

  // Empties the list and the index.
  void Clear(ZAVListValZAVUnicodeString& ioList);
  // Appends iLabel to the list and indexes its bytes.
  void Append(ZAVListValZAVUnicodeString& ioList, const ZAVUnicodeString& iLabel);
  // Whether this indexes iList as it is now; Rebuild when not (a list changed some other way).
  bool Indexes(const ZAVListValZAVUnicodeString& iList) const;
  void Rebuild(const ZAVListValZAVUnicodeString& iList);

  uint32_t Count() const { return uint32_t(_EntryLabel.size()); }
  // The label id of entry iEntry, from 1.
  uint32_t LabelOf(uint32_t iEntry) const { return _EntryLabel[iEntry - 1]; }
  uint32_t Labels() const { return uint32_t(_Offsets.size() - 1); }
  std::string_view Bytes(uint32_t iLabel) const {
    return std::string_view(_Bytes.data() + _Offsets[iLabel],
                            size_t(_Offsets[iLabel + 1] - _Offsets[iLabel]));
  }
  // The id of a label's bytes, or kNoLabel when no entry bears it. ioProbes counts the slots
  // looked at, for the caller's budget.
  uint32_t Find(std::string_view iBytes, uint64_t& ioProbes) const;

  // The entries of label iLabel, ascending, as [begin, end) of EntryAt.
  struct Range {
    uint32_t Begin;
    uint32_t End;
  };
  Range EntriesOf(uint32_t iLabel);
  uint32_t EntryAt(uint32_t iAt) const { return _ByLabel[iAt]; }

 private:
  uint32_t Intern(std::string_view iBytes);
  void Grow();
  static uint32_t Tag(uint64_t iHash) { return uint32_t(iHash >> 32); }

  const ZAVListValZAVUnicodeString* _List = nullptr;
  std::vector<uint32_t> _EntryLabel;
  // Distinct labels, end to end; label k is [_Offsets[k], _Offsets[k + 1]).
  std::string _Bytes;
  std::vector<uint64_t> _Offsets = std::vector<uint64_t>(1, 0);
  // Open addressing, a power of two at most half full: the hash's high half and id + 1.
  std::vector<uint64_t> _Slots;
  // Entries grouped by label, made when first asked after a change.
  bool _GroupsFresh = false;
  std::vector<uint32_t> _GroupStart;
  std::vector<uint32_t> _ByLabel;
};

#endif
