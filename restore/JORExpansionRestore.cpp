// The expansion restore's engine: root index, label groups, settled subtrees, next-label lists,
// incremental passes and the work limit.
#include "restore/JORExpansionRestore.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZAVListValZAVUnicodeString.h"
#include "ZAVNavigBox.h"
#include "ZAVVar.h"
#include "hostaccess/JORNavigationTree.h"
#include "restore/JORSameBytes.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// A full pass whose work stayed under this is run in full again: cheap, and it reaches children
// that a host makes available only after an earlier pass.
constexpr uint64_t kSmallPassWork = 256;
// Listing a root costs far less than visiting a node: this many count as one unit of work.
constexpr uint64_t kRootsPerUnit = 8;
// Groups of at least this many members get next-label lists once all are grouped, and a list of
// their live members once most have settled.
constexpr uint32_t kLargeGroup = 8;
// Children of one node that a pass can group.
constexpr int kMaxChildren = 1 << 28;

// Whether the host's Compare is byte equality: then labels can be indexed and grouped by their
// bytes. Pairs that such a Compare tells apart and a folding one (letter case, accents, spaces,
// leading zeros) would not; any surprise keeps the plain scan.
bool CompareIsByteEquality() {
  struct Pair {
    const char* Left;
    const char* Right;
    bool Equal;
  };
  static const Pair kPairs[] = {
      {"a", "a", true},           {"", "", true},
      {"Node.1", "Node.1", true}, {"a", "A", false},
      {"A", "a", false},          {"Node.1", "node.1", false},
      {"a", "b", false},          {"a", "ab", false},
      {"ab", "a", false},         {"", "a", false},
      {"a", "", false},           {"a b", "ab", false},
      {"a ", "a", false},         {" a", "a", false},
      {"1", "01", false},         {"\xc3\xa9", "\xc3\x89", false},
      {"\xc3\xa9", "e", false},
  };
  for (const Pair& pair : kPairs) {
    const ZAVUnicodeString left(pair.Left), right(pair.Right);
    if ((left.Compare(right) != 0) != pair.Equal) return false;
  }
  return true;
}

std::string_view BytesOf(const ZAVUnicodeString& iText) {
  return std::string_view(iText.CastToCharPtr(), size_t(iText.GetLengthInByte()));
}

// A label's bytes, with a hash that orders and finds groups before any byte comparison.
uint32_t HashOf(std::string_view iBytes) {
  const char* at = iBytes.data();
  size_t left = iBytes.size();
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ left;
  for (; left >= 8; at += 8, left -= 8) {
    hash = (hash ^ JORBytes::WordAt<uint64_t>(at)) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  // The last 0 to 7 bytes, read as two words that may overlap; with the length in the hash they
  // stand for every byte.
  uint64_t tail = 0;
  if (left >= 4) {
    tail = uint64_t(JORBytes::WordAt<uint32_t>(at)) |
           (uint64_t(JORBytes::WordAt<uint32_t>(at + left - 4)) << 32);
  } else if (left != 0) {
    tail = uint64_t(uint8_t(at[0])) | (uint64_t(uint8_t(at[left / 2])) << 8) |
           (uint64_t(uint8_t(at[left - 1])) << 16);
  }
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
  // Every input bit reaches every output bit: labels that differ a little do not collide in
  // patterns.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return uint32_t(hash ^ (hash >> 32));
}

// Asks for the cache line at iAddress ahead of its use; a hint only.
inline void Prefetch(const void* iAddress) {
#if defined(__GNUC__)
  __builtin_prefetch(iAddress);
#else
  (void)iAddress;
#endif
}

// A growing array in blocks that never move: no copy as it grows, and a reference to an item
// stays valid. T is default-constructible.
template <class T>
class JORBlocks {
 public:
  T& operator[](uint32_t iAt) { return _Blocks[iAt >> kShift][iAt & kMask]; }
  const T& operator[](uint32_t iAt) const { return _Blocks[iAt >> kShift][iAt & kMask]; }
  uint32_t size() const { return _Size; }
  // Whether items [iAt, iAt + iCount) lie in one block, side by side; iCount is at least 1.
  static bool InOneBlock(uint32_t iAt, uint32_t iCount) {
    return (iAt >> kShift) == ((iAt + iCount - 1) >> kShift);
  }
  T& back() { return (*this)[_Size - 1]; }
  void push_back(const T& iItem) { emplace_back() = iItem; }
  // A new last item, as the block's array made it: the caller sets its fields in place.
  T& emplace_back() {
    if ((_Size >> kShift) == _Blocks.size())
      _Blocks.push_back(std::unique_ptr<T[]>(new T[kMask + 1]));
    return (*this)[_Size++];
  }

 private:
  static constexpr uint32_t kShift = 12;
  static constexpr uint32_t kMask = (uint32_t(1) << kShift) - 1;
  std::vector<std::unique_ptr<T[]>> _Blocks;
  uint32_t _Size = 0;
};

// The number of the iCount sorted hashes at iHashes that are below iHash: where the first one of
// at least iHash is. No branch depends on the hashes, which are random: a few dozen are counted,
// more are halved.
uint32_t LowerBound(const uint32_t* iHashes, uint32_t iCount, uint32_t iHash) {
  if (iCount <= 64) {
    uint32_t below = 0;
    for (uint32_t i = 0; i < iCount; ++i) below += iHashes[i] < iHash ? 1 : 0;
    return below;
  }
  const uint32_t* low = iHashes;
  for (uint32_t count = iCount; count > 1;) {
    const uint32_t half = count / 2;
    low = low[half - 1] < iHash ? low + half : low;
    count -= half;
  }
  return uint32_t(low - iHashes) + (*low < iHash ? 1 : 0);
}

// The node's label, as the restore compares it.
ZAVUnicodeString LabelOf(ZAVGraphNode* iGraphNode) {
  ZAVUnicodeString label;
  JORGetNodeLabel(iGraphNode, label);
  return label;
}

// Asks a node to expand. The answers are not examined: a node that stays collapsed is asked
// again the next time a descent passes through it.
void RequestExpansion(ZAVGRNode* iNode) {
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Query(iNode);
  if (!object) return;
  ZAVVar<ZAVINavigElement> element = ZAVVar<ZAVINavigElement>::Query(object.Get());
  if (!!element) element->Expand();
}

}  // namespace

// A root of the current tree as the passes know it. The handle keeps the node object alive.
struct JORRestoreRoot {
  ZAVIGraphNode_var Handle;
  ZAVGRNode* Node;
  ZAVUnicodeString Label;
};

struct JORExpansionRestore::Join {
  uint64_t SessionBytes = 0;
  uint64_t Work = 0;
  bool Cut = false;
  enum class Matching { Unknown, Bytes, Host } Match = Matching::Unknown;

  // The list as the passes read it, from entry 1: only the hashes are kept (4 bytes an entry),
  // the text stays in the list. Until the next pass after ListChanged (or the first one),
  // EntryHashes gets the hashes of the labels appended as they are read.
  bool EntriesFresh = false;
  const ZAVListValZAVUnicodeString* Paths = nullptr;
  std::vector<uint32_t> EntryHashes = std::vector<uint32_t>(1, 0);
  uint32_t EntryCount() const { return uint32_t(EntryHashes.size() - 1); }
  std::string_view EntryText(uint32_t iEntry) const { return BytesOf((*Paths)[int(iEntry)]); }
  // Finding the entries of new root labels scans the list while that stays cheap; after a few
  // scans the list is indexed: each label's first entry, then NextOfLabel from entry to entry
  // (0 ends the chain). Byte matching only.
  uint32_t Scans = 0;
  bool Indexed = false;
  std::unordered_map<std::string_view, uint32_t> FirstOfLabel;
  std::vector<uint32_t> NextOfLabel;

  // Every root element the last pass listed, up to and with the first that leads to no
  // "ZAVGRNode"; the roots before that one; the first of them for each label.
  std::vector<ZAVBaseUnknown_var> Listed;
  bool ListedCutoff = false;
  std::vector<JORRestoreRoot> Roots;
  std::unordered_map<std::string, uint32_t> FirstRoot;
  bool HadFullPass = false;
  uint64_t FullPassWork = 0;

  uint64_t Limit() const { return kWorkFloor + kWorkPerByte * SessionBytes; }
  // False, for good, once the work passes the limit.
  bool Spend(uint64_t iUnits) {
    if (Cut) return false;
    Work += iUnits;
    if (Work > Limit()) Cut = true;
    return !Cut;
  }
  bool ByBytes() const { return Match == Matching::Bytes; }

  // Calls iVisit(root, entry) for every entry whose label is one of iLabels (label to root),
  // in list order.
  template <class Visit>
  void ForEntriesOf(const std::unordered_map<std::string_view, uint32_t>& iLabels, Visit iVisit) {
    const uint32_t size = EntryCount();
    if (!Indexed && ++Scans > 3) {
      if (!Spend(size + 1)) return;
      FirstOfLabel.reserve(size);
      NextOfLabel.assign(size + 1, 0);
      for (uint32_t i = size; i >= 1; --i) {
        uint32_t& first = FirstOfLabel[EntryText(i)];
        NextOfLabel[i] = first;
        first = i;
      }
      Indexed = true;
    }
    if (!Indexed) {
      if (!Spend(size / kRootsPerUnit + 1)) return;
      if (iLabels.size() == 1) {
        // One new root label, the usual case: its hash and bytes, no map.
        const std::string_view label = iLabels.begin()->first;
        const uint32_t hash = HashOf(label);
        const uint32_t root = iLabels.begin()->second;
        for (uint32_t i = 1; i <= size && !Cut; ++i)
          if (EntryHashes[i] == hash && JORBytes::Same(EntryText(i), label)) iVisit(root, i);
        return;
      }
      std::vector<uint32_t> hashes;
      hashes.reserve(iLabels.size());
      for (const auto& label : iLabels) hashes.push_back(HashOf(label.first));
      std::sort(hashes.begin(), hashes.end());
      for (uint32_t i = 1; i <= size && !Cut; ++i) {
        if (!std::binary_search(hashes.begin(), hashes.end(), EntryHashes[i])) continue;
        auto root = iLabels.find(EntryText(i));
        if (root != iLabels.end()) iVisit(root->second, i);
      }
      return;
    }
    // Entries of different roots never share nodes: each root's entries in list order is enough.
    for (const auto& [label, root] : iLabels) {
      auto first = FirstOfLabel.find(label);
      if (first == FirstOfLabel.end()) continue;
      for (uint32_t i = first->second; i != 0 && !Cut; i = NextOfLabel[i]) iVisit(root, i);
    }
  }

  void Prepare(const ZAVListValZAVUnicodeString& iPaths) {
    if (Match == Matching::Unknown)
      Match = CompareIsByteEquality() ? Matching::Bytes : Matching::Host;
    Paths = &iPaths;
    const uint32_t size = uint32_t(iPaths.Size());
    const bool complete = EntryHashes.size() == size_t(size) + 1;
    if (EntriesFresh && complete) return;
    if (!complete) {
      // Labels came into the list some other way than as they were read: hashed here.
      EntryHashes.assign(1, 0);
      EntryHashes.reserve(size + 1);
      for (uint32_t i = 1; i <= size; ++i) EntryHashes.push_back(HashOf(BytesOf(iPaths[int(i)])));
    }
    Scans = 0;
    Indexed = false;
    FirstOfLabel.clear();
    NextOfLabel.clear();
    EntriesFresh = true;
    HadFullPass = false;
  }
};

// One pass's knowledge of the tree below the roots it descends into: the nodes met, their
// children grouped by label, and which subtrees hold nothing left to expand. Node pointers are
// borrowed from the tree for the pass only.
//
// Within a pass, the entries of a root are taken in list order, so every group is asked for
// deeper and deeper paths. A subtree that is settled (expanded throughout, every node in it
// reached by a descent or a leaf) then can neither expand anything nor succeed again: its
// deepest level is the last one a descent reached, and every later descent needs more. Settled
// subtrees are therefore skipped, which keeps a pass near linear in what it expands.
class JORExpansionRestore::Walk {
 public:
  Walk(Join& ioJoin, const ZAVListValZAVUnicodeString& iPaths) : _Join(ioJoin), _Paths(iPaths) {}

  uint32_t AddRoot(ZAVGRNode* iNode) { return AddNode(iNode, kNone, kNone, 0); }

  // The descent from a node whose label matches entry iEntry; false also when cut short.
  bool Descend(uint32_t iNode, int iEntry) {
    if (_Nodes[iNode].Settled) return false;
    _Base = _Frames.size();
    _DescentEntry = uint32_t(iEntry);
    PushDescent(iNode, uint32_t(iEntry));
    return Run();
  }

 private:
  struct Node {
    ZAVGRNode* Ptr;
    uint32_t Parent;
    uint32_t Group;     // the parent's group that holds it
    uint32_t Position;  // among the parent's children
    uint32_t FirstGroup;
    uint32_t Unsettled;  // grouped children not settled yet
    // Groups of one node: fewer than kMaxChildren.
    uint32_t GroupCount : 28;
    uint32_t Expanded : 1;  // seen expanded in this pass (a pass collapses nothing)
    uint32_t Grouped : 1;
    uint32_t Settled : 1;
    uint32_t Known : 1;  // grouped or settled: its group no longer waits for it
  };

  // Children of one node that bear one label (in host matching, all its children), in child
  // order: a range of _Members. A group with many settled members gets a list of the others.
  // Its label's hash is in _GroupHashes, so that a node's hashes lie side by side.
  struct Group {
    uint32_t LabelAt;
    uint32_t LabelSize;
    uint32_t First;
    uint32_t Count;
    uint32_t Unknown;  // members neither grouped nor settled
    uint32_t Large;    // index into _Large for a group of kLargeGroup members or more
  };

  // What only a large group needs.
  struct LargeGroup {
    uint32_t Dead = 0;
    uint32_t Live = kNone;    // index into _LiveLists
    uint32_t ByNext = kNone;  // index into _ByNextLabel
  };

  // For a large group whose members are all grouped: the members that have a child of each
  // label, in child order, and those not expanded when it was made. A member with no child of
  // the next entry's label, and expanded, can only fail and expand nothing: it is not tried.
  struct NextLabels {
    std::unordered_map<std::string, std::vector<uint32_t>> Members;
    std::vector<uint32_t> Collapsed;
  };

  struct Frame {
    uint32_t Node;
    int32_t Entry;
    bool Started = false;
    bool Waiting = false;  // a member's descent runs above this frame
    uint32_t Group = kNone;
    uint32_t Cursor = 0;
    // The members to try when not the group's live ones: those with a child of the next label,
    // then (Second) those that were collapsed.
    const std::vector<uint32_t>* Candidates = nullptr;
    const std::vector<uint32_t>* Second = nullptr;
    uint32_t SecondCursor = 0;
  };

  // A child met while grouping: its label in _LabelBytes, its node, its place among the others.
  struct Child {
    uint32_t LabelAt;
    uint32_t LabelSize;
    ZAVGRNode* Ptr;
    uint32_t Position;
    uint32_t Hash;
  };

  // What a descent found at one depth: a node and the group of its entry there. The fact holds for
  // the whole pass, whatever descent comes next.
  struct Step {
    uint32_t Node;
    uint32_t Group;
  };

  // Fields written in place: a frame built apart and copied in whole would be read back before
  // its parts have reached memory, which stalls.
  void PushFrame(uint32_t iNode, int iEntry) {
    Frame& frame = _Frames.emplace_back();
    frame.Node = iNode;
    frame.Entry = iEntry;
  }

  // Pushes the frames of a descent from iRoot with entry iEntry. Paths of one root that follow
  // each other share their upper part, and the steps found at each depth say which group a node's
  // entry chose there: when the entry bears that group's label, it is the group a search would
  // find. Where the member that group tries first is the node the last descent went on with, the
  // frame is made as it stands once it has started and pushed that member: it asks for its
  // node's expansion as a start does, and finds its group without a search. A level with
  // nothing to try after that member and no expansion to ask gets no frame at all.
  void PushDescent(uint32_t iRoot, uint32_t iEntry) {
    uint32_t node = iRoot;
    uint32_t depth = 0;
    // The records the loop reads level after level are asked for kAhead levels before: in a
    // large tree they are far apart in memory, and fetched one by one each would wait its turn.
    const uint32_t levels = uint32_t(std::min<size_t>(_Trail.size(), iEntry));
    for (uint32_t d = 0; d < kAhead && d < levels; ++d) PrefetchLevel(d);
    for (; _Join.ByBytes() && depth < _Trail.size() && iEntry - depth >= 3; ++depth) {
      if (depth + kAhead < levels) PrefetchLevel(depth + kAhead);
      const uint32_t entry = iEntry - depth;
      const Step& step = _Trail[depth];
      if (step.Node != node) break;
      // A small group tries its first member first unless it is settled. A large one tries only
      // the members its next-label lists give, which a frame made here would not have.
      const Group& group = _Groups[step.Group];
      if (group.Large != kNone) break;
      const uint32_t member = _Members[group.First];
      if (_Nodes[member].Settled) break;
      if (_GroupHashes[step.Group] != _Join.EntryHashes[entry - 1] ||
          !JORBytes::Same(LabelAt(group.LabelAt, group.LabelSize), _Join.EntryText(entry - 1)))
        break;
      if (depth == 0 && !_Nodes[node].Ptr->GetGraphNode()) break;
      if (!_Join.Spend(2)) return;
      // A node seen expanded whose group has one member needs no frame: with no other member to
      // try, it answers what its member answers, and finishing it would change nothing (its
      // member is not settled, so neither is it).
      if (group.Count != 1 || !_Nodes[node].Expanded) {
        ExpandIfCollapsed(node);
        Frame& frame = _Frames.emplace_back();
        frame.Node = node;
        frame.Entry = int32_t(entry);
        frame.Started = true;
        frame.Waiting = true;
        frame.Group = step.Group;
        frame.Cursor = 1;
      }
      node = member;
    }
    PushFrame(node, int(iEntry - depth));
  }

  static constexpr uint32_t kAhead = 4;
  void PrefetchLevel(uint32_t iDepth) const {
    Prefetch(&_Groups[_Trail[iDepth].Group]);
    Prefetch(&_Nodes[_Trail[iDepth].Node]);
  }

  void Trace(size_t iDepth, uint32_t iNode, uint32_t iGroup) {
    if (iGroup == kNone) return;
    if (_Trail.size() <= iDepth) _Trail.resize(iDepth + 1);
    Step& step = _Trail[iDepth];
    step.Node = iNode;
    step.Group = iGroup;
  }

  uint32_t AddNode(ZAVGRNode* iPtr, uint32_t iParent, uint32_t iGroup, uint32_t iPosition) {
    // Field by field: a record built apart and copied in whole is read back before its parts
    // have reached memory, which stalls.
    Node& node = _Nodes.emplace_back();
    node.Ptr = iPtr;
    node.Parent = iParent;
    node.Group = iGroup;
    node.Position = iPosition;
    node.FirstGroup = 0;
    node.Unsettled = 0;
    node.GroupCount = 0;
    node.Expanded = 0;
    node.Grouped = 0;
    node.Settled = 0;
    node.Known = 0;
    if (!_Join.ByBytes()) _HostLabels.push_back(LabelOf(iPtr->GetGraphNode()));
    return uint32_t(_Nodes.size() - 1);
  }

  std::string_view LabelAt(uint32_t iAt, uint32_t iSize) const {
    return std::string_view(_LabelBytes.data() + iAt, iSize);
  }

  // The members still to try, in child order: the group's range, or its list once compacted.
  const uint32_t* LiveBegin(const Group& iGroup) const {
    const uint32_t live = iGroup.Large == kNone ? kNone : _Large[iGroup.Large].Live;
    return live == kNone ? _Members.data() + iGroup.First : _LiveLists[live].data();
  }
  uint32_t LiveSize(const Group& iGroup) const {
    const uint32_t live = iGroup.Large == kNone ? kNone : _Large[iGroup.Large].Live;
    return live == kNone ? iGroup.Count : uint32_t(_LiveLists[live].size());
  }

  bool Matches(uint32_t iNode, int iEntry) const {
    if (_Join.ByBytes()) return true;  // a group holds one label
    return _HostLabels[iNode].Compare(_Paths[iEntry]) != 0;
  }

  // Appends a node's label to _LabelBytes, lines joined with no separator.
  void AppendLabel(ZAVGraphNode* iGraphNode) {
    const int lines = iGraphNode->nLine();
    for (int i = 0; i < lines; ++i) {
      const ZAVUnicodeString& line = iGraphNode->line(i);
      _LabelBytes.append(line.CastToCharPtr(), size_t(line.GetLengthInByte()));
    }
  }

  // The children of a node that a descent can enter, grouped. Children that lead to no
  // "ZAVGRNode", or to one without graph node, can never match and are left out.
  void GroupChildren(uint32_t iNode) {
    ZAVGRNode* node = _Nodes[iNode].Ptr;
    const int count = node->GetChildCount();
    if (!_Join.Spend(uint64_t(count > 0 ? count : 0) + 1)) return;
    // A node's group count has 28 bits; more children than that end the restore as too much work.
    if (count >= kMaxChildren) {
      _Join.Spend(_Join.Limit() + 1);
      return;
    }
    _Children.clear();
    for (int b = 1; b <= count; ++b) {
      ZAVVar<ZAVGRChildEntry> entry = ZAVVar<ZAVGRChildEntry>::Adopt(node->GetChild(b));
      if (!entry) continue;
      ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
      if (!object) continue;
      ZAVGRNode* child = JORGetGRNode(object->GetImpl(1));
      ZAVGraphNode* graph = child ? child->GetGraphNode() : nullptr;
      if (!graph) continue;
      const size_t at = _LabelBytes.size();
      uint32_t hash = 0;
      if (_Join.ByBytes()) {
        AppendLabel(graph);
        hash = HashOf(std::string_view(_LabelBytes.data() + at, _LabelBytes.size() - at));
      }
      _Children.push_back(
          Child{uint32_t(at), uint32_t(_LabelBytes.size() - at), child, uint32_t(b), hash});
    }
    OrderChildren();
    MarkKnown(iNode);
    Node& grouped = _Nodes[iNode];
    grouped.Grouped = true;
    grouped.FirstGroup = uint32_t(_Groups.size());
    grouped.Unsettled = uint32_t(_Children.size());
    for (size_t k = 0; k < _Order.size(); ++k) {
      const Child& child = _Children[uint32_t(_Order[k])];
      if (k == 0 || (_Join.ByBytes() && (child.Hash != _GroupHashes.back() ||
                                         !JORBytes::Same(LabelAt(child.LabelAt, child.LabelSize),
                                                         LabelAt(_Groups.back().LabelAt,
                                                                 _Groups.back().LabelSize))))) {
        Group& made = _Groups.emplace_back();
        made.LabelAt = child.LabelAt;
        made.LabelSize = child.LabelSize;
        made.First = uint32_t(_Members.size());
        made.Count = 0;
        made.Unknown = 0;
        made.Large = kNone;
        _GroupHashes.push_back(child.Hash);
        ++_Nodes[iNode].GroupCount;
      }
      const uint32_t group = uint32_t(_Groups.size() - 1);
      _Members.push_back(AddNode(child.Ptr, iNode, group, child.Position));
      ++_Groups[group].Count;
      ++_Groups[group].Unknown;
    }
    const uint32_t first = _Nodes[iNode].FirstGroup;
    const uint32_t end = first + _Nodes[iNode].GroupCount;
    for (uint32_t g = first; g < end; ++g)
      if (_Groups[g].Count >= kLargeGroup) {
        _Groups[g].Large = uint32_t(_Large.size());
        _Large.push_back(LargeGroup());
      }
    // Leaves already expanded have nothing left for a descent.
    for (uint32_t g = first; g < end; ++g)
      for (uint32_t k = 0; k < _Groups[g].Count; ++k) TrySettle(_Members[_Groups[g].First + k]);
  }

  // _Order: the places of _Children by hash, then bytes, then child order (in host matching, in
  // child order). Hash and place are sorted as one number; only a run of one hash whose labels
  // differ is sorted again by its bytes, keeping child order among equal ones.
  void OrderChildren() {
    const uint32_t count = uint32_t(_Children.size());
    _Order.clear();
    for (uint32_t k = 0; k < count; ++k)
      _Order.push_back(_Join.ByBytes() ? (uint64_t(_Children[k].Hash) << 32) | k : k);
    if (!_Join.ByBytes() || count < 2) return;
    std::sort(_Order.begin(), _Order.end());
    const auto label = [this](uint64_t iKey) {
      const Child& child = _Children[uint32_t(iKey)];
      return LabelAt(child.LabelAt, child.LabelSize);
    };
    for (uint32_t first = 0; first < count;) {
      uint32_t end = first + 1;
      bool mixed = false;
      for (; end < count && (_Order[end] >> 32) == (_Order[first] >> 32); ++end)
        mixed = mixed || label(_Order[end]) != label(_Order[first]);
      if (mixed)
        std::stable_sort(_Order.begin() + first, _Order.begin() + end,
                         [&label](uint64_t iA, uint64_t iB) { return label(iA) < label(iB); });
      first = end;
    }
  }

  uint32_t FindGroup(uint32_t iNode, int iEntry) const {
    const Node& node = _Nodes[iNode];
    if (node.GroupCount == 0) return kNone;
    if (!_Join.ByBytes()) return node.FirstGroup;
    // By hash first; the entry's text is fetched only for groups of the same hash.
    const uint32_t hash = _Join.EntryHashes[size_t(iEntry)];
    uint32_t low = node.FirstGroup;
    const uint32_t end = node.FirstGroup + node.GroupCount;
    if (_GroupHashes.InOneBlock(low, node.GroupCount)) {
      low += LowerBound(&_GroupHashes[low], node.GroupCount, hash);
    } else {
      for (uint32_t count = node.GroupCount; count > 1;) {
        const uint32_t half = count / 2;
        low = _GroupHashes[low + half - 1] < hash ? low + half : low;
        count -= half;
      }
      low += _GroupHashes[low] < hash ? 1 : 0;
    }
    if (low == end || _GroupHashes[low] != hash) return kNone;
    const std::string_view label = _Join.EntryText(uint32_t(iEntry));
    // Labels of one hash are compared one after the other: each comparison after the first is
    // work, so that labels made to collide cost no more than the limit.
    for (uint32_t tried = 0; low != end && _GroupHashes[low] == hash; ++low, ++tried) {
      if (tried != 0 && !_Join.Spend(1)) return kNone;
      const std::string_view group = LabelAt(_Groups[low].LabelAt, _Groups[low].LabelSize);
      if (JORBytes::Same(group, label)) return low;
      if (group.compare(label) > 0) return kNone;
    }
    return kNone;
  }

  // Marks a node settled when it is expanded and is a leaf or has every child settled, and
  // carries that up to its parent.
  void TrySettle(uint32_t iNode) {
    while (iNode != kNone) {
      Node& node = _Nodes[iNode];
      if (node.Settled) return;
      if (node.Grouped ? node.Unsettled != 0 : !IsExpanded(node)) return;
      if (!node.Grouped && node.Ptr->GetChildCount() != 0) return;
      if (node.Grouped && !IsExpanded(node)) return;
      node.Settled = true;
      MarkKnown(iNode);
      if (node.Parent == kNone) return;
      if (_Groups[node.Group].Large != kNone) ++_Large[_Groups[node.Group].Large].Dead;
      --_Nodes[node.Parent].Unsettled;
      iNode = node.Parent;
    }
  }

  bool IsExpanded(Node& ioNode) {
    if (!ioNode.Expanded && ioNode.Ptr->IsExpanded()) ioNode.Expanded = true;
    return ioNode.Expanded;
  }

  void ExpandIfCollapsed(uint32_t iNode) {
    if (!IsExpanded(_Nodes[iNode])) RequestExpansion(_Nodes[iNode].Ptr);
  }

  void MarkKnown(uint32_t iNode) {
    Node& node = _Nodes[iNode];
    if (node.Known) return;
    node.Known = true;
    if (node.Group != kNone) --_Groups[node.Group].Unknown;
  }

  // The next-label lists of a large group once all its members are known; false otherwise.
  bool IndexByNextLabel(uint32_t iGroup) {
    Group& group = _Groups[iGroup];
    if (group.Large == kNone) return false;
    if (_Large[group.Large].ByNext != kNone) return true;
    if (!_Join.ByBytes() || group.Unknown != 0) return false;
    if (!_Join.Spend(group.Count)) return false;
    auto index = std::make_unique<NextLabels>();
    for (uint32_t k = 0; k < group.Count; ++k) {
      const uint32_t member = _Members[group.First + k];
      Node& node = _Nodes[member];
      if (node.Settled) continue;
      if (!IsExpanded(node)) index->Collapsed.push_back(member);
      for (uint32_t g = node.FirstGroup; g < node.FirstGroup + node.GroupCount; ++g) {
        if (!_Join.Spend(1)) return false;
        index->Members[std::string(LabelAt(_Groups[g].LabelAt, _Groups[g].LabelSize))].push_back(
            member);
      }
    }
    _Large[_Groups[iGroup].Large].ByNext = uint32_t(_ByNextLabel.size());
    _ByNextLabel.push_back(std::move(index));
    return true;
  }

  // Once most of a large group has settled, its remaining members get a list of their own.
  void Compact(uint32_t iGroup) {
    Group& group = _Groups[iGroup];
    if (group.Large == kNone) return;
    LargeGroup& large = _Large[group.Large];
    const uint32_t size = LiveSize(group);
    if (size < kLargeGroup || large.Dead * 2 <= size) return;
    std::vector<uint32_t> live;
    const uint32_t* members = LiveBegin(group);
    for (uint32_t k = 0; k < size; ++k)
      if (!_Nodes[members[k]].Settled) live.push_back(members[k]);
    if (large.Live == kNone) {
      large.Live = uint32_t(_LiveLists.size());
      _LiveLists.push_back(std::move(live));
    } else {
      _LiveLists[large.Live] = std::move(live);
    }
    large.Dead = 0;
  }

  void Finish(bool iResult) {
    const uint32_t node = _Frames.back().Node;
    const uint32_t group = _Frames.back().Group;
    _Frames.pop_back();
    TrySettle(node);
    if (group != kNone) Compact(group);
    _Result = iResult;
  }

  // Starts a frame: expands its node, answers at once for entry 1 and for a node without the
  // next entry's group; false when the frame goes on to its members. Kept inside Run's loop: as
  // a call of its own it added about 6 % to the instructions of a walk that the work limit stops.
  [[gnu::always_inline]] bool Start(size_t iAt) {
    const uint32_t at = _Frames[iAt].Node;
    const int entry = _Frames[iAt].Entry;
    _Frames[iAt].Started = true;
    // Only a root can lack its graph node: grouping leaves such children out. The host's node
    // is not read again for the others.
    if (_Nodes[at].Parent == kNone && !_Nodes[at].Ptr->GetGraphNode()) {
      Finish(false);
      return true;
    }
    ExpandIfCollapsed(at);
    if (entry == 1) {
      Finish(true);
      return true;
    }
    if (!_Nodes[at].Grouped) GroupChildren(at);
    if (_Join.Cut) return true;
    // A search among the node's groups costs about what a host call does.
    if (!_Join.Spend(1)) return true;
    const uint32_t group = FindGroup(at, entry - 1);
    _Frames[iAt].Group = group;
    Trace(_DescentEntry - uint32_t(entry), at, group);
    if (group == kNone) {
      Finish(false);
      return true;
    }
    if (entry == 2) {
      // The first member bearing entry 1, settled or not, succeeds at once.
      uint32_t first = kNone;
      for (uint32_t k = 0; k < _Groups[group].Count; ++k) {
        const uint32_t member = _Members[_Groups[group].First + k];
        if (!_Join.Spend(1)) return true;
        if (!Matches(member, 1)) continue;
        first = member;
        break;
      }
      if (first != kNone) {
        ExpandIfCollapsed(first);
        TrySettle(first);
      }
      Finish(first != kNone);
      return true;
    }
    return false;
  }

  uint32_t NextLive(size_t iAt, int iEntry) {
    const Group& group = _Groups[_Frames[iAt].Group];
    const uint32_t* live = LiveBegin(group);
    const uint32_t size = LiveSize(group);
    while (_Frames[iAt].Cursor < size) {
      const uint32_t next = live[_Frames[iAt].Cursor++];
      if (_Nodes[next].Settled) continue;
      if (!_Join.Spend(1)) break;
      if (!Matches(next, iEntry)) continue;
      return next;
    }
    return kNone;
  }

  // Chooses the next-label lists for a frame whose group has them (the frame's members try
  // entry Entry - 1, and their own children Entry - 2).
  bool StartCandidates(size_t iAt) {
    Frame& frame = _Frames[iAt];
    if (frame.Cursor != 0 || _Groups[frame.Group].Large == kNone || !IndexByNextLabel(frame.Group))
      return false;
    const NextLabels& index = *_ByNextLabel[_Large[_Groups[frame.Group].Large].ByNext];
    auto found = index.Members.find(std::string(_Join.EntryText(uint32_t(frame.Entry - 2))));
    frame.Candidates = found == index.Members.end() ? &_NoMembers : &found->second;
    frame.Second = &index.Collapsed;
    return true;
  }

  // The next candidate in child order: the two lists merged, settled members skipped.
  uint32_t NextCandidate(size_t iAt) {
    Frame& frame = _Frames[iAt];
    while (true) {
      if (!_Join.Spend(1)) return kNone;
      const std::vector<uint32_t>& first = *frame.Candidates;
      const std::vector<uint32_t>& second = *frame.Second;
      const bool moreFirst = frame.Cursor < first.size();
      const uint32_t secondAt = frame.SecondCursor;
      const bool moreSecond = secondAt < second.size();
      if (!moreFirst && !moreSecond) return kNone;
      uint32_t next;
      if (moreFirst && (!moreSecond || _Nodes[first[frame.Cursor]].Position <=
                                           _Nodes[second[secondAt]].Position)) {
        next = first[frame.Cursor++];
        if (moreSecond && next == second[secondAt]) ++frame.SecondCursor;
      } else {
        next = second[frame.SecondCursor++];
      }
      if (!_Nodes[next].Settled) return next;
    }
  }

  bool Run() {
    const size_t base = _Base;
    while (_Frames.size() > base) {
      if (!_Join.Spend(1)) {
        _Frames.resize(base);
        return false;
      }
      const size_t at = _Frames.size() - 1;
      if (!_Frames[at].Started && Start(at)) continue;
      if (_Frames[at].Waiting) {
        _Frames[at].Waiting = false;
        if (_Result) {
          Finish(true);
          continue;
        }
      }
      // The members in child order, until one succeeds; settled ones are skipped.
      const int entry = _Frames[at].Entry - 1;
      uint32_t member =
          _Frames[at].Candidates || StartCandidates(at) ? NextCandidate(at) : NextLive(at, entry);
      if (_Join.Cut) continue;
      if (member == kNone) {
        Finish(false);
        continue;
      }
      _Frames[at].Waiting = true;
      PushFrame(member, entry);
    }
    return _Result && !_Join.Cut;
  }

  Join& _Join;
  const ZAVListValZAVUnicodeString& _Paths;
  JORBlocks<Node> _Nodes;
  std::vector<ZAVUnicodeString> _HostLabels;  // per node, in host matching only
  std::string _LabelBytes;                    // the labels of grouped children, end to end
  JORBlocks<Group> _Groups;
  JORBlocks<uint32_t> _GroupHashes;  // by group
  std::vector<uint32_t> _Members;
  std::vector<std::vector<uint32_t>> _LiveLists;
  std::vector<Child> _Children;  // scratch of GroupChildren
  std::vector<uint64_t> _Order;  // scratch of GroupChildren
  std::vector<std::unique_ptr<NextLabels>> _ByNextLabel;
  std::vector<LargeGroup> _Large;
  const std::vector<uint32_t> _NoMembers;
  std::vector<Frame> _Frames;
  size_t _Base = 0;            // the frame of the descent's first node
  uint32_t _DescentEntry = 0;  // the descent's first entry: a frame's depth is what its own
                               // entry lacks of it
  std::vector<Step> _Trail;    // by depth below the descent's first node
  bool _Result = false;
};

JORExpansionRestore::JORExpansionRestore() : _Join(new Join()) {}

JORExpansionRestore::~JORExpansionRestore() = default;

void JORExpansionRestore::AddSessionBytes(uint64_t iBytes) {
  _Join->SessionBytes += iBytes;
}

void JORExpansionRestore::ListChanged() {
  _Join->EntriesFresh = false;
  _Join->EntryHashes.assign(1, 0);
}

void JORExpansionRestore::LabelAppended(std::string_view iLabel) {
  if (!_Join->EntriesFresh) _Join->EntryHashes.push_back(HashOf(iLabel));
}

bool JORExpansionRestore::CutShort() const {
  return _Join->Cut;
}

uint64_t JORExpansionRestore::Work() const {
  return _Join->Work;
}

uint64_t JORExpansionRestore::WorkLimit() const {
  return _Join->Limit();
}

uint32_t JORExpansionRestore::LabelHash(std::string_view iLabel) {
  return HashOf(iLabel);
}

uint64_t JORExpansionRestore::SessionBytes() const {
  return _Join->SessionBytes;
}

HRESULT JORExpansionRestore::Pass(const ZAVListValZAVUnicodeString& iPaths) {
  Join& join = *_Join;
  if (join.Cut) return E_FAIL;
  join.Prepare(iPaths);
  const uint64_t workBefore = join.Work;

  JORNavigationTree tree;
  if (!JORFindCurrentNavigationTree(tree)) return E_FAIL;
  // Read through a const view: the host's list is only looked at.
  const ZAVListValZAVBaseUnknown_var& roots = *tree.Roots;
  const int count = roots.Size();
  if (!join.Spend(uint64_t(count) / kRootsPerUnit + 1)) return E_FAIL;

  // Roots that replays append leave the ones before them as they were: a pass then only needs
  // the new ones. Any other change, or a cheap pass, looks at them all again.
  bool full = !join.HadFullPass || join.FullPassWork <= kSmallPassWork || !join.ByBytes() ||
              join.Listed.size() > size_t(count);
  for (size_t r = 0; !full && r < join.Listed.size(); ++r)
    full = join.Listed[r].Get() != roots[int(r) + 1].Get();
  if (full) {
    join.Listed.clear();
    join.ListedCutoff = false;
    join.Roots.clear();
    join.FirstRoot.clear();
  }
  const size_t firstNew = join.Roots.size();
  for (int r = int(join.Listed.size()) + 1; r <= count && !join.ListedCutoff; ++r) {
    const ZAVBaseUnknown_var& element = roots[r];
    join.Listed.push_back(element);
    ZAVIGraphNode_var handle = JORGetGraphNodeHandle(tree.Controller, element);
    ZAVGRNode* node = JORGetGRNode(handle);
    if (!node) {
      // A scan for a label ends at this root, even if a later one would match.
      join.ListedCutoff = true;
      break;
    }
    join.Roots.push_back(JORRestoreRoot{handle, node, LabelOf(node->GetGraphNode())});
    if (join.ByBytes())
      join.FirstRoot.emplace(std::string(BytesOf(join.Roots.back().Label)),
                             uint32_t(join.Roots.size() - 1));
  }
  tree.Roots.reset();
  if (!join.Spend(uint64_t(join.Roots.size() - firstNew))) return E_FAIL;

  const int last = iPaths.Size();
  Walk walk(join, iPaths);
  std::vector<uint32_t> rootNodes(join.Roots.size(), kNone);
  auto descend = [&](uint32_t iRoot, int iEntry) {
    if (rootNodes[iRoot] == kNone) rootNodes[iRoot] = walk.AddRoot(join.Roots[iRoot].Node);
    walk.Descend(rootNodes[iRoot], iEntry);
  };

  bool lastFound = false;
  if (join.ByBytes()) {
    lastFound = join.FirstRoot.count(std::string(join.EntryText(uint32_t(last)))) != 0;
    // Only entries whose first root is new can expand anything.
    std::unordered_map<std::string_view, uint32_t> newLabels;
    for (size_t r = firstNew; r < join.Roots.size(); ++r) {
      const std::string_view label = BytesOf(join.Roots[r].Label);
      if (join.FirstRoot[std::string(label)] == r) newLabels.emplace(label, uint32_t(r));
    }
    if (!newLabels.empty())
      join.ForEntriesOf(newLabels, [&](uint32_t iRoot, uint32_t iEntry) {
        if (join.Spend(1)) descend(iRoot, int(iEntry));
      });
  } else {
    for (int i = 1; i <= last && !join.Cut; ++i) {
      for (size_t r = 0; r < join.Roots.size(); ++r) {
        if (!join.Spend(1)) break;
        if (!join.Roots[r].Label.Compare(iPaths[i])) continue;
        if (i == last) lastFound = true;
        descend(uint32_t(r), i);
        break;
      }
    }
  }
  if (join.Cut) return E_FAIL;
  if (full) {
    join.HadFullPass = true;
    join.FullPassWork = join.Work - workBefore;
  }
  return lastFound ? S_OK : E_FAIL;
}

HRESULT JORExpansionRestore::Descend(const ZAVListValZAVUnicodeString& iPaths, ZAVGRNode* iNode,
                                     int iEntry) {
  Join& join = *_Join;
  if (!iNode || !iNode->GetGraphNode()) return E_FAIL;
  if (iEntry < 1 || iEntry > iPaths.Size()) return E_FAIL;
  if (join.Cut) return E_FAIL;
  join.Prepare(iPaths);
  if (!LabelOf(iNode->GetGraphNode()).Compare(iPaths[iEntry])) return E_FAIL;
  Walk walk(join, iPaths);
  return walk.Descend(walk.AddRoot(iNode), iEntry) ? S_OK : E_FAIL;
}
