// SPDX-License-Identifier: Apache-2.0
// The exact-paths trailer read and checked, and made a trie.
#include "restore/JORExactPaths.h"

#include <algorithm>

#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORExactTrailer.h"

namespace {

// Ordinals read between two charges.
constexpr uint32_t kChargedTogether = 1024;

}  // namespace

JORExactPaths::JORExactPaths(JORBudgetedTree& ioTree, JOREntryIndex& ioEntries)
    : _Tree(ioTree), _Entries(ioEntries), _Walk(ioTree, ioEntries, _Trie) {}

void JORExactPaths::Clear() {
  _Records = 0;
  _EntryCount = 0;
  _Whole = true;
  SectionRead();
  _Valid = false;
  _Trie.Clear();
  _Walk.Reset();
}

void JORExactPaths::RecordRead(int32_t iCount, int32_t iAppended) {
  // A record without labels, or one whose labels were not all read, cannot be named.
  if (iCount < 1 || iAppended != iCount) _Whole = false;
  if (!_Whole) return;
  ++_Records;
  _EntryCount += uint32_t(iCount);
  _RecordLength.push_back(uint32_t(iCount));
}

bool JORExactPaths::ReadItem(ZAVIBBStreamer_var& iStreamer, int32_t& oValue) {
  if (iStreamer->ReadInt(&oValue) != S_OK) return false;
  _Tree.Budget().AddSessionBytes(JORRestoreBudget::kItemBytes);
  return _Tree.Budget().Spend(JORCost::Step);
}

void JORExactPaths::SectionRead() {
  std::vector<uint32_t>().swap(_RecordLength);
  std::vector<int32_t>().swap(_Ordinals);
}

void JORExactPaths::ReadTrailer(ZAVIBBStreamer_var& iStreamer,
                                const ZAVListValZAVUnicodeString& iList) {
  _Valid = false;
  if (!_Reading || !_Whole || _Records == 0) return;
  int32_t value = 0;
  if (!ReadItem(iStreamer, value) || value != JORExactTrailer::kMarker) return;
  if (!ReadItem(iStreamer, value) || value < JORExactTrailer::kFirstVersion ||
      value > JORExactTrailer::kVersion)
    return;
  if (!ReadItem(iStreamer, value) || value < 0 || uint32_t(value) != _Records) return;
  // No more ordinals are read than the section has entries: the trailer is bounded by it. They
  // are charged some at a time, as they are read.
  _Ordinals.resize(_EntryCount);
  JORRestoreBudget& budget = _Tree.Budget();
  for (uint32_t from = 0; from < _EntryCount; from += kChargedTogether) {
    const uint32_t to = std::min(_EntryCount, from + kChargedTogether);
    for (uint32_t k = from; k < to; ++k) {
      if (iStreamer->ReadInt(&_Ordinals[k]) != S_OK) {
        budget.AddSessionBytes(JORRestoreBudget::kItemBytes * (k - from));
        budget.Spend(JORCost::Step, k - from);
        return;
      }
      if (_Ordinals[k] < 1 || _Ordinals[k] > JORExactTrailer::kMaxOrdinal) return;
    }
    budget.AddSessionBytes(JORRestoreBudget::kItemBytes * (to - from));
    if (!budget.Spend(JORCost::Step, to - from)) return;
  }
  if (!ReadItem(iStreamer, value) || value != -1) return;
  // Nothing may follow: not an integer (a second trailer), not a text.
  int32_t length = 0;
  if (SUCCEEDED(iStreamer->ReadInt(&value)) || SUCCEEDED(iStreamer->GetNextStringLength(&length)))
    return;
  // The trie names labels by their ids: the list is indexed now, if the reading did not, and
  // its label table built.
  if (!_Entries.Indexes(iList)) _Entries.Rebuild(iList);
  _Entries.Build();
  _Valid = _Trie.Build(_RecordLength, _Ordinals, _Entries, _Tree.Budget());
  _Walk.Reset();
}

bool JORExactPaths::InUse(const ZAVListValZAVUnicodeString& iPaths) const {
  return _Valid && _Entries.Indexes(iPaths) && _Entries.Count() == _EntryCount;
}
