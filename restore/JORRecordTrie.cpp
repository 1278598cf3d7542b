// SPDX-License-Identifier: Apache-2.0
// The record trie made while reading, and the tables the passes ask of it.
#include "restore/JORRecordTrie.h"

#include <algorithm>
#include <cstring>

#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORLabelHash.h"
#include "restore/JORRestoreBudget.h"
#include "restore/JORSameBytes.h"

namespace {

uint64_t HashOf(std::string_view iBytes) {
  return JORLabelHash::Hash(iBytes) | 1;
}

// The first place of iHash in a sorted (hash, node) table.
template <class Pair>
const Pair* FirstOf(const Pair* iBegin, const Pair* iEnd, uint64_t iHash) {
  return std::lower_bound(iBegin, iEnd, iHash,
                          [](const Pair& iPair, uint64_t iKey) { return iPair.first < iKey; });
}

}  // namespace

JORRecordTrie::JORRecordTrie() {
  Clear();
}

void JORRecordTrie::Clear() {
  *this = JORRecordTrie(false);
}

JORRecordTrie::JORRecordTrie(bool iBroken) : _Broken(iBroken) {
  if (!iBroken) _At.push_back(0);
}

void JORRecordTrie::Abandon() noexcept {
  *this = JORRecordTrie(true);
}

uint32_t JORRecordTrie::NewNode(std::string_view iBytes) {
  const uint32_t node = Nodes();
  if (uint64_t(_Arena.size()) + iBytes.size() > UINT32_MAX || node >= kFirstRecord - 1) {
    Break();
    return kNone;
  }
  if (!iBytes.empty()) std::memcpy(_Arena.Append(iBytes.size()), iBytes.data(), iBytes.size());
  _At.push_back(uint32_t(_Arena.size()));
  _End.push_back(node + 1);
  _Cont.push_back(kNotRecorded);
  return node;
}

void JORRecordTrie::Break() {
  if (_Broken) return;
  // Nothing of it will be asked: the passes go by the entries.
  const uint32_t entries = _Entries;
  *this = JORRecordTrie(true);
  _Entries = entries;
}

void JORRecordTrie::AddLabel(std::string_view iBytes) {
  ++_Entries;
  if (_Broken) return;
  _Record.append(iBytes.data(), iBytes.size());
  _RecordEnds.push_back(uint32_t(_Record.size()));
}

void JORRecordTrie::LeaveBelow(uint32_t iDepth) {
  // A node left is never met again (a record coming back to it would make a second node of its
  // label among the same siblings, which breaks the trie): its subtree ends here.
  while (_Path.size() > iDepth) {
    _End[_Path.back()] = Nodes();
    _Path.pop_back();
  }
}

bool JORRecordTrie::SeenAmongSiblings(uint32_t iDepth, std::string_view iBytes, uint64_t iHash) {
  if (_Siblings.size() <= iDepth) _Siblings.resize(size_t(iDepth) + 1);
  Siblings& seen = _Siblings[iDepth];
  if ((seen.Used.size() + 1) * 2 > seen.Hash.size()) {
    // Twice as many slots, the labels placed again.
    std::vector<uint64_t> hashes(std::max<size_t>(16, seen.Hash.size() * 2), 0);
    std::vector<uint32_t> nodes(hashes.size(), 0);
    std::vector<uint32_t> used;
    used.reserve(seen.Used.size() + 1);
    const size_t mask = hashes.size() - 1;
    for (uint32_t slot : seen.Used) {
      size_t at = size_t(seen.Hash[slot] >> 1) & mask;
      while (hashes[at] != 0) at = (at + 1) & mask;
      hashes[at] = seen.Hash[slot];
      nodes[at] = seen.Node[slot];
      used.push_back(uint32_t(at));
    }
    seen.Hash.swap(hashes);
    seen.Node.swap(nodes);
    seen.Used.swap(used);
  }
  const size_t mask = seen.Hash.size() - 1;
  size_t at = size_t(iHash >> 1) & mask;
  for (; seen.Hash[at] != 0; at = (at + 1) & mask)
    if (seen.Hash[at] == iHash && JORBytes::Same(LabelOf(seen.Node[at]), iBytes)) return true;
  seen.Hash[at] = iHash;
  seen.Node[at] = Nodes();
  seen.Used.push_back(uint32_t(at));
  return false;
}

void JORRecordTrie::EndRecord() {
  const uint32_t count = uint32_t(_RecordEnds.size());
  if (_Broken || count == 0) {
    _Record.clear();
    _RecordEnds.clear();
    return;
  }
  // Label k of the record from its root: the stream gives the node's label first.
  const auto labelAt = [&](uint32_t iDepth) {
    const uint32_t k = count - 1 - iDepth;
    const uint32_t from = k == 0 ? 0 : _RecordEnds[k - 1];
    return std::string_view(_Record.data() + from, _RecordEnds[k] - from);
  };
  uint32_t depth = 0;
  while (depth < count && depth < _Path.size() &&
         JORBytes::Same(LabelOf(_Path[depth]), labelAt(depth)))
    ++depth;
  LeaveBelow(depth);
  for (; depth < count; ++depth) {
    const std::string_view label = labelAt(depth);
    const uint64_t hash = HashOf(label);
    if (SeenAmongSiblings(depth, label, hash)) return Break();
    // The children of the node made here start afresh.
    if (_Siblings.size() > depth + 1) {
      Siblings& below = _Siblings[depth + 1];
      for (uint32_t slot : below.Used) below.Hash[slot] = 0;
      below.Used.clear();
    }
    const uint32_t node = NewNode(label);
    if (node == kNone) return;
    _InnerHashes.push_back(depth == 0 ? 0 : uint32_t(hash >> 32) | 1);
    _Path.push_back(node);
  }
  _Record.clear();
  _RecordEnds.clear();
  const uint32_t recorded = _Path.back();
  // The same node recorded twice: its descents go on below it with two labels.
  if (_Cont[recorded] != kNotRecorded) return Break();
  _Cont[recorded] = _LastRoot == kNone ? kFirstRecord : _LastRoot;
  _LastRoot = _Path.front();
}

void JORRecordTrie::EndSection(bool iWhole, const ZAVListValZAVUnicodeString& iList) {
  // A record cut short leaves labels whose last is no root's.
  if (!iWhole && !_RecordEnds.empty()) Break();
  _List = &iList;
  if (!_Broken) LeaveBelow(0);
  std::string().swap(_Record);
  std::vector<uint32_t>().swap(_RecordEnds);
  std::vector<uint32_t>().swap(_Path);
  std::vector<Siblings>().swap(_Siblings);
  if (_Broken) {
    std::vector<uint32_t>().swap(_InnerHashes);
    return;
  }
  // The filter of the labels at other places than last: two bits a label of 2^4.
  size_t inner = 0;
  for (uint32_t hash : _InnerHashes) inner += hash != 0;
  size_t words = 1;
  while (words * 64 < (inner << kFilterBitsLog2PerLabel)) words *= 2;
  _Filter.assign(words, 0);
  _FilterMask = words * 64 - 1;
  for (uint32_t hash : _InnerHashes) {
    if (hash == 0) continue;
    const uint64_t a = hash & _FilterMask,
                   b = (uint64_t(hash) * 0x9E3779B97F4A7C15u >> 40) & _FilterMask;
    _Filter[a >> 6] |= uint64_t(1) << (a & 63);
    _Filter[b >> 6] |= uint64_t(1) << (b & 63);
  }
  std::vector<uint32_t>().swap(_InnerHashes);
}

bool JORRecordTrie::Holds(const ZAVListValZAVUnicodeString& iList) const {
  return !_Broken && _List == &iList && size_t(iList.Size()) == _Entries && !Empty();
}

uint32_t JORRecordTrie::RecordsBelow(uint32_t iNode, JORRestoreBudget& ioBudget) const {
  const uint32_t end = _End[iNode];
  ioBudget.Spend(JORCost::Step, end - iNode);
  uint32_t records = 0;
  for (uint32_t node = iNode; node < end; ++node) records += _Cont[node] != kNotRecorded;
  return records;
}

bool JORRecordTrie::InnerLabel(std::string_view iBytes, JORRestoreBudget& ioBudget) {
  ioBudget.SpendBytes(iBytes.size());
  const uint64_t full = HashOf(iBytes);
  const uint32_t hash = uint32_t(full >> 32) | 1;
  const uint64_t a = hash & _FilterMask,
                 b = (uint64_t(hash) * 0x9E3779B97F4A7C15u >> 40) & _FilterMask;
  if (!(_Filter[a >> 6] >> (a & 63) & 1) || !(_Filter[b >> 6] >> (b & 63) & 1)) return false;
  if (!_InnerTableMade) {
    // The filter said maybe: every label at another place than last, hashed once.
    _InnerTableMade = true;
    ioBudget.Spend(JORCost::Step, Nodes());
    std::vector<bool> root(Nodes(), false);
    for (uint32_t node = 0; node < Nodes(); node = _End[node]) root[node] = true;
    for (uint32_t node = 0; node < Nodes(); ++node) {
      if (root[node]) continue;
      ioBudget.SpendBytes(LabelOf(node).size());
      _InnerTable.emplace_back(HashOf(LabelOf(node)), node);
    }
    std::sort(_InnerTable.begin(), _InnerTable.end());
  }
  const auto* end = _InnerTable.data() + _InnerTable.size();
  for (const auto* at = FirstOf(_InnerTable.data(), end, full); at != end && at->first == full;
       ++at) {
    ioBudget.Spend(JORCost::Step);
    if (JORBytes::Same(LabelOf(at->second), iBytes)) return true;
  }
  return false;
}

uint32_t JORRecordTrie::ChildBears(uint32_t iNode, std::string_view iBytes,
                                   JORRestoreBudget& ioBudget) {
  const uint32_t end = _End[iNode];
  auto made = _ChildTableOf.find(iNode);
  if (made == _ChildTableOf.end()) {
    uint32_t few = 0;
    for (uint32_t child = FirstChild(iNode); child != kNone && few <= kFewChildren;
         child = NextSibling(child, end))
      ++few;
    if (few <= kFewChildren) {
      ioBudget.Spend(JORCost::Step, few);
      for (uint32_t child = FirstChild(iNode); child != kNone; child = NextSibling(child, end)) {
        ioBudget.SpendBytes(iBytes.size());
        if (JORBytes::Same(LabelOf(child), iBytes)) return child;
      }
      return kNone;
    }
    const uint32_t from = uint32_t(_ChildTables.size());
    for (uint32_t child = FirstChild(iNode); child != kNone; child = NextSibling(child, end)) {
      ioBudget.SpendBytes(LabelOf(child).size());
      _ChildTables.emplace_back(HashOf(LabelOf(child)), child);
    }
    std::sort(_ChildTables.begin() + from, _ChildTables.end());
    ioBudget.Spend(JORCost::Step, _ChildTables.size() - from);
    made = _ChildTableOf.emplace(iNode, std::make_pair(from, uint32_t(_ChildTables.size()))).first;
  }
  const uint64_t hash = HashOf(iBytes);
  ioBudget.SpendBytes(iBytes.size());
  const auto* begin = _ChildTables.data() + made->second.first;
  const auto* last = _ChildTables.data() + made->second.second;
  for (const auto* at = FirstOf(begin, last, hash); at != last && at->first == hash; ++at) {
    ioBudget.Spend(JORCost::Step);
    if (JORBytes::Same(LabelOf(at->second), iBytes)) return at->second;
  }
  return kNone;
}

uint32_t JORRecordTrie::RootBearing(std::string_view iBytes, JORRestoreBudget& ioBudget) {
  if (!_RootTableMade) {
    _RootTableMade = true;
    for (uint32_t root = FirstRoot(); root != kNone; root = NextSibling(root, Nodes())) {
      ioBudget.SpendBytes(LabelOf(root).size());
      _RootTable.emplace_back(HashOf(LabelOf(root)), root);
    }
    std::sort(_RootTable.begin(), _RootTable.end());
    ioBudget.Spend(JORCost::Step, _RootTable.size());
  }
  // One root, the most common: compared without a hash.
  if (_RootTable.size() == 1) {
    ioBudget.SpendBytes(iBytes.size());
    return JORBytes::Same(LabelOf(0), iBytes) ? 0 : kNone;
  }
  const uint64_t hash = HashOf(iBytes);
  ioBudget.SpendBytes(iBytes.size());
  const auto* end = _RootTable.data() + _RootTable.size();
  for (const auto* at = FirstOf(_RootTable.data(), end, hash); at != end && at->first == hash;
       ++at) {
    ioBudget.Spend(JORCost::Step);
    if (JORBytes::Same(LabelOf(at->second), iBytes)) return at->second;
  }
  return kNone;
}

size_t JORRecordTrie::HeapBytes() const {
  return _Arena.capacity() + (_At.capacity() + _End.capacity() + _Cont.capacity()) * 4 +
         _Filter.capacity() * 8 + (_InnerTable.capacity() + _RootTable.capacity()) * 16 +
         _ChildTables.capacity() * 16;
}
