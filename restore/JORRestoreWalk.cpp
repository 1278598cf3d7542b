// SPDX-License-Identifier: Apache-2.0
// The descent's frame machine.
#include "restore/JORRestoreWalk.h"

bool JORRestoreWalk::Enter(Frame& ioFrame, bool& oAnswer) {
  const uint32_t at = ioFrame.Node;
  // Records never move: the reference stays good while the cache adds some.
  const JORNodeCache::Node& node = _Cache[at];
  oAnswer = false;
  // A root without a graph node fails before anything is asked of it.
  if (node.Is(JORNodeCache::kNoGraph)) return false;
  _Cache.Touch(at);
  if (!node.Is(JORNodeCache::kExpanded)) _Cache.Expand(at);
  if (ioFrame.Entry == 1) {
    oAnswer = true;
    return false;
  }
  // Entry e needs e - 1 levels below: a settled node with fewer can only fail.
  if (_Cache.SettledNow(at) && _Cache.TooShallowFor(at, ioFrame.Entry - 1)) return false;
  _Cache.List(at);
  // No child that an entry may match, or no budget left: no member to try.
  if (_Cache.KidCount(at) == 0 || _Budget.Cut()) return false;
  const uint32_t wanted = _Entries.LabelOf(ioFrame.Entry - 1);
  const size_t depth = _First - ioFrame.Entry;
  if (_Trail.size() <= depth) _Trail.resize(depth + 1);
  Found& found = _Trail[depth];
  const uint32_t kidsAt = _Cache.KidsAt(at);
  if (found.Node != at || found.KidsAt != kidsAt) {
    found.Node = at;
    found.Label = wanted;
    found.KidsAt = kidsAt;
    found.Members = _Cache.MembersOf(at, wanted);
  } else if (found.Label != wanted) {
    // The same node for another label: the children after those found last come first.
    found.Label = wanted;
    found.Members = _Cache.MembersOf(at, wanted, found.Members.End);
  }
  ioFrame.Member = found.Members.Begin;
  ioFrame.End = found.Members.End;
  ioFrame.At = State::NextMember;
  return true;
}

uint32_t JORRestoreWalk::Resume(uint32_t& ioNode, uint32_t& ioEntry) {
  uint32_t steps = 0;
  for (size_t depth = 0; depth < _Trail.size() && ioEntry > 1; ++depth) {
    const Found& found = _Trail[depth];
    // Enter would touch, expand and list nothing, and take the members found last.
    if (found.Node != ioNode || !_Cache.Open(ioNode) || found.KidsAt != _Cache.KidsAt(ioNode) ||
        found.Label != _Entries.LabelOf(ioEntry - 1) || found.Members.Begin == found.Members.End)
      break;
    // The first member's step would pass over it only if it were settled.
    const uint32_t kid = found.Members.Begin;
    if (_Cache[kid].Is(JORNodeCache::kSettled) || _Budget.Cut()) break;
    // A last member takes its frame's place, as in Descend.
    if (kid + 1 != found.Members.End)
      _Frames.push_back(Frame{ioNode, ioEntry, kid + 1, found.Members.End, State::AfterMember});
    ioNode = kid;
    --ioEntry;
    steps += 2;
  }
  return steps;
}

bool JORRestoreWalk::Descend(uint32_t iNode, uint32_t iEntry) {
  _Frames.clear();
  _First = iEntry;
  uint32_t node = iNode, entry = iEntry;
  if (!_Budget.Spend(JORCost::Step, Resume(node, entry))) {
    _Frames.clear();
    return false;
  }
  _Frames.push_back(Frame{node, entry, 0, 0, State::Enter});
  // The answer of the frame that finished last, for the frame below it.
  bool answer = false;
  // Steps are charged kStepBatch at a time, the rest at the end.
  uint32_t steps = 0;
  while (!_Frames.empty()) {
    if (++steps == kStepBatch) {
      steps = 0;
      if (!_Budget.Spend(JORCost::Step, kStepBatch)) {
        _Frames.clear();
        return false;
      }
    }
    Frame& frame = _Frames.back();
    switch (frame.At) {
      case State::Enter:
        if (!Enter(frame, answer)) _Frames.pop_back();
        break;
      case State::AfterMember:
        if (answer) {
          _Frames.pop_back();
          break;
        }
        frame.At = State::NextMember;
        break;
      case State::NextMember: {
        if (frame.Member == frame.End) {
          answer = false;
          _Frames.pop_back();
          break;
        }
        const uint32_t kid = frame.Member++;
        const uint32_t entry = frame.Entry - 1;
        if (_Cache.SettledNow(kid) && _Cache.TooShallowFor(kid, entry - 1)) break;
        if (frame.Member == frame.End) {
          // The last member answers for the frame, which has nothing left to do: the member's
          // frame takes its place.
          frame = Frame{kid, entry, 0, 0, State::Enter};
          break;
        }
        frame.At = State::AfterMember;
        _Frames.push_back(Frame{kid, entry, 0, 0, State::Enter});
        break;
      }
    }
  }
  return _Budget.Spend(JORCost::Step, steps) && answer;
}
