// SPDX-License-Identifier: Apache-2.0
// What the passes of a join know of the nodes below the roots: one record per node met, its
// children that some entry could match grouped by label, and which subtrees are settled.
//
// A record is settled when its node is expanded, its children are listed, and every child whose
// label an entry bears is settled (children of other labels can never be matched). A descent
// into a settled subtree expands nothing; it can only succeed, and only when the subtree is as
// deep as the entries it still needs. Settled states are facts seen at some pass, a subtree's as
// old as the oldest below it: a pass relies on one only after Verify has asked the host again for
// every node of that subtree in this pass, or, when told to trust, on the last pass that saw it.
#ifndef JORNodeCache_h
#define JORNodeCache_h

#include <cstdint>
#include <string>
#include <vector>

#include "ZAVNavigBox.h"
#include "ZAVVar.h"
#include "restore/JORBlockArray.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORGrowBuffer.h"
#include "restore/JORRestoreBudget.h"

class ZAVGRNode;

class JORNodeCache {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The children of a wide node are charged this many at a time as they are looked at, so that
  // its listing or settling stops within a few thousand units of the limit.
  static constexpr uint32_t kChargedTogether = 256;

  // What a descent reads of a node, in 12 bytes; its node and label are kept beside it. Most
  // records are leaves: what a node with children knows of them is its family, a record of its
  // own. A node's children are records KidsAt to KidsAt + KidCount - 1, made together when it
  // is listed.
  static constexpr uint32_t kTallest = (uint32_t(1) << 24) - 1;
  static constexpr uint32_t kNoFamily = (uint32_t(1) << 27) - 1;
  struct Node {
    uint32_t Parent = kNone;
    uint32_t CheckedPass = 0;  // the pass that last asked the host about this node
    // The family (kNoFamily: none yet) in the low 27 bits and the flags above, read and written
    // as one word: a load of it never waits on a narrower store to it.
    uint32_t Bits = kNoFamily;
    uint32_t Family() const { return Bits & kNoFamily; }
    void SetFamily(uint32_t iFamily) { Bits = (Bits & ~kNoFamily) | iFamily; }
    bool Is(uint32_t iFlag) const { return (Bits & iFlag) != 0; }
    void Set(uint32_t iFlag, bool iOn) { Bits = iOn ? Bits | iFlag : Bits & ~iFlag; }
  };
  // This join asked the node to expand: listed without children, it waits for them.
  static constexpr uint32_t kAsked = uint32_t(1) << 27;
  static constexpr uint32_t kExpanded = uint32_t(1) << 28;
  static constexpr uint32_t kListed = uint32_t(1) << 29;
  static constexpr uint32_t kSettled = uint32_t(1) << 30;
  static constexpr uint32_t kNoGraph = uint32_t(1) << 31;  // a root without a graph node
  static_assert(sizeof(Node) == 12, "a record is three words");
  // A node listed with children. A node without one has no children that entries may match, is
  // 0 levels deep once settled, and was asked last at CheckedPass, when it was listed and
  // settled or since: its settled state is as fresh as that.
  struct Family {
    uint32_t KidsAt = 0;  // the children that entries may match, by (label, place)
    uint32_t KidCount = 0;
    // The other children with a graph node (their labels no entry bore), in _Others: a pass that
    // relies on the listing checks that they still bear none.
    uint32_t OthersAt = 0;
    uint32_t OthersCount = 0;
    int32_t HostChildren = 0;  // GetChildCount when they were listed
    uint32_t Unsettled = 0;    // of those children, the ones not settled
    uint32_t VerifiedPass = 0;
    uint32_t Height = 0;  // levels below, once settled; kTallest: that many or more
  };
  struct Members {
    uint32_t Begin;
    uint32_t End;
  };

  JORNodeCache(JORBudgetedTree& ioTree, const JOREntryIndex& iEntries)
      : _Tree(ioTree), _Entries(iEntries) {}

  void Clear();
  // A record for a root node. Its label is set by the caller with SetRootLabel.
  uint32_t AddRoot(ZAVGRNode* iNode);
  void SetRootLabel(uint32_t iNode, uint32_t iLabel, bool iNoGraph);

  // The pass that the next calls belong to; iTrust lets settled states of earlier passes stand.
  void BeginPass(uint32_t iPass, bool iTrust);

  Node& operator[](uint32_t iNode) { return _Nodes[iNode]; }
  // Where the node's children begin, as listed last (0 with none).
  uint32_t KidsAt(uint32_t iNode) const {
    const uint32_t family = _Nodes[iNode].Family();
    return family == kNoFamily ? 0 : _Families[family].KidsAt;
  }
  // How many children an entry may match, as listed last.
  uint32_t KidCount(uint32_t iNode) const {
    const uint32_t family = _Nodes[iNode].Family();
    return family == kNoFamily ? 0 : _Families[family].KidCount;
  }
  // Whether a settled subtree is too shallow for a descent that needs iLevels below it.
  bool TooShallowFor(uint32_t iNode, uint32_t iLevels) const {
    const uint32_t height = Height(_Nodes[iNode]);
    return height != kTallest && iLevels > height;
  }
  uint32_t LabelOf(uint32_t iNode) const { return _Labels[iNode]; }

  // Asks the host, once a pass, whether the node is still expanded and still has the children
  // listed; what changed is forgotten.
  void Touch(uint32_t iNode) {
    if (_Nodes[iNode].CheckedPass != _Pass) Recheck(iNode);
  }
  // Whether a descent entering the node would ask the host nothing and go straight to its
  // children: asked in this pass, expanded, listed and not settled.
  bool Open(uint32_t iNode) const {
    const Node& node = _Nodes[iNode];
    return node.CheckedPass == _Pass && node.Is(kExpanded) && node.Is(kListed) &&
           !node.Is(kSettled) && !node.Is(kNoGraph);
  }
  // Requests the expansion of a collapsed node and asks again; its children are listed anew.
  void Expand(uint32_t iNode);
  // Lists the children of a node not listed since it changed; settles a leaf.
  void List(uint32_t iNode) {
    if (!_Nodes[iNode].Is(kListed)) ListChildren(iNode);
  }
  // The children bearing label iLabel, in child order: the records from Begin to End.
  Members MembersOf(uint32_t iNode, uint32_t iLabel) const;
  // The same, iAt first tried as where they begin: records come in the tree's pre-order, so the
  // child wanted next is often the one after the last found.
  Members MembersOf(uint32_t iNode, uint32_t iLabel, uint32_t iAt) const;
  // Whether the pass may take the node as settled: verified in this pass first, unless trusted.
  bool SettledNow(uint32_t iNode) {
    const Node& node = _Nodes[iNode];
    if (!node.Is(kSettled)) return false;
    if (VerifiedPass(node) != _Pass && !_Trust) Verify(iNode);
    return node.Is(kSettled);
  }
  // Counts work spent verifying, for the caller's rule on trust.
  uint64_t VerifyWork() const { return _VerifyWork; }
  // The records checked against the invariants above (JORNodeCacheCheck.cpp), for tests: empty
  // when all hold, else the first that broke.
  std::string CheckInvariants() const;

  // Nodes this join asked to expand that listed no children are waiting for them. A pass that
  // does not verify what it relies on follows them up with one child-count question each: at
  // each of the kFollowedEvery passes after the listing, then once in each period of 16 passes
  // while it has waited 9 to 16, of 32 while 17 to 32, and so on, so that a node that never gets
  // children costs a question a doubling of the passes. Those that have children now are listed
  // again at their next descent; their records go to oChanged.
  static constexpr uint32_t kFollowedEvery = 8;
  void FollowUp(std::vector<uint32_t>& oChanged);
  // Waiting nodes are kept only from the first pass that needs them on: a join that never trusts
  // and always lists the roots has every node it relies on asked again, and keeps none. That
  // pass finds those listed so far below iRoots, a node whose children came or went on the way
  // listed again.
  bool FollowsUp() const { return _FollowsUp; }
  void StartFollowingUp(const std::vector<uint32_t>& iRoots);
  uint32_t Waiting() const;
  // The root record above iNode.
  uint32_t RootOf(uint32_t iNode) const;

 private:
  uint32_t VerifiedPass(const Node& iNode) const {
    return iNode.Family() == kNoFamily ? iNode.CheckedPass : _Families[iNode.Family()].VerifiedPass;
  }
  uint32_t Height(const Node& iNode) const {
    return iNode.Family() == kNoFamily ? 0 : _Families[iNode.Family()].Height;
  }
  // The host's child count when the node was listed: 0 without a family.
  int32_t HostChildren(const Node& iNode) const {
    return iNode.Family() == kNoFamily ? 0 : _Families[iNode.Family()].HostChildren;
  }
  void Recheck(uint32_t iNode);
  // Whether the children listed still bear the labels they bore: an entry's for each record, no
  // entry's for the others. A node that lost its graph node bears none.
  bool LabelsHold(uint32_t iNode);
  void ListChildren(uint32_t iNode);
  // After a listing of iCount children into _Listing and _Unmatched: when it found the children
  // the node's family has, with the same labels, the node is listed again over its old records,
  // which keep what they know (a node collapsed and expanded again, by its user or by a descent,
  // needs no new records); false otherwise.
  bool KeepsItsRecords(uint32_t iNode, int iCount);
  // The level of a node that will have waited iAge passes: 0 up to kFollowedEvery, then k for
  // more than 2^(k+2) and at most 2^(k+3); level k >= 1 is followed up once a 2^(k+3) passes.
  static size_t LevelOf(uint64_t iAge);
  void Settle(uint32_t iNode);
  void Unsettle(uint32_t iNode);
  // The node's children are to be listed again: neither it nor any record above it is settled.
  void Unlist(uint32_t iNode);
  void Verify(uint32_t iNode);
  // Room for iMore records in every column; Add takes it.
  void Room(uint32_t iMore);
  uint32_t Add(ZAVGRNode* iNode, uint32_t iParent, uint32_t iLabel);

  JORBudgetedTree& _Tree;
  const JOREntryIndex& _Entries;
  // By record: the node, its label, and what a descent reads. Labels are in one array, so that
  // a node's children's are side by side for the search.
  // Blocks of 12 KB, 8 KB and 8 KB: a join of a small tree makes few bytes it does not use.
  JORBlockArray<Node, 10> _Nodes;
  JORBlockArray<Family, 8> _Families;
  JORBlockArray<ZAVGRNode*, 10> _Ptrs;  // borrowed from the tree; its root's record holds the root
  JORGrowBuffer<uint32_t> _Labels;
  std::vector<ZAVGRNode*> _Others;  // borrowed, as the records' nodes
  // Waiting nodes by level, each with the pass it was listed at; each holds its node, which a
  // pass that lists no roots may reach after the host dropped its root. A node listed again is
  // in them once more; an item that no longer waits goes when its level is followed up next.
  struct Wait {
    uint32_t Asked;
    uint32_t Node;
    ZAVVar<ZAVGRNode> Held;
  };
  std::vector<std::vector<Wait>> _Waiting;
  std::vector<uint32_t> _FollowedAt;  // by level, the pass it was last followed up at
  bool _FollowsUp = false;
  // iNode waits from iAsked on.
  void AddWaiting(uint32_t iNode, uint32_t iAsked);
  uint32_t _Pass = 0;
  bool _Trust = false;
  uint64_t _VerifyWork = 0;
  // Scratch of List and Verify.
  std::string _Bytes;
  std::vector<uint64_t> _BytesAt;
  std::vector<uint32_t> _Ids;
  JOREntryIndex::LookUp _LookUp;  // scratch of the label look-ups
  std::vector<uint32_t> _Order;
  struct Kid {
    uint32_t Label;
    uint32_t Place;
    ZAVGRNode* Ptr;
  };
  std::vector<Kid> _Listing;
  std::vector<ZAVGRNode*> _Unmatched;
};

#endif
