// The expansion restore's engine. It makes the expansions, answers and expansion requests of the
// plain walk (every entry looked up among the roots in list order, every matching child tried
// depth first, a full pass each time) at a cost near the work that can change something: roots
// indexed by label, children grouped by label, settled subtrees (nothing left to expand) skipped,
// and later passes that only look at roots appended since the one before. A work limit that grows
// with the session's bytes bounds the rest: once it is reached the restore stops for good and
// keeps what it expanded.
#ifndef JORExpansionRestore_h
#define JORExpansionRestore_h

#include <cstdint>
#include <memory>
#include <string_view>

#include "ZAVBaseTypes.h"

class ZAVGRNode;
class ZAVListValZAVUnicodeString;
class ZAVUnicodeString;

class JORExpansionRestore {
 public:
  // Work allowed for a join: kWorkFloor, plus kWorkPerByte for every byte of session read.
  static constexpr uint64_t kWorkFloor = uint64_t(1) << 17;
  static constexpr uint64_t kWorkPerByte = 4;

  JORExpansionRestore();
  ~JORExpansionRestore();
  JORExpansionRestore(const JORExpansionRestore&) = delete;
  JORExpansionRestore& operator=(const JORExpansionRestore&) = delete;

  void AddSessionBytes(uint64_t iBytes);
  // The label list was emptied: the next pass looks at every root again.
  void ListChanged();
  // A label of the bytes iLabel was appended to the list since ListChanged (the labels as they
  // are read).
  void LabelAppended(std::string_view iLabel);

  // One pass over the current window's tree along iPaths, which holds one entry at least.
  // Answers for the last entry: S_OK when a root bears its label, E_FAIL when none does, when the
  // window shows no tree, or once the work limit has been reached.
  HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths);
  // One descent from iNode with entry iEntry (1-based): S_OK when the node matches the entry and
  // either the entry is the first or one of its children succeeds with the entry before.
  HRESULT Descend(const ZAVListValZAVUnicodeString& iPaths, ZAVGRNode* iNode, int iEntry);

  // True from the moment the work limit was reached.
  bool CutShort() const;
  uint64_t Work() const;
  uint64_t WorkLimit() const;
  uint64_t SessionBytes() const;

  // The hash by which labels are grouped and found (their bytes decide between equal hashes).
  static uint32_t LabelHash(std::string_view iLabel);

 private:
  struct Join;
  class Walk;
  std::unique_ptr<Join> _Join;
};

#endif
