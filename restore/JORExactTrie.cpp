// SPDX-License-Identifier: Apache-2.0
// The trie of the exact-paths records: built along the record before, its children sorted.
#include "restore/JORExactTrie.h"

#include <algorithm>
#include <string_view>

#include "hostaccess/JORLabelHash.h"

void JORExactTrie::Clear() {
  std::vector<Node>().swap(_Nodes);
  std::vector<uint32_t>().swap(_Kids);
  std::vector<uint64_t>().swap(_KidKeys);
  std::vector<uint32_t>().swap(_Slots);
  _Records = 0;
}

namespace {

uint64_t HashOf(uint32_t iParent, uint32_t iLabel, int32_t iOrdinal) {
  const uint32_t key[3] = {iParent, iLabel, uint32_t(iOrdinal)};
  return JORLabelHash::Hash(std::string_view(reinterpret_cast<const char*>(key), sizeof key));
}

}  // namespace

void JORExactTrie::Grow() {
  std::vector<uint32_t> slots(std::max<size_t>(16, _Slots.size() * 2), 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t t = 1; t < _Nodes.size(); ++t) {
    const Node& node = _Nodes[t];
    size_t at = HashOf(node.Parent, node.Label, node.Ordinal) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = t + 1;
  }
  _Slots.swap(slots);
}

uint32_t JORExactTrie::FindOrAdd(uint32_t iParent, uint32_t iLabel, int32_t iOrdinal) {
  if (2 * (_Nodes.size() + 1) > _Slots.size()) Grow();
  const size_t mask = _Slots.size() - 1;
  size_t at = HashOf(iParent, iLabel, iOrdinal) & mask;
  for (; _Slots[at] != 0; at = (at + 1) & mask) {
    const Node& node = _Nodes[_Slots[at] - 1];
    if (node.Parent == iParent && node.Label == iLabel && node.Ordinal == iOrdinal)
      return _Slots[at] - 1;
  }
  const uint32_t made = uint32_t(_Nodes.size());
  _Nodes.push_back(Node{iLabel, iOrdinal, iParent, 0, 0, 0, 0});
  ++_Nodes[iParent].Children;
  _Slots[at] = made + 1;
  return made;
}

bool JORExactTrie::Build(const std::vector<uint32_t>& iLengths,
                         const std::vector<int32_t>& iOrdinals, const JOREntryIndex& iEntries,
                         JORRestoreBudget& ioBudget) {
  // A captured session's records come in the tree's pre-order: where a record parts from the one
  // before, its node is a new child. Built so first; a trailer that names a node again further
  // on leaves two children with one key, and the trie is built again with each child looked up.
  if (!BuildAlong(iLengths, iOrdinals, iEntries, ioBudget, false)) return false;
  if (!TwoWithOneKey()) return true;
  return BuildAlong(iLengths, iOrdinals, iEntries, ioBudget, true);
}

bool JORExactTrie::TwoWithOneKey() const {
  for (size_t k = 1; k < _Kids.size(); ++k)
    if (_KidKeys[k] == _KidKeys[k - 1] && _Nodes[_Kids[k]].Parent == _Nodes[_Kids[k - 1]].Parent)
      return true;
  return false;
}

bool JORExactTrie::BuildAlong(const std::vector<uint32_t>& iLengths,
                              const std::vector<int32_t>& iOrdinals, const JOREntryIndex& iEntries,
                              JORRestoreBudget& ioBudget, bool iLookUp) {
  Clear();
  _Nodes.reserve(iLengths.size() + 1);
  _Nodes.push_back(Node{JOREntryIndex::kNoLabel, 0, 0, 0, 0, 0, 0});
  // Records come in the tree's pre-order, so a record shares its top with the one before: the
  // trie nodes of that one's path are taken level by level while they fit, and only where they
  // part is a child looked up.
  std::vector<uint32_t> path;
  uint32_t start = 0;
  for (uint32_t length : iLengths) {
    if (!ioBudget.Spend(JORCost::Step, length)) {
      Clear();
      return false;
    }
    uint32_t at = 0;
    for (uint32_t depth = 0; depth < length; ++depth) {
      const uint32_t entry = start + length - 1 - depth;
      const uint32_t label = iEntries.LabelOf(entry + 1);
      const int32_t ordinal = iOrdinals[entry];
      if (depth < path.size() && _Nodes[path[depth]].Label == label &&
          _Nodes[path[depth]].Ordinal == ordinal) {
        at = path[depth];
        continue;
      }
      path.resize(depth);
      if (iLookUp) {
        at = FindOrAdd(at, label, ordinal);
      } else {
        _Nodes.push_back(Node{label, ordinal, at, 0, 0, 0, 0});
        ++_Nodes[at].Children;
        at = uint32_t(_Nodes.size() - 1);
      }
      path.push_back(at);
    }
    path.resize(length);
    ++_Nodes[at].Naming;
    ++_Records;
    start += length;
  }
  std::vector<uint32_t>().swap(_Slots);

  // Each node's children side by side, by a count of them per parent, then sorted by key: labels
  // met in list order have ascending ids, so children are often in order already.
  uint32_t at = 0;
  for (Node& node : _Nodes) {
    node.KidsAt = at;
    at += node.Children;
  }
  _Kids.resize(_Nodes.size() - 1);
  _KidKeys.resize(_Kids.size());
  {
    std::vector<uint32_t> next(_Nodes.size());
    for (uint32_t t = 0; t < _Nodes.size(); ++t) next[t] = _Nodes[t].KidsAt;
    for (uint32_t t = 1; t < _Nodes.size(); ++t) {
      Node& node = _Nodes[t];
      const uint32_t place = next[node.Parent]++;
      node.Place = place;
      _Kids[place] = t;
      _KidKeys[place] = KeyOf(node.Label, node.Ordinal);
    }
  }
  std::vector<std::pair<uint64_t, uint32_t>> sorted;
  for (const Node& node : _Nodes) {
    uint64_t* const begin = _KidKeys.data() + node.KidsAt;
    if (std::is_sorted(begin, begin + node.Children)) continue;
    sorted.clear();
    for (uint32_t k = node.KidsAt; k < node.KidsAt + node.Children; ++k)
      sorted.emplace_back(_KidKeys[k], _Kids[k]);
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t k = 0; k < node.Children; ++k) {
      const uint32_t place = node.KidsAt + k;
      _KidKeys[place] = sorted[k].first;
      _Kids[place] = sorted[k].second;
      _Nodes[sorted[k].second].Place = place;
    }
  }
  if (!ioBudget.Spend(JORCost::Step, _Nodes.size())) {
    Clear();
    return false;
  }
  return true;
}

uint32_t JORExactTrie::Find(uint32_t iParent, uint32_t iLabel, int32_t iOrdinal,
                            uint64_t& ioSteps) const {
  const Node& parent = _Nodes[iParent];
  const uint64_t key = KeyOf(iLabel, iOrdinal);
  const uint64_t* low = _KidKeys.data() + parent.KidsAt;
  const uint64_t* const end = low + parent.Children;
  ++ioSteps;
  for (uint32_t count = parent.Children; count > 1;) {
    const uint32_t half = count / 2;
    low += size_t(low[half - 1] < key) * half;
    count -= half;
    ++ioSteps;
  }
  if (low != end && *low < key) ++low;
  if (low == end || *low != key) return kNone;
  return _Kids[size_t(low - _KidKeys.data())];
}
