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

#include "restore/JORBlockArray.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORRestoreBudget.h"

class ZAVGRNode;

class JORNodeCache {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Node {
    ZAVGRNode* Ptr = nullptr;  // borrowed from the tree; its root's record holds the root
    uint32_t Parent = kNone;
    uint32_t Label = JOREntryIndex::kNoLabel;
    uint32_t KidsAt = 0;  // the children that entries may match, in _Kids, by (label, place)
    uint32_t KidCount = 0;
    int32_t HostChildren = 0;  // GetChildCount when they were listed
    uint32_t Unsettled = 0;    // of those children, the ones not settled
    uint32_t Height = 0;       // levels below, once settled
    uint32_t CheckedPass = 0;  // the pass that last asked the host about this node
    uint32_t VerifiedPass = 0;
    bool Expanded = false;
    bool Listed = false;
    bool Settled = false;
    bool NoGraph = false;  // a root without a graph node: no descent can pass it
  };
  struct Members {
    uint32_t Begin;
    uint32_t End;
  };

  JORNodeCache(JORBudgetedTree& ioTree, JOREntryIndex& ioEntries)
      : _Tree(ioTree), _Entries(ioEntries) {}

  void Clear();
  // A record for a root node. Its label is set by the caller with SetRootLabel.
  uint32_t AddRoot(ZAVGRNode* iNode);
  void SetRootLabel(uint32_t iNode, uint32_t iLabel, bool iNoGraph);

  // The pass that the next calls belong to; iTrust lets settled states of earlier passes stand.
  void BeginPass(uint32_t iPass, bool iTrust);

  Node& operator[](uint32_t iNode) { return _Nodes[iNode]; }
  uint32_t KidAt(uint32_t iAt) const { return _Kids[iAt]; }

  // Asks the host, once a pass, whether the node is still expanded and still has the children
  // listed; what changed is forgotten.
  void Touch(uint32_t iNode);
  // Requests the expansion of a collapsed node and asks again; its children are listed anew.
  void Expand(uint32_t iNode);
  // Lists the children of a node not listed since it changed; settles a leaf.
  void List(uint32_t iNode);
  // The children bearing label iLabel, in child order.
  Members MembersOf(uint32_t iNode, uint32_t iLabel) const;
  // Whether the pass may take the node as settled: verified in this pass first, unless trusted.
  bool SettledNow(uint32_t iNode) {
    const Node& node = _Nodes[iNode];
    if (!node.Settled) return false;
    if (node.VerifiedPass != _Pass && !_Trust) Verify(iNode);
    return node.Settled;
  }
  // Counts work spent verifying, for the caller's rule on trust.
  uint64_t VerifyWork() const { return _VerifyWork; }

 private:
  void Settle(uint32_t iNode);
  void Unsettle(uint32_t iNode);
  void Verify(uint32_t iNode);
  uint32_t Add(ZAVGRNode* iNode, uint32_t iParent, uint32_t iLabel);

  JORBudgetedTree& _Tree;
  JOREntryIndex& _Entries;
  JORBlockArray<Node> _Nodes;
  std::vector<uint32_t> _Kids;
  std::vector<uint32_t> _KidLabels;  // beside _Kids: what the search for a label reads
  uint32_t _Pass = 0;
  bool _Trust = false;
  uint64_t _VerifyWork = 0;
  // Scratch of List and Verify.
  std::string _Labels;
  std::vector<uint64_t> _LabelAt;
  std::vector<uint32_t> _Ids;
  std::vector<uint32_t> _Order;
  struct Kid {
    uint32_t Label;
    uint32_t Place;
    ZAVGRNode* Ptr;
  };
  std::vector<Kid> _Listing;
};

#endif
