// SPDX-License-Identifier: Apache-2.0
// The roots of the last pass.
#include "restore/JORRestoreRoots.h"

#include <algorithm>

// The pass marks in _First go too, so a pass number used again after this matches no old slot.
void JORRestoreRoots::Clear() {
  _Roots.clear();
  _ByNode.clear();
  _Listed.clear();
  _FirstRoots.clear();
  _First.clear();
}

// The budget answers are ignored here: a cut is sticky, and List tests for it before it relies on
// the result.
void JORRestoreRoots::Relabel(Root& ioRoot) {
  ioRoot.NoGraph = !_Tree.Label(ioRoot.Held.Get(), ioRoot.Label);
  uint64_t probes = 0;
  const uint32_t label = _Entries.Find(ioRoot.Label, probes, _LookUp);
  _Tree.Budget().SpendBytes(ioRoot.Label.size());
  _Tree.Budget().Spend(JORCost::Step, probes);
  _Cache.SetRootLabel(ioRoot.Record, label, ioRoot.NoGraph);
}

// _Listed still holds the previous pass's order here, so an unchanged list is matched place by
// place without hashing.
uint32_t JORRestoreRoots::Find(ZAVGRNode* iNode, size_t iPlace) {
  if (iPlace < _Listed.size() && _Roots[_Listed[iPlace]].Held.Get() == iNode)
    return _Listed[iPlace];
  auto found = _ByNode.find(iNode);
  if (found != _ByNode.end()) return found->second;
  // Bearing the current pass already, a new root skips List's label check, since Relabel has just
  // read its label.
  Root root{ZAVVar<ZAVGRNode>(iNode), _Cache.AddRoot(iNode), std::string(), false, _Pass};
  _Roots.push_back(std::move(root));
  Relabel(_Roots.back());
  const uint32_t made = uint32_t(_Roots.size() - 1);
  _ByNode.emplace(iNode, made);
  return made;
}

bool JORRestoreRoots::List(ZAVNavigController* iController,
                           const ZAVListValZAVBaseUnknown_var& iRoots, uint32_t iPass) {
  _Pass = iPass;
  JORRestoreBudget& budget = _Tree.Budget();
  const JORRootsListing listing(budget);
  const int count = iRoots.Size();
  // Built aside: until the swap below, _Roots only grows, so the old _Listed keeps valid indices
  // if the budget cuts the listing short.
  std::vector<uint32_t> listed;
  listed.reserve(size_t(count > 0 ? count : 0));
  for (int r = 1; r <= count; ++r) {
    ZAVGRNode* node = _Tree.RootNode(iController, iRoots[r]);
    if (budget.Cut()) return false;
    if (!node) break;
    const uint32_t at = Find(node, listed.size());
    Root& root = _Roots[at];
    if (root.Pass != iPass) {
      // The same node may have been given a label since, or lost its graph node.
      bool hasGraph = false;
      // The second test catches a root that had no graph node and now has one with an empty label:
      // the text matches, yet NoGraph must change.
      if (!_Tree.LabelIs(node, root.Label, hasGraph) || hasGraph == root.NoGraph) Relabel(root);
      root.Pass = iPass;
    }
    listed.push_back(at);
  }
  if (budget.Cut()) return false;

  // Roots that this list no longer holds are dropped with their references.
  if (_Roots.size() > listed.size()) {
    // Old index to new. With roots A, B, C and listed {2, 0}, B goes: moved is {0, UINT32_MAX, 1}
    // and listed becomes {1, 0}.
    std::vector<uint32_t> moved(_Roots.size(), UINT32_MAX);
    std::vector<Root> kept;
    kept.reserve(_Roots.size());
    for (size_t k = 0; k < _Roots.size(); ++k) {
      if (_Roots[k].Pass != iPass) continue;
      moved[k] = uint32_t(kept.size());
      kept.push_back(std::move(_Roots[k]));
    }
    budget.Spend(JORCost::Step, _Roots.size());
    _Roots.swap(kept);
    _ByNode.clear();
    for (size_t k = 0; k < _Roots.size(); ++k) _ByNode.emplace(_Roots[k].Held.Get(), uint32_t(k));
    for (uint32_t& at : listed) at = moved[at];
  }
  _Listed.swap(listed);

  // By label, as far as the largest label a root bears: a few roots need a few slots, however
  // many labels the list holds.
  size_t labels = 0;
  for (uint32_t at : _Listed) {
    const uint32_t label = _Cache.LabelOf(_Roots[at].Record);
    if (label != JOREntryIndex::kNoLabel) labels = std::max(labels, size_t(label) + 1);
  }
  // Slots are only added, never wiped between passes: a slot counts only if its Pass is the
  // current one.
  if (_First.size() < labels) _First.resize(labels, First{0, JORNodeCache::kNone});
  _FirstRoots.clear();
  for (uint32_t at : _Listed) {
    const uint32_t record = _Roots[at].Record;
    const uint32_t label = _Cache.LabelOf(record);
    // Roots labelled 5, 2, 5 give two records: the third finds slot 5 already marked by this pass.
    if (label == JOREntryIndex::kNoLabel || _First[label].Pass == iPass) continue;
    _First[label] = First{iPass, record};
    _FirstRoots.push_back(record);
  }
  return true;
}

uint32_t JORRestoreRoots::FirstOfLabel(uint32_t iLabel) const {
  // A label beyond the slots, or one marked by an earlier pass, has no root now.
  if (iLabel >= _First.size() || _First[iLabel].Pass != _Pass) return JORNodeCache::kNone;
  return _First[iLabel].Record;
}
