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

// The filter's hash: its first and last bytes and its length, mixed. Unseeded: bytes that make
// the filter answer maybe for every root cost one table of the labels, made once.
uint32_t FilterHashOf(std::string_view iBytes) {
  // Words loaded from both ends, overlapping when short, as JORBytes::Same compares them.
  const char* const at = iBytes.data();
  const size_t size = iBytes.size();
  uint64_t head = 0, tail = 0;
  if (size >= 8) {
    head = JORBytes::WordAt<uint64_t>(at);
    tail = JORBytes::WordAt<uint64_t>(at + size - 8);
    // The words between, for a long label.
    for (size_t from = 8; from + 8 < size; from += 8)
      head =
          (head << 29 | head >> 35) ^ (JORBytes::WordAt<uint64_t>(at + from) * 0x9E3779B97F4A7C15u);
  } else if (size >= 4) {
    head =
        uint64_t(JORBytes::WordAt<uint32_t>(at)) << 32 | JORBytes::WordAt<uint32_t>(at + size - 4);
  } else if (size > 0) {
    head = uint64_t(uint8_t(at[0])) << 16 | uint64_t(uint8_t(at[size / 2])) << 8 |
           uint8_t(at[size - 1]);
  }
  // Every input bit reaches the high half.
  uint64_t mixed = head ^ (tail << 1 | tail >> 63) ^ (uint64_t(size) << 56);
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
  // Never 0, which marks a free slot.
  return uint32_t((mixed ^ (mixed >> 31)) >> 32) | 1;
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
  if (uint64_t(_Arena.size()) + iBytes.size() + 1 > UINT32_MAX || node >= kFirstRecord - 1) {
    Break();
    return kNone;
  }
  char* const at = _Arena.Append(iBytes.size() + 1);
  if (!iBytes.empty()) std::memcpy(at, iBytes.data(), iBytes.size());
  at[iBytes.size()] = '\0';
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

void JORRecordTrie::LeaveBelow(uint32_t iDepth) {
  // A node left is never met again (a record coming back to it would make a second node of its
  // label among the same siblings, which breaks the trie): its subtree ends here.
  while (_Path.size() > iDepth) {
    _End[_Path.back().Node] = Nodes();
    _Path.pop_back();
  }
}

bool JORRecordTrie::FamilyBears(uint32_t iDepth, std::string_view iBytes, uint32_t iHash) {
  if (_Families.size() <= iDepth) return false;
  Family& family = _Families[iDepth];
  if (family.Slots.empty()) {
    for (const Slot& member : family.Nodes)
      if (member.Hash == iHash && JORBytes::Same(LabelOf(member.Node), iBytes)) return true;
    return false;
  }
  const size_t mask = family.Slots.size() - 1;
  size_t at = size_t(iHash >> 1) & mask;
  for (size_t probes = 0; family.Slots[at].Hash != 0; at = (at + 1) & mask) {
    if (family.Slots[at].Hash == iHash && JORBytes::Same(LabelOf(family.Slots[at].Node), iBytes))
      return true;
    if (++probes == kMaxProbes) return true;
  }
  return false;
}

void JORRecordTrie::JoinFamily(uint32_t iDepth, uint32_t iNode, uint32_t iHash) {
  if (_Families.size() <= size_t(iDepth) + 1) _Families.resize(size_t(iDepth) + 2);
  // The family below the new node starts empty; its table keeps its size, its used slots freed.
  Family& below = _Families[iDepth + 1];
  below.Nodes.clear();
  for (uint32_t slot : below.Used) below.Slots[slot].Hash = 0;
  below.Used.clear();

  Family& family = _Families[iDepth];
  family.Nodes.push_back(Slot{iHash, iNode});
  const size_t size = family.Nodes.size();
  if (size <= kFewChildren) return;
  const auto place = [&](const Slot& iMember) {
    const size_t mask = family.Slots.size() - 1;
    size_t at = size_t(iMember.Hash >> 1) & mask;
    while (family.Slots[at].Hash != 0) at = (at + 1) & mask;
    family.Slots[at] = iMember;
    family.Used.push_back(uint32_t(at));
  };
  if (family.Used.size() * 2 + 2 > family.Slots.size()) {
    // Made, or made twice as large, for every member so far.
    for (uint32_t slot : family.Used) family.Slots[slot].Hash = 0;
    family.Used.clear();
    family.Slots.assign(std::max<size_t>(32, family.Slots.size() * 2), Slot{0, 0});
    for (const Slot& member : family.Nodes) place(member);
    return;
  }
  place(family.Nodes.back());
}

void JORRecordTrie::EndRecord() {
  const uint32_t count = uint32_t(_PendingNode.size());
  const auto forget = [&] {
    _PendingNode.clear();
    _PendingEnd.clear();
    _Record.clear();
  };
  if (_Broken || count == 0) return forget();
  // Every text a label: each one's place from the root is its place from the end, and it was
  // compared with the record before's there as it came. Otherwise the labels that were not
  // copied are, and the record is compared from its root.
  const bool regular = int64_t(count) == int64_t(_Announced);
  // Label k of the record from its root (the stream gives the node's label first): its node of
  // the path, or kNone and its bytes.
  const auto nodeAt = [&](uint32_t iDepth) { return _PendingNode[count - 1 - iDepth]; };
  const auto bytesAt = [&](uint32_t iDepth) {
    const uint32_t k = count - 1 - iDepth;
    if (_PendingNode[k] != kNone) return LabelOf(_PendingNode[k]);
    const uint32_t from = k == 0 ? 0 : _PendingEnd[k - 1];
    return std::string_view(_Record.data() + from, _PendingEnd[k] - from);
  };
  uint32_t depth = 0;
  if (regular) {
    while (depth < count && nodeAt(depth) != kNone) ++depth;
  } else {
    while (depth < count && depth < _Path.size() &&
           JORBytes::Same(LabelOf(_Path[depth].Node), bytesAt(depth)))
      ++depth;
  }
  LeaveBelow(depth);
  for (const uint32_t first = depth; depth < count; ++depth) {
    // A label borne by a node left: room made first, as the arena may move.
    if (nodeAt(depth) != kNone) _Arena.reserve(_Arena.size() + LabelOf(nodeAt(depth)).size() + 1);
    const std::string_view bytes = bytesAt(depth);
    const uint32_t hash = FilterHashOf(bytes);
    // Below a node made by this record there is no child yet.
    if (depth == first && FamilyBears(depth, bytes, hash)) return Break();
    const uint32_t node = NewNode(bytes);
    if (node == kNone) return;
    JoinFamily(depth, node, hash);
    if (depth > 0) _FilterHashes.push_back(hash);
    _Path.push_back(Step{node, _At[node], uint32_t(bytes.size())});
  }
  forget();
  const uint32_t recorded = _Path.back().Node;
  // The same node recorded twice: its descents go on below it with two labels.
  if (_Cont[recorded] != kNotRecorded) return Break();
  _Cont[recorded] = _LastRoot == kNone ? kFirstRecord : _LastRoot;
  _LastRoot = _Path.front().Node;
}

void JORRecordTrie::EndSection(bool iWhole, const ZAVListValZAVUnicodeString& iList) {
  // A record cut short leaves labels whose last is no root's.
  if (!iWhole && !_PendingNode.empty()) Break();
  _List = &iList;
  if (!_Broken) LeaveBelow(0);
  std::vector<uint32_t>().swap(_PendingNode);
  std::vector<uint32_t>().swap(_PendingEnd);
  std::string().swap(_Record);
  std::vector<Step>().swap(_Path);
  std::vector<Family>().swap(_Families);
  if (!_Broken) {
    // A bit a label at another place than last, in 2^4 a label.
    size_t words = 1;
    while (words * 64 < (_FilterHashes.size() << kFilterBitsLog2PerLabel)) words *= 2;
    _Filter.assign(words, 0);
    _FilterMask = words * 64 - 1;
    for (uint32_t hash : _FilterHashes) SetInFilter(hash);
  }
  std::vector<uint32_t>().swap(_FilterHashes);
}

bool JORRecordTrie::Holds(const ZAVListValZAVUnicodeString& iList) const {
  return !_Broken && _List == &iList && size_t(iList.Size()) == _Entries && !Empty();
}

void JORRecordTrie::AddHashed(Table& ioTable, uint32_t iNode, JORRestoreBudget& ioBudget) const {
  ioBudget.SpendBytes(LabelOf(iNode).size());
  ioTable.emplace_back(HashOf(LabelOf(iNode)), iNode);
}

uint32_t JORRecordTrie::Find(const Table::value_type* iBegin, const Table::value_type* iEnd,
                             std::string_view iBytes, JORRestoreBudget& ioBudget) const {
  const uint64_t hash = HashOf(iBytes);
  for (const auto* at = FirstOf(iBegin, iEnd, hash); at != iEnd && at->first == hash; ++at) {
    ioBudget.Spend(JORCost::Step);
    if (JORBytes::Same(LabelOf(at->second), iBytes)) return at->second;
  }
  return kNone;
}

uint32_t JORRecordTrie::RecordsBelow(uint32_t iNode, JORRestoreBudget& ioBudget) const {
  const uint32_t end = _End[iNode];
  ioBudget.Spend(JORCost::Step, end - iNode);
  uint32_t records = 0;
  for (uint32_t node = iNode; node < end; ++node) records += _Cont[node] != kNotRecorded;
  return records;
}

void JORRecordTrie::SetInFilter(uint32_t iHash) {
  const uint64_t at = iHash & _FilterMask;
  _Filter[at >> 6] |= uint64_t(1) << (at & 63);
}

bool JORRecordTrie::InFilter(uint32_t iHash) const {
  const uint64_t at = iHash & _FilterMask;
  return (_Filter[at >> 6] >> (at & 63) & 1) != 0;
}

bool JORRecordTrie::InnerLabel(std::string_view iBytes, JORRestoreBudget& ioBudget) {
  ioBudget.SpendBytes(iBytes.size());
  if (!InFilter(FilterHashOf(iBytes))) return false;
  if (!_InnerTableMade) {
    // The filter said maybe: every label at another place than last, hashed once.
    _InnerTableMade = true;
    ioBudget.Spend(JORCost::ChildSorted, Nodes());
    std::vector<bool> root(Nodes(), false);
    for (uint32_t node = 0; node < Nodes(); node = _End[node]) root[node] = true;
    for (uint32_t node = 0; node < Nodes(); ++node)
      if (!root[node]) AddHashed(_InnerTable, node, ioBudget);
    std::sort(_InnerTable.begin(), _InnerTable.end());
  }
  return Find(_InnerTable.data(), _InnerTable.data() + _InnerTable.size(), iBytes, ioBudget) !=
         kNone;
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
    for (uint32_t child = FirstChild(iNode); child != kNone; child = NextSibling(child, end))
      AddHashed(_ChildTables, child, ioBudget);
    std::sort(_ChildTables.begin() + from, _ChildTables.end());
    ioBudget.Spend(JORCost::Step, _ChildTables.size() - from);
    made = _ChildTableOf.emplace(iNode, std::make_pair(from, uint32_t(_ChildTables.size()))).first;
  }
  ioBudget.SpendBytes(iBytes.size());
  return Find(_ChildTables.data() + made->second.first, _ChildTables.data() + made->second.second,
              iBytes, ioBudget);
}

uint32_t JORRecordTrie::RootBearing(std::string_view iBytes, JORRestoreBudget& ioBudget) {
  if (!_RootTableMade) {
    _RootTableMade = true;
    for (uint32_t root = FirstRoot(); root != kNone; root = NextSibling(root, Nodes()))
      AddHashed(_RootTable, root, ioBudget);
    std::sort(_RootTable.begin(), _RootTable.end());
    ioBudget.Spend(JORCost::Step, _RootTable.size());
  }
  // One root, the most common: compared without a hash.
  if (_RootTable.size() == 1) {
    ioBudget.SpendBytes(iBytes.size());
    return JORBytes::Same(LabelOf(0), iBytes) ? 0 : kNone;
  }
  ioBudget.SpendBytes(iBytes.size());
  return Find(_RootTable.data(), _RootTable.data() + _RootTable.size(), iBytes, ioBudget);
}

uint32_t JORRecordTrie::LabelHash(std::string_view iBytes) {
  return FilterHashOf(iBytes);
}
