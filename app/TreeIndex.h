// The nodes of a navigation tree by identity: its label path, and its key, the label path with
// each node's place among siblings of the same label. Ids come from one TreeIds, so that trees
// indexed with the same one compare by id; every label is hashed once, and no path is built as a
// string, so indexing is linear in the tree's size whatever its depth. Hashes are keyed per
// process (SeededHash), so that no labels collide by design.
#ifndef CollabHostTreeIndex_h
#define CollabHostTreeIndex_h

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SeededHash.h"
#include "ZAVStandInScene.h"

namespace CollabHost {

class TreeIds {
 public:
  TreeIds() = default;
  // Tests: the hashes of a known key.
  explicit TreeIds(const HashKey& iKey)
      : _Labels(0, SeededHash(iKey)), _Steps(0, StepHash{SeededHash(iKey)}) {}

  // The id of a label, made when iMake, else -1 for a label never seen.
  int Label(std::string_view iLabel, bool iMake = true);
  // The id of a node below iParent (-1 for a root) with that label. Place 0 gives the label path;
  // a place from 1 gives the key, whose iParent is then the parent's key. -1 when not iMake and
  // never made.
  int Child(int iParent, int iLabel, int iPlace, bool iMake = true);

  // Tests: the most labels that share a bucket of the label map, and its buckets.
  size_t LargestLabelBucket() const;
  size_t BucketCountForTests() const { return _Labels.bucket_count(); }

 private:
  struct Step {
    int Parent;
    int Label;
    int Place;
    bool operator==(const Step& iOther) const {
      return Parent == iOther.Parent && Label == iOther.Label && Place == iOther.Place;
    }
  };
  struct StepHash {
    SeededHash Bytes;
    size_t operator()(const Step& iStep) const;
  };

  int _Next = 0;
  std::unordered_map<std::string, int, SeededHash> _Labels;
  std::unordered_map<Step, int, StepHash> _Steps;
};

struct IndexedNode {
  int Parent = -1;  // index of the parent node, -1 for a root
  int Place = 1;    // among the node's siblings of the same label, from 1
  int PathId = -1;  // equal for nodes that label paths cannot tell apart
  int KeyId = -1;   // unique in its tree
  bool Expanded = false;
  bool Recorded = false;  // expanded under expanded ancestors: what a capture records
};

struct TreeIndex {
  const ZAVStandIn::Scene* Tree = nullptr;
  std::vector<IndexedNode> Nodes;  // in the tree's pre-order

  // "Bike/Frame#2": the labels from the root, "#k" after a label whose node has k - 1 earlier
  // siblings of that label. Labels are shown with ShownLabel.
  std::string Key(size_t iNode) const;
};

TreeIndex IndexTree(const ZAVStandIn::Scene& iTree, TreeIds& ioIds);

// A label as a report line shows it: a backslash doubled, a control byte as \xHH.
std::string ShownLabel(std::string_view iLabel);

}  // namespace CollabHost

#endif
