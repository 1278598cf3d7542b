// SPDX-License-Identifier: Apache-2.0
// The exact-paths trailer of a capture: for each path record, the place of each of its nodes
// among the siblings of the same label, written after the end marker when the sharing side asks
// for it (JOR_COLLAB_EXACT_PATHS=1).
#ifndef JORPathOrdinals_h
#define JORPathOrdinals_h

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ZAVIBBStreamer.h"
#include "hostaccess/JORExactTrailer.h"
#include "hostaccess/JORLabelHash.h"

class JORRecordChain;
class ZAVGraphNode;

// Whether the environment asks the capture for the trailer.
bool JORExactPathsAsked();

// The navigation path of the walk, with the ordinals of its nodes, and the ordinals of the
// records written so far. A record whose labels are not those of the path (graph-node parents
// that do not follow the tree, a node on the path without graph node) leaves the capture without
// a trailer.
class JORPathOrdinals {
 public:
  // The roots, or the children of the path's top node, are walked next; each group of siblings
  // is counted by label apart.
  void BeginSiblings() { _Siblings.emplace_back(); }
  void EndSiblings() { _Siblings.pop_back(); }
  // The next root the walk enters brings a log to the joining side, or not. A root without one is
  // not counted among the roots: the join will not have it. Its records get, for it, the place
  // after every root of its label that brings one, which no root of the join has.
  void NextRoot(bool iBringsLog) { _RootBringsLog = iBringsLog; }
  // A node met in the walk: counted among the current siblings by its label, and on the path
  // until Leave (a node without graph node is not counted, and breaks every record below it).
  void Enter(ZAVGraphNode* iGraphNode);
  void Leave();
  // The record of the path's top node was just written through iChain. Called after each of the
  // chain's writes, so that only the links below those the chain kept, and below the steps that
  // matched the last record, are compared.
  void Recorded(const JORRecordChain& iChain);

  // The trailer after the end marker; nothing when a record did not follow the path.
  HRESULT WriteTrailer(ZAVIBBStreamer_var& iStreamer) const;

 private:
  struct Step {
    std::string Label;
    int32_t Ordinal;  // 0: no graph node; kNoLog: a root that brings no log
  };
  static constexpr int32_t kNoLog = -1;
  struct LabelHash {
    size_t operator()(std::string_view iBytes) const { return size_t(JORLabelHash::Hash(iBytes)); }
  };
  // Same-label counts of one group of siblings.
  using Siblings = std::unordered_map<std::string, int32_t, LabelHash>;

  std::vector<Siblings> _Siblings;
  std::vector<Step> _Path;
  std::vector<int32_t> _Ordinals;
  // The ordinals of roots that bring no log, placed when the trailer is written: by their place
  // in _Ordinals, with their label.
  std::vector<std::pair<size_t, std::string>> _NoLog;
  bool _RootBringsLog = true;
  int32_t _Records = 0;
  bool _Broken = false;
  // The steps, from the top, whose labels were those of the last record; none left since.
  size_t _Matched = 0;
};

#endif
