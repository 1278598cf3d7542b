// SPDX-License-Identifier: Apache-2.0
// The chain of the last path record written, kept for the records after it. Records come in
// pre-order, so a node's first parent is most often on that chain: its record is the parent's
// part of the chain and its own label, found with one call up instead of a walk to the top.
#ifndef JORRecordChain_h
#define JORRecordChain_h

#include <cstddef>
#include <string>
#include <vector>

#include "ZAVIBBStreamer.h"
#include "ZAVNavigBox.h"
#include "hostaccess/JORNavigationTree.h"

class JORRecordChain {
 public:
  // Writes iGraphNode's record: the label count, then the labels from the node up its first
  // parents. E_FAIL for a null node or at the first failed write. The chain keeps copies of its
  // labels: a node on it is known by its address, and asked nothing again.
  HRESULT Write(ZAVIBBStreamer_var& iStreamer, ZAVGraphNode* iGraphNode) {
    if (!iGraphNode) return E_FAIL;
    const ZAVGraphNode* parent = iGraphNode->firstParent();
    size_t keep = 0;
    if (parent) {
      keep = _Size;
      while (keep != 0 && _Links[keep - 1].Node != parent) --keep;
    }
    if (parent && keep == 0) {
      Rebuild(iGraphNode);
    } else {
      _Size = keep;
      Push(*iGraphNode);
    }
    _Kept = keep;
    if (FAILED(iStreamer->WriteInt(static_cast<int>(_Size)))) return E_FAIL;
    for (size_t i = _Size; i-- != 0;)
      if (FAILED(iStreamer->WriteString(_Links[i].Text()))) return E_FAIL;
    return S_OK;
  }

  // The last record written: its label count, its labels from the top (iAt 0) down, and how
  // many of its links, from the top, the Write before it already held (0 when none came before).
  size_t Size() const { return _Size; }
  const std::string& Label(size_t iAt) const { return _Links[iAt].Label; }
  size_t Kept() const { return _Kept; }

 private:
  struct Link {
    const ZAVGraphNode* Node = nullptr;
    std::string Label;  // as JORAppendNodeLabel makes it
    const char* Text() const { return Label.c_str(); }
  };

  // The whole chain of iGraphNode, from its top.
  void Rebuild(ZAVGraphNode* iGraphNode) {
    size_t count = 0;
    for (const ZAVGraphNode* node = iGraphNode; node; node = node->firstParent()) ++count;
    if (_Links.size() < count) _Links.resize(count);
    _Size = count;
    for (const ZAVGraphNode* node = iGraphNode; node; node = node->firstParent())
      Fill(--count, *node);
  }

  void Push(const ZAVGraphNode& iNode) {
    if (_Links.size() == _Size) _Links.emplace_back();
    Fill(_Size++, iNode);
  }

  // A link's string keeps its room, so that a label as short as most costs no allocation.
  void Fill(size_t iAt, const ZAVGraphNode& iNode) {
    Link& link = _Links[iAt];
    link.Node = &iNode;
    link.Label.clear();
    JORAppendNodeLabel(iNode, link.Label);
  }

  std::vector<Link> _Links;  // top first
  size_t _Size = 0;
  size_t _Kept = 0;
};

#endif
