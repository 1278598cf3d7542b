// Node identities of navigation trees, made in one pass.
#include "TreeIndex.h"

#include <algorithm>
#include <utility>

namespace CollabHost {

// The three ints are laid side by side in an array, so the hash covers their values alone and
// equal steps hash equally, as the map requires.
size_t TreeIds::StepHash::operator()(const Step& iStep) const {
  const int parts[] = {iStep.Parent, iStep.Label, iStep.Place};
  return Bytes(std::string_view(reinterpret_cast<const char*>(parts), sizeof parts));
}

size_t TreeIds::LargestLabelBucket() const {
  size_t largest = 0;
  for (size_t b = 0; b < _Labels.bucket_count(); ++b)
    largest = std::max(largest, _Labels.bucket_size(b));
  return largest;
}

// Labels and steps draw ids from the one counter _Next, so no number serves twice in a TreeIds.
// Indexing a first root gives 0 to its label, 1 to its path and 2 to its key.
int TreeIds::Label(std::string_view iLabel, bool iMake) {
  auto found = _Labels.find(std::string(iLabel));
  if (found != _Labels.end()) return found->second;
  if (!iMake) return -1;
  _Labels.emplace(std::string(iLabel), _Next);
  return _Next++;
}

int TreeIds::Child(int iParent, int iLabel, int iPlace, bool iMake) {
  // A label that was looked up but never made arrives as -1 and ends the search here. iParent gets
  // no such test, because -1 there means a root.
  if (iLabel < 0) return -1;
  const Step step{iParent, iLabel, iPlace};
  auto found = _Steps.find(step);
  if (found != _Steps.end()) return found->second;
  if (!iMake) return -1;
  _Steps.emplace(step, _Next);
  return _Next++;
}

TreeIndex IndexTree(const ZAVStandIn::Scene& iTree, TreeIds& ioIds) {
  TreeIndex index;
  index.Tree = &iTree;
  index.Nodes.reserve(iTree.Nodes.size());
  std::vector<int> ancestors;  // node indexes of the current node's ancestors, root first
  // Labels met so far under each parent, by (parent key, label): the next sibling's place.
  std::unordered_map<uint64_t, int, SeededHash> places;
  for (size_t i = 0; i < iTree.Nodes.size(); ++i) {
    const ZAVStandIn::SceneNode& node = iTree.Nodes[i];
    // Cuts the stack back to this node's ancestors: with depths 0, 1, 2, 1 the fourth node keeps
    // only the root. This relies on pre-order with depth growing by at most one a step; a larger
    // jump would fill the gap with index 0.
    ancestors.resize(size_t(node.Depth));
    IndexedNode indexed;
    indexed.Parent = ancestors.empty() ? -1 : ancestors.back();
    // Points into the vector that grows below, so it is used only before the push_back.
    const IndexedNode* parent = indexed.Parent < 0 ? nullptr : &index.Nodes[size_t(indexed.Parent)];
    const int label = ioIds.Label(node.Label());
    const int parentKey = parent ? parent->KeyId : -1;
    // The casts through unsigned keep a root's parent key of -1 within the upper half. A new entry
    // starts at 0, so siblings A, B, A get places 1, 1, 2.
    indexed.Place = ++places[(uint64_t(unsigned(parentKey)) << 32) | unsigned(label)];
    // Place 0 leaves siblings of one label with the same path id; key steps start at place 1, so
    // the two kinds never meet in the map.
    indexed.PathId = ioIds.Child(parent ? parent->PathId : -1, label, 0);
    indexed.KeyId = ioIds.Child(parentKey, label, indexed.Place);
    indexed.Expanded = node.Expanded;
    indexed.Recorded = node.Expanded && (!parent || parent->Recorded);
    index.Nodes.push_back(indexed);
    ancestors.push_back(int(i));
  }
  return index;
}

std::string TreeIndex::Key(size_t iNode) const {
  std::vector<size_t> chain;
  for (int at = int(iNode); at >= 0; at = Nodes[size_t(at)].Parent) chain.push_back(size_t(at));
  std::string key;
  for (size_t i = chain.size(); i-- > 0;) {
    const size_t node = chain[i];
    // The second test matters when the labels so far are empty: a child A below an unlabelled root
    // gives "/A", not "A".
    if (!key.empty() || i + 1 < chain.size()) key += "/";
    key += ShownLabel(Tree->Nodes[node].Label());
    if (Nodes[node].Place > 1) key += "#" + std::to_string(Nodes[node].Place);
  }
  return key;
}

std::string ShownLabel(std::string_view iLabel) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  // Taken as unsigned, bytes from 0x80 up, such as those of UTF-8 text, are not mistaken for
  // control bytes where char is signed. A tab becomes \x09.
  for (unsigned char c : iLabel) {
    if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    } else {
      shown += char(c);
    }
  }
  return shown;
}

}  // namespace CollabHost
