// SPDX-License-Identifier: Apache-2.0
// The node records of a join: touching, listing, settling and verifying.
#include "restore/JORNodeCache.h"

#include <algorithm>
#include <stdexcept>

#include "ZAVNavigBox.h"

void JORNodeCache::Clear() {
  _Nodes.clear();
  _Families.clear();
  _Ptrs.clear();
  _Labels.clear();
  _Others.clear();
  _Waiting.clear();
  _FollowedAt.clear();
  _FollowsUp = false;
  _VerifyWork = 0;
}

void JORNodeCache::Room(uint32_t iMore) {
  const uint32_t count = _Nodes.size() + iMore;
  _Nodes.reserve(count);
  _Ptrs.reserve(count);
  if (count > _Labels.capacity()) _Labels.reserve(std::max(size_t(count), _Labels.capacity() * 2));
}

uint32_t JORNodeCache::Add(ZAVGRNode* iNode, uint32_t iParent, uint32_t iLabel) {
  // Room was made: the three columns grow together.
  const uint32_t at = _Nodes.size();
  _Labels.push_back(iLabel);
  _Ptrs.emplace_back() = iNode;
  _Nodes.emplace_back().Parent = iParent;
  return at;
}

uint32_t JORNodeCache::AddRoot(ZAVGRNode* iNode) {
  Room(1);
  return Add(iNode, kNone, JOREntryIndex::kNoLabel);
}

void JORNodeCache::SetRootLabel(uint32_t iNode, uint32_t iLabel, bool iNoGraph) {
  _Labels[iNode] = iLabel;
  _Nodes[iNode].Set(kNoGraph, iNoGraph);
}

void JORNodeCache::BeginPass(uint32_t iPass, bool iTrust) {
  _Pass = iPass;
  _Trust = iTrust;
}

void JORNodeCache::Recheck(uint32_t iNode) {
  Node& node = _Nodes[iNode];
  node.CheckedPass = _Pass;
  const bool expanded = _Tree.IsExpanded(_Ptrs[iNode]);
  if (!expanded) Unsettle(iNode);
  node.Set(kExpanded, expanded);
  if (node.Is(kListed) &&
      (_Tree.ChildCount(_Ptrs[iNode]) != HostChildren(node) || !LabelsHold(iNode))) {
    // Children came or went, or one was given another label: the old records are left behind
    // and the node is listed again.
    Unlist(iNode);
  }
}

bool JORNodeCache::LabelsHold(uint32_t iNode) {
  const uint32_t at = _Nodes[iNode].Family();
  if (at == kNoFamily) return true;
  const Family& family = _Families[at];
  JORRestoreBudget& budget = _Tree.Budget();
  budget.Spend(JORCost::Step, uint64_t(family.KidCount) + family.OthersCount);
  for (uint32_t k = family.KidsAt; k < family.KidsAt + family.KidCount; ++k)
    if (!_Tree.Label(_Ptrs[k], _Bytes) || !_Entries.Bears(_Labels[k], _Bytes)) return false;
  uint64_t probes = 0;
  bool hold = true;
  for (uint32_t k = family.OthersAt; hold && k < family.OthersAt + family.OthersCount; ++k)
    hold = !_Tree.Label(_Others[k], _Bytes) ||
           _Entries.Find(_Bytes, probes, _LookUp) == JOREntryIndex::kNoLabel;
  budget.Spend(JORCost::Step, probes);
  return hold;
}

void JORNodeCache::Expand(uint32_t iNode) {
  _Tree.RequestExpansion(_Ptrs[iNode]);
  _Nodes[iNode].Set(kAsked, true);
  _Nodes[iNode].Set(kExpanded, _Tree.IsExpanded(_Ptrs[iNode]));
  // An expansion may bring other children than the node listed while collapsed: the plain walk
  // lists them after asking, and so does the next List.
  if (_Nodes[iNode].Is(kListed)) {
    Unlist(iNode);
  }
}

void JORNodeCache::ListChildren(uint32_t iNode) {
  JORRestoreBudget& budget = _Tree.Budget();
  ZAVGRNode* const ptr = _Ptrs[iNode];
  const int count = _Tree.ChildCount(ptr);
  // Asked to expand and no children yet: they may come late.
  if (count == 0 && _FollowsUp && _Nodes[iNode].Is(kAsked)) AddWaiting(iNode, _Pass);
  if (count == 0 && _Nodes[iNode].Family() == kNoFamily) {
    // A leaf, as most are: nothing to look up, and no family to make.
    _Nodes[iNode].Set(kListed, true);
    Settle(iNode);
    return;
  }
  // Every child and its label first, then all the labels looked up at once.
  _Listing.clear();
  _Unmatched.clear();
  _Bytes.clear();
  _BytesAt.assign(1, 0);
  for (int b = 1; b <= count; ++b) {
    ZAVGRNode* child = _Tree.Child(ptr, b);
    if (budget.Cut()) return;
    if (!child) continue;
    // A child without a graph node cannot match until it has one.
    if (!_Tree.AppendLabel(child, _Bytes)) {
      _Unmatched.push_back(child);
      continue;
    }
    _Listing.push_back(Kid{0, uint32_t(b), child});
    _BytesAt.push_back(_Bytes.size());
  }
  _Ids.resize(_Listing.size());
  // The first child's record usually follows the node's own, so its label the node's; the
  // next one's label the id after the one before.
  uint32_t guess = _Labels[iNode];
  // The labels are looked up some at a time and charged as they go, so that a wide node's
  // listing stops close to the limit.
  for (size_t from = 0; from < _Listing.size(); from += kChargedTogether) {
    const size_t chunk = std::min<size_t>(kChargedTogether, _Listing.size() - from);
    uint64_t probes = 0;
    _Entries.FindAll(_Bytes.data(), _BytesAt.data() + from, chunk, _Ids.data() + from, probes,
                     _LookUp, guess == JOREntryIndex::kNoLabel ? guess : guess + 1);
    guess = _Ids[from + chunk - 1];
    budget.SpendBytes(_BytesAt[from + chunk] - _BytesAt[from]);
    budget.Spend(JORCost::Step, probes);
    const uint64_t matching =
        uint64_t(chunk - size_t(std::count(_Ids.data() + from, _Ids.data() + from + chunk,
                                           JOREntryIndex::kNoLabel)));
    if (!budget.Spend(JORCost::ChildSorted, matching)) return;
  }
  // A child whose label no entry bears cannot match either: it has no record.
  size_t kept = 0;
  for (size_t k = 0; k < _Listing.size(); ++k) {
    if (_Ids[k] == JOREntryIndex::kNoLabel) {
      _Unmatched.push_back(_Listing[k].Ptr);
      continue;
    }
    _Listing[kept] = _Listing[k];
    _Listing[kept++].Label = _Ids[k];
  }
  _Listing.resize(kept);
  const auto before = [](const Kid& iA, const Kid& iB) {
    return iA.Label != iB.Label ? iA.Label < iB.Label : iA.Place < iB.Place;
  };
  // Labels met in list order have ascending ids: children are often in order already.
  if (!std::is_sorted(_Listing.begin(), _Listing.end(), before))
    std::sort(_Listing.begin(), _Listing.end(), before);
  if (KeepsItsRecords(iNode, count)) return;
  // The children's records side by side, room made first: an allocation that fails leaves the
  // node unlisted and the records as they were.
  Room(uint32_t(_Listing.size()));
  if (_Others.size() + _Unmatched.size() > UINT32_MAX)
    throw std::length_error("JORNodeCache: too many children");
  if (_Others.size() + _Unmatched.size() > _Others.capacity())
    _Others.reserve(std::max(_Others.size() + _Unmatched.size(), 2 * _Others.capacity()));
  Node& node = _Nodes[iNode];
  if (node.Family() == kNoFamily && count != 0) {
    if (_Families.size() == kNoFamily) throw std::length_error("JORNodeCache: too many families");
    _Families.reserve(_Families.size() + 1);
    node.SetFamily(_Families.size());
    _Families.emplace_back();
  }
  const uint32_t at = _Nodes.size();
  for (const Kid& kid : _Listing) Add(kid.Ptr, iNode, kid.Label);
  if (node.Family() != kNoFamily) {
    Family& family = _Families[node.Family()];
    family.KidsAt = at;
    family.KidCount = uint32_t(_Listing.size());
    family.HostChildren = count;
    family.Unsettled = family.KidCount;
    family.OthersAt = uint32_t(_Others.size());
    family.OthersCount = uint32_t(_Unmatched.size());
    for (ZAVGRNode* other : _Unmatched) _Others.push_back(other);
  }
  node.Set(kListed, true);
  Settle(iNode);
}

bool JORNodeCache::KeepsItsRecords(uint32_t iNode, int iCount) {
  Node& node = _Nodes[iNode];
  if (node.Family() == kNoFamily) return false;
  Family& family = _Families[node.Family()];
  if (family.KidCount != _Listing.size() || family.OthersCount != _Unmatched.size()) return false;
  _Tree.Budget().Spend(JORCost::Step, uint64_t(family.KidCount) + family.OthersCount + 1);
  for (uint32_t k = 0; k < family.KidCount; ++k)
    if (_Ptrs[family.KidsAt + k] != _Listing[k].Ptr ||
        _Labels[family.KidsAt + k] != _Listing[k].Label)
      return false;
  for (uint32_t k = 0; k < family.OthersCount; ++k)
    if (_Others[family.OthersAt + k] != _Unmatched[k]) return false;
  // The same children with the same labels: their records, and what they know, stand.
  family.HostChildren = iCount;
  uint32_t unsettled = 0;
  for (uint32_t k = 0; k < family.KidCount; ++k)
    unsettled += _Nodes[family.KidsAt + k].Is(kSettled) ? 0 : 1;
  family.Unsettled = unsettled;
  node.Set(kListed, true);
  Settle(iNode);
  return true;
}

JORNodeCache::Members JORNodeCache::MembersOf(uint32_t iNode, uint32_t iLabel) const {
  const uint32_t family = _Nodes[iNode].Family();
  if (family == kNoFamily) {
    _Tree.Budget().Spend(JORCost::Step);
    return Members{0, 0};
  }
  const Family& kids = _Families[family];
  const uint32_t* begin = _Labels.data() + kids.KidsAt;
  const uint32_t* end = begin + kids.KidCount;
  // A binary search: a step a halving, with no branch on the labels.
  uint64_t halvings = 1;
  for (uint32_t left = kids.KidCount; left > 1; left /= 2) ++halvings;
  _Tree.Budget().Spend(JORCost::Step, halvings);
  const uint32_t* low = begin;
  for (uint32_t count = kids.KidCount; count > 1;) {
    const uint32_t half = count / 2;
    low += size_t(low[half - 1] < iLabel) * half;
    count -= half;
  }
  if (low != end && *low < iLabel) ++low;
  const uint32_t* high = low;
  while (high != end && *high == iLabel) ++high;
  return Members{uint32_t(low - _Labels.data()), uint32_t(high - _Labels.data())};
}

JORNodeCache::Members JORNodeCache::MembersOf(uint32_t iNode, uint32_t iLabel, uint32_t iAt) const {
  const uint32_t family = _Nodes[iNode].Family();
  if (family == kNoFamily) return MembersOf(iNode, iLabel);
  const uint32_t begin = _Families[family].KidsAt, end = begin + _Families[family].KidCount;
  if (iAt < begin || iAt >= end || _Labels[iAt] != iLabel ||
      (iAt != begin && _Labels[iAt - 1] == iLabel))
    return MembersOf(iNode, iLabel);
  _Tree.Budget().Spend(JORCost::Step);
  uint32_t high = iAt + 1;
  while (high != end && _Labels[high] == iLabel) ++high;
  return Members{iAt, high};
}

void JORNodeCache::Settle(uint32_t iNode) {
  while (iNode != kNone) {
    Node& node = _Nodes[iNode];
    if (node.Is(kSettled) || !node.Is(kExpanded) || !node.Is(kListed)) return;
    if (node.Family() == kNoFamily) {
      // No children: as fresh as the last ask.
      _Tree.Budget().Spend(JORCost::Step);
      node.Set(kSettled, true);
    } else {
      Family& family = _Families[node.Family()];
      if (family.Unsettled != 0) return;
      // A child may have settled in an earlier pass and not been looked at since: the node's
      // settled state is only as fresh as its stalest child's.
      uint32_t height = 0;
      uint32_t seen = _Pass;
      for (uint32_t k = 0; k < family.KidCount; ++k) {
        // Charged some children at a time: a wide family stops close to the limit.
        if (k % kChargedTogether == 0 &&
            !_Tree.Budget().Spend(JORCost::Step, std::min(kChargedTogether, family.KidCount - k)))
          return;
        const Node& kid = _Nodes[family.KidsAt + k];
        height = std::max(height, std::min<uint32_t>(Height(kid) + 1, kTallest));
        seen = std::min(seen, VerifiedPass(kid));
      }
      _Tree.Budget().Spend(JORCost::Step);
      node.Set(kSettled, true);
      family.Height = height;
      family.VerifiedPass = seen;
    }
    iNode = node.Parent;
    if (iNode != kNone) --_Families[_Nodes[iNode].Family()].Unsettled;
  }
}

void JORNodeCache::Unlist(uint32_t iNode) {
  Unsettle(iNode);
  _Nodes[iNode].Set(kListed, false);
}

void JORNodeCache::Unsettle(uint32_t iNode) {
  while (iNode != kNone && _Nodes[iNode].Is(kSettled)) {
    _Nodes[iNode].Set(kSettled, false);
    iNode = _Nodes[iNode].Parent;
    if (iNode != kNone) ++_Families[_Nodes[iNode].Family()].Unsettled;
  }
}

void JORNodeCache::Verify(uint32_t iNode) {
  // Every record below a settled one is settled: the subtree in pre-order, each node asked
  // again as it is reached, then settled states made again from the leaves up.
  JORRestoreBudget& budget = _Tree.Budget();
  const uint64_t before = budget.Work();
  _Order.clear();
  _Order.push_back(iNode);
  for (size_t i = 0; i < _Order.size() && budget.Spend(JORCost::Step); ++i) {
    const uint32_t at = _Order[i];
    Node& node = _Nodes[at];
    ZAVGRNode* const ptr = _Ptrs[at];
    node.CheckedPass = _Pass;
    node.Set(kExpanded, _Tree.IsExpanded(ptr));
    const int children = _Tree.ChildCount(ptr);
    if (node.Family() == kNoFamily) {
      if (children != 0) node.Set(kListed, false);
      continue;
    }
    Family& family = _Families[node.Family()];
    if (children != family.HostChildren || !LabelsHold(at)) node.Set(kListed, false);
    family.VerifiedPass = _Pass;
    family.Unsettled = 0;
    for (uint32_t k = 0; k < family.KidCount; ++k) _Order.push_back(family.KidsAt + k);
  }
  for (size_t i = _Order.size(); i-- > 0;) {
    Node& node = _Nodes[_Order[i]];
    const bool settled = node.Family() == kNoFamily || _Families[node.Family()].Unsettled == 0;
    if (node.Is(kExpanded) && node.Is(kListed) && settled && !budget.Cut()) continue;
    node.Set(kSettled, false);
    if (i != 0) ++_Families[_Nodes[node.Parent].Family()].Unsettled;
  }
  const uint32_t parent = _Nodes[iNode].Parent;
  if (!_Nodes[iNode].Is(kSettled) && parent != kNone) {
    // The subtree is no longer settled: neither is any settled record above it.
    ++_Families[_Nodes[parent].Family()].Unsettled;
    Unsettle(parent);
  }
  _VerifyWork += budget.Work() - before;
}

void JORNodeCache::AddWaiting(uint32_t iNode, uint32_t iAsked) {
  if (_Waiting.empty()) {
    _Waiting.emplace_back();
    _FollowedAt.push_back(0);
  }
  _Waiting[0].push_back(Wait{iAsked, iNode, ZAVVar<ZAVGRNode>(_Ptrs[iNode])});
}

uint32_t JORNodeCache::Waiting() const {
  size_t count = 0;
  for (const std::vector<Wait>& level : _Waiting) count += level.size();
  return uint32_t(count);
}

void JORNodeCache::StartFollowingUp(const std::vector<uint32_t>& iRoots) {
  _FollowsUp = true;
  JORRestoreBudget& budget = _Tree.Budget();
  _Order.assign(iRoots.begin(), iRoots.end());
  while (!_Order.empty() && !budget.Cut()) {
    const uint32_t at = _Order.back();
    _Order.pop_back();
    Node& node = _Nodes[at];
    budget.Spend(JORCost::Step);
    if (!node.Is(kListed) || node.Is(kNoGraph)) continue;
    if (HostChildren(node) == 0) {
      // Listed at some pass before this one, and due at it: the follow-up that comes next asks.
      if (node.Is(kAsked)) AddWaiting(at, _Pass - 1);
      continue;
    }
    const Family& family = _Families[node.Family()];
    if (_Tree.ChildCount(_Ptrs[at]) != family.HostChildren) {
      Unlist(at);
      continue;
    }
    for (uint32_t k = 0; k < family.KidCount; ++k) _Order.push_back(family.KidsAt + k);
  }
}

size_t JORNodeCache::LevelOf(uint64_t iAge) {
  size_t level = 0;
  for (uint64_t top = kFollowedEvery; iAge > top; top *= 2) ++level;
  return level;
}

void JORNodeCache::FollowUp(std::vector<uint32_t>& oChanged) {
  JORRestoreBudget& budget = _Tree.Budget();
  if (_Waiting.empty()) return;
  // Every level a node can move to in this pass, made first: the levels do not move below.
  const size_t levels = LevelOf(uint64_t(_Pass) + 1) + 1;
  if (_Waiting.size() < levels) {
    _Waiting.resize(levels);
    _FollowedAt.resize(levels, _Pass);
  }
  // The highest level first: a node moves only up, to a level already followed up in this pass.
  for (size_t level = _Waiting.size(); level-- > 0;) {
    const uint64_t period = level == 0 ? 1 : uint64_t(1) << (level + 3);
    if (level != 0 && _Pass / period == _FollowedAt[level] / period) continue;
    _FollowedAt[level] = _Pass;
    std::vector<Wait>& items = _Waiting[level];
    size_t kept = 0;
    size_t k = 0;
    for (; k < items.size() && !budget.Cut(); ++k) {
      Wait& wait = items[k];
      Node& node = _Nodes[wait.Node];
      budget.Spend(JORCost::Step);
      // Listed again since, with children or still to be: no longer this item's to follow.
      if (!node.Is(kListed) || HostChildren(node) != 0) continue;
      if (_Tree.ChildCount(wait.Held.Get()) != 0) {
        Unlist(wait.Node);
        oChanged.push_back(wait.Node);
        continue;
      }
      const size_t next = LevelOf(uint64_t(_Pass) + 1 - wait.Asked);
      if (next == level) {
        if (kept != k) items[kept] = std::move(wait);
        ++kept;
        continue;
      }
      _Waiting[next].push_back(std::move(wait));
    }
    for (; k < items.size(); ++k) items[kept++] = std::move(items[k]);
    items.resize(kept);
  }
}

uint32_t JORNodeCache::RootOf(uint32_t iNode) const {
  uint64_t levels = 0;
  for (; _Nodes[iNode].Parent != kNone; ++levels) iNode = _Nodes[iNode].Parent;
  _Tree.Budget().Spend(JORCost::Step, levels + 1);
  return iNode;
}
