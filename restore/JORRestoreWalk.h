// SPDX-License-Identifier: Apache-2.0
// One descent of a pass, as the plain walk makes it (a node that matches its entry is expanded,
// then its children that match the entry before are tried in child order until one reaches entry
// 1), over the records of a JORNodeCache. Settled children that are too shallow to reach entry 1
// are passed over: they would expand nothing and fail. Frames on a stack of their own, so that
// the depth of a tree never reaches the thread's stack.
#ifndef JORRestoreWalk_h
#define JORRestoreWalk_h

#include <cstdint>
#include <vector>

#include "restore/JOREntryIndex.h"
#include "restore/JORNodeCache.h"
#include "restore/JORRestoreBudget.h"

class JORRestoreWalk {
 public:
  JORRestoreWalk(JORNodeCache& ioCache, const JOREntryIndex& iEntries, JORRestoreBudget& ioBudget)
      : _Cache(ioCache), _Entries(iEntries), _Budget(ioBudget) {}

  // The descent from record iNode, whose label matches entry iEntry (from 1): true when it
  // reaches entry 1; false when it does not, or when the budget ran out on the way.
  bool Descend(uint32_t iNode, uint32_t iEntry);

 private:
  enum class State : uint8_t {
    Enter,       // the node matched: expand it, answer for entry 1, else find its members
    NextMember,  // try the next child bearing the entry before
    AfterMember  // a member's descent has answered
  };
  struct Frame {
    uint32_t Node;
    uint32_t Entry;
    uint32_t Member;  // next member, in the cache's children
    uint32_t End;
    State At;
  };

  static constexpr uint32_t kStepBatch = 64;
  // The frame's first step; false when the frame has answered (in oAnswer).
  bool Enter(Frame& ioFrame, bool& oAnswer);
  // Goes down the levels where the descent before went and Enter would only find the same
  // members again: their frames as Enter and the first member's step leave them, ioNode and
  // ioEntry those of the first level that needs Enter. The engine steps those frames took.
  uint32_t Resume(uint32_t& ioNode, uint32_t& ioEntry);

  JORNodeCache& _Cache;
  const JOREntryIndex& _Entries;
  JORRestoreBudget& _Budget;
  std::vector<Frame> _Frames;
  // By depth below the descent's first node: the node last searched there, the label it was
  // searched for and what was found. Descents of one pass follow the same paths down, and a
  // node's children do not change within a pass.
  struct Found {
    uint32_t Node = JORNodeCache::kNone;
    uint32_t Label = 0;
    uint32_t KidsAt = 0;  // the node's children as listed then
    JORNodeCache::Members Members{0, 0};
  };
  std::vector<Found> _Trail;
  uint32_t _First = 0;  // the descent's first entry
};

#endif
