// SPDX-License-Identifier: Apache-2.0
// The work limit of one join, and the navigation-tree calls of the restore charged at their
// price: every host call a pass makes goes through JORBudgetedTree, so that the work counted is
// the time spent, whatever the session holds.
#ifndef JORRestoreBudget_h
#define JORRestoreBudget_h

#include <cstdint>
#include <string>
#include <string_view>

#include "ZAVBaseTypes.h"
#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVNavigBox.h"

// What takes time in a restore. A unit is about a nanosecond of a Release build; each price
// comes from the benchmark `restore/price/*` (restore/README.md has the table and the run).
enum class JORCost : uint8_t {
  Step,           // the engine's own step: an entry, a member tried, a frame
  RootLookup,     // a root element to its node: associated elements, the cast, GetImpl, kind
  NodeCheck,      // IsExpanded or GetChildCount
  ChildFetch,     // child entry, node object, GetImpl, kind test and the releases
  LabelLine,      // a text line asked of a graph node
  Bytes16,        // 16 bytes of a label copied, hashed or compared
  ExpandRequest,  // the two interface queries, Expand and the releases
  ChildSorted,    // a child placed among its siblings by label
  Count
};

class JORRestoreBudget {
 public:
  // The limit of a join: kFloor, and kPerByte for every byte of session read.
  static constexpr uint64_t kFloor = uint64_t(1) << 20;
  static constexpr uint64_t kPerByte = 16;
  // Past a 1 / kVerifyShare share of the limit spent on verifying settled subtrees, a pass with a
  // replay still pending trusts what earlier passes saw of them (restore/README.md, "Trust").
  static constexpr uint64_t kVerifyShare = 4;

  static uint32_t Price(JORCost iCost) { return kPrices[size_t(iCost)]; }

  // Bytes of the stream an item of the session took: its 32-bit length or value, and a text's
  // announced bytes.
  static constexpr uint64_t kItemBytes = 4;
  static uint64_t TextBytes(int32_t iLength) {
    return kItemBytes + uint64_t(iLength > 0 ? iLength : 0);
  }

  // A new join: nothing spent, nothing allowed but the floor.
  void Reset();
  void AddSessionBytes(uint64_t iBytes);

  // False, for good, once the work is past the limit.
  bool Spend(JORCost iCost, uint64_t iTimes = 1) {
    if (_Cut) return false;
    _Work += uint64_t(Price(iCost)) * iTimes;
    if (_Work > _Limit) _Cut = true;
    return !_Cut;
  }
  bool SpendBytes(uint64_t iBytes) { return Spend(JORCost::Bytes16, iBytes / 16 + 1); }

  bool Cut() const { return _Cut; }
  uint64_t Work() const { return _Work; }
  uint64_t Limit() const { return _Limit; }
  uint64_t SessionBytes() const { return _SessionBytes; }
  // Work spent listing roots in this join (their look-ups, labels and records), for the rule on
  // which passes list them: each listing adds what it spent.
  uint64_t RootsWork() const { return _RootsWork; }
  void AddRootsWork(uint64_t iUnits) { _RootsWork += iUnits; }

 private:
  // By JORCost, in units; measured by `restore/price/*` (see restore/README.md).
  static constexpr uint32_t kPrices[size_t(JORCost::Count)] = {
      /* Step */ 3,
      /* RootLookup */ 30,
      /* NodeCheck */ 3,
      /* ChildFetch */ 25,
      /* LabelLine */ 4,
      /* Bytes16 */ 1,
      /* ExpandRequest */ 20,
      /* ChildSorted */ 4,
  };
  void NewLimit() { _Limit = kFloor + kPerByte * _SessionBytes; }

  uint64_t _Work = 0;
  uint64_t _Limit = kFloor;
  uint64_t _SessionBytes = 0;
  uint64_t _RootsWork = 0;
  bool _Cut = false;
};

// A listing of the roots in progress: what it spends, on every way out, goes to the budget's
// roots work.
class JORRootsListing {
 public:
  explicit JORRootsListing(JORRestoreBudget& ioBudget)
      : _Budget(ioBudget), _Before(ioBudget.Work()) {}
  ~JORRootsListing() { _Budget.AddRootsWork(_Budget.Work() - _Before); }
  JORRootsListing(const JORRootsListing&) = delete;
  JORRootsListing& operator=(const JORRootsListing&) = delete;

 private:
  JORRestoreBudget& _Budget;
  const uint64_t _Before;
};

// The navigation tree's calls as a pass makes them, each charged to the budget first. Nodes are
// borrowed; every counted reference and list a call hands over is released inside.
class JORBudgetedTree {
 public:
  explicit JORBudgetedTree(JORRestoreBudget& ioBudget) : _Budget(ioBudget) {}

  JORRestoreBudget& Budget() { return _Budget; }

  // The node of a root element (first associated element, else the element itself), or null.
  ZAVGRNode* RootNode(ZAVNavigController* iController, const ZAVBaseUnknown_var& iElement);
  bool IsExpanded(ZAVGRNode* iNode);
  int ChildCount(ZAVGRNode* iNode);
  // Child iIndex (from 1) as a ZAVGRNode, or null: no entry, no node object, or of another kind.
  ZAVGRNode* Child(ZAVGRNode* iNode, int iIndex);
  // The label's bytes into oLabel (emptied first). False for a node without a graph node.
  bool Label(ZAVGRNode* iNode, std::string& oLabel);
  // The same, appended to ioBytes.
  bool AppendLabel(ZAVGRNode* iNode, std::string& ioBytes);
  // Whether the node's label is exactly iBytes; false for a node without a graph node.
  bool LabelIs(ZAVGRNode* iNode, std::string_view iBytes, bool& oHasGraph);
  // Asks the node to expand through its expand interface; the answers are not examined.
  void RequestExpansion(ZAVGRNode* iNode);

 private:
  // Calls iLine(bytes, size) for each non-empty text line of the graph node, its price charged
  // first; false when iLine answers false. Also false for a node without a graph node.
  template <class Line>
  bool ForEachLine(ZAVGRNode* iNode, Line iLine) {
    return ForEachLine(iNode->GetGraphNode(), iLine);
  }
  template <class Line>
  bool ForEachLine(ZAVGraphNode* iGraph, Line iLine);

  JORRestoreBudget& _Budget;
};

#endif
