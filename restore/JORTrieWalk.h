// SPDX-License-Identifier: Apache-2.0
// A pass along the record trie: one depth-first walk of the trie beside the host tree, each host
// child's label compared in place with the trie's next child. It gives the plain walk's
// expansions, requests and answer while the checks it makes hold (restore/README.md, "The record
// trie"); when one fails it declines, having done nothing the plain walk would not have done in
// the same pass, and the entry engine makes the pass.
#ifndef JORTrieWalk_h
#define JORTrieWalk_h

#include <cstdint>
#include <string>
#include <vector>

#include "ZAVBaseTypes.h"
#include "restore/JORRecordTrie.h"
#include "restore/JORRestoreBudget.h"

class ZAVGRNode;

class JORTrieWalk {
 public:
  JORTrieWalk(JORBudgetedTree& ioTree, JORRecordTrie& ioTrie) : _Tree(ioTree), _Trie(ioTrie) {}
  JORTrieWalk(const JORTrieWalk&) = delete;
  JORTrieWalk& operator=(const JORTrieWalk&) = delete;

  // Why a pass declined, for tests and the README's checks.
  enum class Check : uint8_t {
    None,
    RootBearsInnerLabel,  // a root bears a label a record has at a place other than last
    ChildBearsNextRoot,   // a child of a recorded node bears the label of the entry before
    ChildOutOfOrder,      // a child bears a trie child's label but is not matched to it in order
  };

  // One pass over the current window's tree, all roots listed. True with oAnswer (S_OK when a
  // root bears the last entry's label) unless a check failed: then false, and Declined() tells
  // which. A pass cut by the budget answers true, with the budget cut.
  bool Pass(HRESULT& oAnswer);
  Check Declined() const { return _Declined; }
  // Roots looked at, nodes visited and children fetched by the passes so far: what they cost.
  uint64_t Work() const { return _Work; }
  void Reset() {
    _Work = 0;
    _Declined = Check::None;
  }

 private:
  struct Frame {
    uint32_t Node;
    ZAVGRNode* Host;
  };
  // The node taken with its trie node: expanded as the plain walk would, its children matched.
  bool Visit(const Frame& iFrame);
  bool Decline(Check iCheck) {
    _Declined = iCheck;
    return false;
  }

  JORBudgetedTree& _Tree;
  JORRecordTrie& _Trie;
  uint64_t _Work = 0;
  Check _Declined = Check::None;
  std::vector<Frame> _Stack;
  // The roots taken, each the first in the roots list of a record root's label, by trie node;
  // its host node null when it has no graph node (no descent goes below it).
  struct Root {
    uint32_t Node;
    ZAVGRNode* Host;
  };
  std::vector<Root> _Roots;
  std::string _Label;
};

#endif
