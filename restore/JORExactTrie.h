// SPDX-License-Identifier: Apache-2.0
// The records of an exact-paths trailer as a trie from the roots down: one node per distinct
// (label, place among the siblings of that label) path, node 0 standing above the roots. Constant
// once built; the passes keep what they know of the host beside it (JORExactWalk).
#ifndef JORExactTrie_h
#define JORExactTrie_h

#include <cstdint>
#include <vector>

#include "restore/JOREntryIndex.h"
#include "restore/JORRestoreBudget.h"

class JORExactTrie {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Node {
    uint32_t Label;
    int32_t Ordinal;
    uint32_t Parent;
    uint32_t Naming;    // records that end here
    uint32_t KidsAt;    // its children are Kid(KidsAt) to Kid(KidsAt + Children - 1)
    uint32_t Children;  // trie nodes below it
    uint32_t Place;     // where it is among its parent's: Kid(Place) is this node
  };

  void Clear();
  // Record k holds iLengths[k] entries, from its node (first) to its root (last); iOrdinals has
  // one place an entry, the labels are iEntries'. Charged a step an entry and a trie node; false
  // when the budget ran out, the trie then empty.
  bool Build(const std::vector<uint32_t>& iLengths, const std::vector<int32_t>& iOrdinals,
             const JOREntryIndex& iEntries, JORRestoreBudget& ioBudget);

  bool Empty() const { return _Nodes.empty(); }
  uint32_t Size() const { return uint32_t(_Nodes.size()); }
  const Node& operator[](uint32_t iNode) const { return _Nodes[iNode]; }
  // The children of all nodes side by side, each node's sorted by (label, ordinal).
  uint32_t Kid(uint32_t iAt) const { return _Kids[iAt]; }
  uint32_t Records() const { return _Records; }

  // The child of iParent bearing (iLabel, iOrdinal), or kNone: a binary search among its children,
  // a step a halving added to ioSteps.
  uint32_t Find(uint32_t iParent, uint32_t iLabel, int32_t iOrdinal, uint64_t& ioSteps) const;

 private:
  static uint64_t KeyOf(uint32_t iLabel, int32_t iOrdinal) {
    return uint64_t(iLabel) << 32 | uint32_t(iOrdinal);
  }
  // Records taken along the path of the record before; where they part, a new child, or with
  // iLookUp the child of that key if there is one.
  bool BuildAlong(const std::vector<uint32_t>& iLengths, const std::vector<int32_t>& iOrdinals,
                  const JOREntryIndex& iEntries, JORRestoreBudget& ioBudget, bool iLookUp);
  // Whether a node has two children of one key.
  bool TwoWithOneKey() const;
  // The build's look-up of a child by (parent, label, ordinal): open addressing, let go after it.
  uint32_t FindOrAdd(uint32_t iParent, uint32_t iLabel, int32_t iOrdinal);
  void Grow();

  std::vector<Node> _Nodes;
  std::vector<uint32_t> _Kids;
  std::vector<uint64_t> _KidKeys;  // beside _Kids
  uint32_t _Records = 0;
  // Scratch of the build.
  std::vector<uint32_t> _Slots;  // trie node + 1, 0 free
};

#endif
