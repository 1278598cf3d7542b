// SPDX-License-Identifier: Apache-2.0
// The roots of the tree as the last pass listed them: each root by its node (not the element
// that stands for it, which a host may hand out anew for every list), a counted reference that
// keeps that node from being reused while a record names it, its label, and its record. Each
// pass lists the roots again; what a root no longer in the list had is dropped.
#ifndef JORRestoreRoots_h
#define JORRestoreRoots_h

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVNavigBox.h"
#include "ZAVVar.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORNodeCache.h"
#include "restore/JORRestoreBudget.h"

class JORRestoreRoots {
 public:
  JORRestoreRoots(JORBudgetedTree& ioTree, const JOREntryIndex& iEntries, JORNodeCache& ioCache)
      : _Tree(ioTree), _Entries(iEntries), _Cache(ioCache) {}

  void Clear();
  // Lists the roots for pass iPass, in order, up to the first that leads to no "ZAVGRNode" (a
  // scan for a label ends there). False when the budget ran out.
  bool List(ZAVNavigController* iController, const ZAVListValZAVBaseUnknown_var& iRoots,
            uint32_t iPass);

  // The record of the first listed root bearing label iLabel, or JORNodeCache::kNone.
  uint32_t FirstOfLabel(uint32_t iLabel) const;
  // The records of the roots that are first of their label, in list order, each once.
  const std::vector<uint32_t>& FirstRoots() const { return _FirstRoots; }

 private:
  struct Root {
    ZAVVar<ZAVGRNode> Held;
    uint32_t Record;
    std::string Label;
    bool NoGraph;
    uint32_t Pass;  // the last pass that listed it
  };
  // The root for iNode: the one listed at iPlace last time, else found, else made.
  uint32_t Find(ZAVGRNode* iNode, size_t iPlace);
  void Relabel(Root& ioRoot);

  JORBudgetedTree& _Tree;
  const JOREntryIndex& _Entries;
  JORNodeCache& _Cache;
  JOREntryIndex::LookUp _LookUp;  // scratch of the label look-ups
  std::vector<Root> _Roots;
  std::unordered_map<ZAVGRNode*, uint32_t> _ByNode;
  std::vector<uint32_t> _Listed;  // by place in the last list
  std::vector<uint32_t> _FirstRoots;
  // By label id: the pass that set it and the root record.
  struct First {
    uint32_t Pass;
    uint32_t Record;
  };
  std::vector<First> _First;
  uint32_t _Pass = 0;
};

#endif
