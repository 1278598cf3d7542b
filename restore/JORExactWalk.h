// SPDX-License-Identifier: Apache-2.0
// What the passes of an exact-paths join know of the host beside each trie node, and the passes
// themselves: the roots matched, the trie walked below them, settled subtrees verified or trusted,
// and the nodes that wait for their children followed up. JORExactPaths.h tells the rules.
#ifndef JORExactWalk_h
#define JORExactWalk_h

#include <cstdint>
#include <string>
#include <vector>

#include "ZAVBaseTypes.h"
#include "ZAVNavigBox.h"
#include "ZAVVar.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORExactTrie.h"
#include "restore/JORRestoreBudget.h"

class ZAVListValZAVUnicodeString;
struct JORNavigationTree;

class JORExactWalk {
 public:
  JORExactWalk(JORBudgetedTree& ioTree, const JOREntryIndex& iEntries, const JORExactTrie& iTrie);
  JORExactWalk(const JORExactWalk&) = delete;
  JORExactWalk& operator=(const JORExactWalk&) = delete;

  // Nothing known of any host node: every node held is let go. Sized for the trie as it is.
  void Reset();
  HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths, bool iBytesMatch, bool iListRoots,
               bool iLast);

  uint32_t NotFound() const { return _Trie.Records() - _FoundNamed; }
  uint32_t TrustedPasses() const { return _TrustedPasses; }
  uint64_t VerifyWork() const { return _VerifyWork; }
  // Nodes asked to expand that list no children yet.
  uint32_t Waiting() const;
  // Tests: the counts and places of every trie node agree with its children's states; an empty
  // text when they do, else what is wrong.
  std::string CheckInvariants() const;

 private:
  enum class Mode { Verify, Trust, Follow };
  enum Region : int { kOpen = 0, kMissing = 1, kSettledKids = 2 };
  enum : uint16_t {
    kSettled = 1,
    kExpanded = 2,  // as last asked; named nodes only
    kListed = 4,    // its children matched at Count, and not changed since
    kAsked = 8,     // this join asked it to expand, and it listed no children since
    kQueued = 16,   // its follow-up is in the heap
    kMatched = 32,  // by the listing of its parent's children under way
    // In the pass of Checked: verified as a settled node; its children matched or taken.
    kVerified = 64,
    kVisited = 128,
    kLabelRead = 256,  // by a listing since it was last asked: its label is the one matched
  };
  // One a trie node. The trie node's children are in _Order from its KidsAt: found and not
  // settled first (Open of them), then not found (Missing), then settled.
  struct State {
    ZAVVar<ZAVGRNode> Host;  // the node found, held so that no other node takes its address
    int32_t Count = -1;      // GetChildCount when its children were matched
    int32_t Now = 0;         // GetChildCount as asked at Checked
    uint32_t Slot = 0;       // its place in _Order
    uint32_t Open = 0;
    uint32_t Missing = 0;
    uint32_t Checked = 0;    // the pass that last asked the host about it
    uint32_t Requested = 0;  // the pass of its last expansion request
    uint16_t Bits = 0;
    bool IsNow(uint16_t iFlag, uint32_t iPass) const { return Checked == iPass && Is(iFlag); }
    bool Is(uint16_t iFlag) const { return (Bits & iFlag) != 0; }
    void Set(uint16_t iFlag, bool iOn) { Bits = uint16_t(iOn ? Bits | iFlag : Bits & ~iFlag); }
  };
  // A follow-up of a waiting node: due at a pass, for the request made at Requested.
  struct FollowUp {
    uint32_t Due;
    uint32_t Requested;
    uint32_t Trie;
    ZAVVar<ZAVGRNode> Node;
  };

  Region RegionOf(uint32_t iNode) const {
    const State& state = _States[iNode];
    return state.Is(kSettled) ? kSettledKids : !!state.Host ? kOpen : kMissing;
  }
  bool OwnOk(uint32_t iNode) const;
  void Swap(uint32_t iA, uint32_t iB);
  void Move(uint32_t iNode, Region iFrom, Region iTo);
  void Settle(uint32_t iNode);
  void Unsettle(uint32_t iNode);
  void Found(uint32_t iNode, ZAVGRNode* iHost);
  void Lost(uint32_t iNode);
  // The node as a listing found it: the same host keeps what is known below.
  void Matched(uint32_t iNode, ZAVGRNode* iHost);
  // Found children of iParent that the listing under way did not match are lost.
  void DropUnmatched(uint32_t iParent);

  // Label, expansion and child count asked of a found node, once a pass; what changed unsettles
  // it. False when it bears another label now.
  bool Check(uint32_t iNode);
  // The node's label changed: its parent's listing is made again in this pass.
  void Relabelled(uint32_t iNode);
  void Enter(uint32_t iNode);
  void Visit(uint32_t iNode);
  void Verify(uint32_t iNode);
  void ListChildren(uint32_t iNode);
  HRESULT ListRoots(JORNavigationTree& ioTree, const ZAVListValZAVUnicodeString& iPaths,
                    bool iBytesMatch);
  // Counts a node among its siblings by label id and answers the trie child it is, or kNone.
  uint32_t Place(uint32_t iParent, uint32_t iLabel);
  // The same for a root whose label is in _Label.
  uint32_t PlaceRoot();
  // The same for a root that is the host node of iHint still, with iHint's label.
  uint32_t PlaceAgain(uint32_t iHint);
  void ResetCounts();
  void Schedule(uint32_t iNode, uint32_t iAfter);
  void FollowUps();
  void Walk();

  JORBudgetedTree& _Tree;
  const JOREntryIndex& _Entries;
  const JORExactTrie& _Trie;

  std::vector<State> _States;
  std::vector<uint32_t> _Order;
  std::vector<FollowUp> _Heap;  // a min-heap by Due
  uint32_t _FoundNamed = 0;     // records whose node is found
  uint32_t _Pass = 0;
  Mode _Mode = Mode::Verify;
  HRESULT _LastAnswer = E_FAIL;  // of the last pass that listed the roots
  uint32_t _TrustedPasses = 0;
  uint64_t _VerifyWork = 0;

  // Scratch of a pass.
  std::vector<uint32_t> _RootHints;  // by place in the roots list: the trie node matched there
  std::vector<uint32_t> _Stack;
  std::vector<uint32_t> _Scratch;    // of Verify
  std::vector<uint32_t> _Drop;       // of Lost
  std::vector<uint32_t> _Unmatched;  // of DropUnmatched
  std::vector<uint32_t> _Kin;        // of Visit
  std::vector<int32_t> _Seen;        // same-label siblings counted so far, by label id
  std::vector<uint32_t> _Touched;
  std::string _Label;
  std::string _Bytes;
  std::vector<uint64_t> _BytesAt;
  std::vector<ZAVGRNode*> _Kids;
  std::vector<uint32_t> _Ids;
  JOREntryIndex::LookUp _LookUp;  // scratch of the label look-ups
};

#endif
