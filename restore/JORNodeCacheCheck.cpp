// SPDX-License-Identifier: Apache-2.0
// The node records checked against their invariants, for tests: every tree of records from a
// root record down through the families, as the header defines them. Asks the host nothing and
// charges nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "restore/JORNodeCache.h"

namespace {

std::string At(uint32_t iNode) {
  return "record " + std::to_string(iNode) + ": ";
}

}  // namespace

// Returns at the first broken rule, and the order of the checks matters: each index or range is
// tested before it is used to read a column, so a damaged record gives a message and not a read
// past the end.
std::string JORNodeCache::CheckInvariants() const {
  const uint32_t count = _Nodes.size();
  if (_Ptrs.size() != count || _Labels.size() != count)
    return "columns of " + std::to_string(count) + " nodes, " + std::to_string(_Ptrs.size()) +
           " pointers and " + std::to_string(_Labels.size()) + " labels";
  // Records left behind by a listing made again are out of every tree: only the records that
  // the families lead to, from each record without a parent, are checked.
  std::vector<bool> seen(count, false);
  std::vector<bool> familyTaken(_Families.size(), false);
  std::vector<uint32_t> stack;
  for (uint32_t root = 0; root < count; ++root) {
    // Only records without a parent start a walk. A record left behind by a new listing still
    // names its parent, so it is passed over here and never reported.
    if (_Nodes[root].Parent != kNone) continue;
    stack.assign(1, root);
    while (!stack.empty()) {
      const uint32_t at = stack.back();
      stack.pop_back();
      // Also bounds the walk: no record is expanded twice, even if damaged families lead back to
      // it.
      if (seen[at]) return At(at) + "reached twice";
      seen[at] = true;
      const Node& node = _Nodes[at];
      if (!_Ptrs[at]) return At(at) + "no node";
      if (node.CheckedPass > _Pass) return At(at) + "asked at a pass still to come";
      if (node.Is(kNoGraph) && node.Parent != kNone) return At(at) + "a child without graph node";
      if (node.Parent != kNone && _Labels[at] == JOREntryIndex::kNoLabel)
        return At(at) + "a child whose label no entry bears";
      const bool settled = node.Is(kSettled);
      if (settled && (!node.Is(kExpanded) || !node.Is(kListed)))
        return At(at) + "settled, but not expanded and listed";
      const uint32_t family = node.Family();
      // Without a family there are no children to count or compare, so the checks below do not
      // apply.
      if (family == kNoFamily) continue;
      if (family >= _Families.size()) return At(at) + "family past the last";
      if (familyTaken[family]) return At(at) + "family shared with another record";
      familyTaken[family] = true;
      const Family& kids = _Families[family];
      // The sum is made in 64 bits so that a damaged KidsAt near the top of 32 bits cannot wrap
      // round and pass. Children are added after their parent, hence the larger index.
      if (kids.KidsAt + uint64_t(kids.KidCount) > count ||
          (kids.KidCount != 0 && kids.KidsAt <= at))
        return At(at) + "children outside the records after it";
      // The sign is tested first, as a negative count cast to 64 bits would look huge and pass.
      // The host may count more children than are kept, since those without a graph node are in
      // neither group.
      if (kids.HostChildren < 0 ||
          uint64_t(kids.HostChildren) < uint64_t(kids.KidCount) + kids.OthersCount)
        return At(at) + "more children kept than the host listed";
      if (kids.OthersAt + uint64_t(kids.OthersCount) > _Others.size())
        return At(at) + "other children past the last";
      for (uint32_t k = kids.OthersAt; k < kids.OthersAt + kids.OthersCount; ++k)
        if (!_Others[k]) return At(at) + "another child without a node";
      if (kids.VerifiedPass > _Pass) return At(at) + "verified at a pass still to come";
      uint32_t unsettled = 0, height = 0;
      for (uint32_t k = kids.KidsAt; k < kids.KidsAt + kids.KidCount; ++k) {
        const Node& kid = _Nodes[k];
        if (kid.Parent != at)
          return At(k) + "parent " + std::to_string(kid.Parent) + ", not " + std::to_string(at);
        // Equal labels may stand side by side; only a fall breaks the order that finding a label's
        // children as one run relies on.
        if (k != kids.KidsAt && _Labels[k] < _Labels[k - 1])
          return At(at) + "children not in the order of their labels";
        if (!kid.Is(kSettled)) {
          ++unsettled;
        } else {
          // Settled children of heights 0 and 2 make 3 here. The cap keeps a very deep subtree at
          // kTallest.
          height = std::max(height, std::min<uint32_t>(Height(kid) + 1, kTallest));
          // A child may be verified later than its parent, not earlier: a parent verified at pass
          // 7 over a child last verified at pass 5 is reported.
          if (settled && VerifiedPass(kid) < kids.VerifiedPass)
            return At(at) + "settled state newer than child " + std::to_string(k) + "'s";
        }
        stack.push_back(k);
      }
      if (kids.Unsettled != unsettled)
        return At(at) + std::to_string(kids.Unsettled) + " children counted unsettled, " +
               std::to_string(unsettled) + " are";
      if (settled && unsettled != 0) return At(at) + "settled above an unsettled child";
      // Compared only once settled, because until then the height worked out here leaves out the
      // unsettled children.
      if (settled && kids.Height != height)
        return At(at) + "height " + std::to_string(kids.Height) + ", its children make " +
               std::to_string(height);
    }
  }
  // Waiting nodes: kept only once a pass follows them up, each at the level its wait makes,
  // holding its record's node.
  if (!_FollowsUp && Waiting() != 0) return "waiting nodes kept before any pass needs them";
  for (size_t level = 0; level < _Waiting.size(); ++level) {
    for (const Wait& wait : _Waiting[level]) {
      if (wait.Node >= count) return "a waiting node past the records";
      if (wait.Asked > _Pass) return At(wait.Node) + "waiting from a pass still to come";
      if (wait.Held.Get() != _Ptrs[wait.Node]) return At(wait.Node) + "waiting on another node";
      // An item may lag at a lower level until that level is followed up, so only one too high is
      // reported. Listed at pass 10, it has an age of 8 at pass 17, which is level 0, and of 9 at
      // pass 18, which is level 1.
      if (LevelOf(uint64_t(_Pass) + 1 - wait.Asked) < level)
        return At(wait.Node) + "waiting at a level above its wait";
    }
  }
  return std::string();
}
