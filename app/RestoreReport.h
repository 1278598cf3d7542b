// SPDX-License-Identifier: Apache-2.0
// What a restore did with each path record of a session, read off the restored tree: whether the
// record's node ended expanded, and whether label paths cannot tell it apart. join --report
// prints it from the session alone; demo's summary is made of it too, knowing from the shared
// tree which node each record names.
#ifndef CollabHostRestoreReport_h
#define CollabHostRestoreReport_h

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SessionCodec.h"
#include "TreeIndex.h"

namespace CollabHost {

// The path records of a session in stream order, each read as its labels from the root down
// (the stream holds them from the node up). A record cut short keeps the labels it has. The
// labels stay in the session's byte form, which must outlive this; it keeps where each one lies.
class SessionRecords {
 public:
  // iForm: the streamer's byte form of the session.
  SessionRecords(const uint8_t* iForm, size_t iSize);
  size_t Size() const { return _Records.size(); }
  size_t Length(size_t iRecord) const { return _Records[iRecord].Count; }
  // Label iLevel of a record, 0 for its root's.
  std::string_view Label(size_t iRecord, size_t iLevel) const;

 private:
  struct Span {
    uint32_t First;  // in _Labels, the record's node's label
    uint32_t Count;
  };
  const uint8_t* _Form;           // the streamer's byte form
  std::vector<uint32_t> _Labels;  // each label's text item, by its offset in the form
  std::vector<Span> _Records;
};

enum class Ended : uint8_t { Expanded, Collapsed, NotRestored, Unknown };

// Keys listed for one record, and unexplained ones listed in all; the rest are counted.
constexpr size_t kListedKeys = 3;
constexpr size_t kListedUnexplained = 10;

struct RecordOutcome {
  int32_t Path = -1;  // the record's label path in the restored tree; -1: no node has it
  // Expanded nodes that no record names, laid to this record: of its label path, or below its
  // node.
  uint32_t AlsoExpanded = 0;
  Ended State = Ended::NotRestored;  // Unknown: several nodes have the path, some expanded
};

// Which restored node each record names, when the caller knows it (-1: none was restored), and
// how it is shown. Without it, a record names the nodes of its label path.
struct RecordNames {
  std::vector<int32_t> Nodes;
  std::function<std::string(size_t)> Shown;
};

struct RestoreReport {
  // The rule the plug-in restored by: exact paths when the session holds a valid trailer; then
  // NotFound counts the records whose node the restored tree does not have.
  bool ExactPaths = false;
  size_t NotFound = 0;
  std::vector<RecordOutcome> Records;
  // Nodes of the restored tree by label path, and the expanded ones among them.
  std::vector<uint32_t> PathNodes, PathExpanded;
  // (record, node): the first kListedKeys nodes of each record's AlsoExpanded, by record.
  std::vector<std::pair<int32_t, int32_t>> AlsoExpandedNodes;
  // Expanded nodes that no record names and none lies above; the first kListedUnexplained.
  size_t Unexplained = 0;
  std::vector<int32_t> UnexplainedNodes;
  // What the nodes and records above are shown by.
  const TreeIndex* Restored = nullptr;
  std::function<std::string(size_t)> Shown;  // a record's label path, or the key of its node

  // Nodes of the restored tree that have the record's label path, and the expanded ones.
  uint32_t SamePath(size_t iRecord) const;
  uint32_t SamePathExpanded(size_t iRecord) const;
  bool CannotTellApart(size_t iRecord) const {
    return SamePath(iRecord) > 1 || Records[iRecord].AlsoExpanded > 0;
  }
  size_t Count(Ended iState) const;
  size_t CannotTellApart() const;
  // Expanded nodes that no record names, laid to a record or not.
  size_t ExpandedUnnamed() const;
  // The keys of the unexplained nodes listed.
  std::vector<std::string> UnexplainedKeys() const;
};

// The nodes that a session's exact paths name (iOrdinals as ExactTrailer gives them, which must
// outlive the names): for each record, the restored node of the key its labels and ordinals
// make, or -1; shown as the key.
RecordNames ExactNames(const SessionRecords& iRecords,
                       const std::vector<std::vector<int32_t>>& iOrdinals,
                       const TreeIndex* iRestored, TreeIds& ioIds);

// The report of a restore by exact paths, iNames the names it was made with: the records whose
// node was not found counted, and no record's label path held against it.
void MarkExactPaths(RestoreReport& ioReport, const RecordNames& iNames);

// "exact paths, 1 recorded node not found" or "label paths".
std::string RuleText(const RestoreReport& iReport);

// iRestored null: no window was opened, nothing was restored. iIds must be those iRestored was
// indexed with. Linear in the records' labels and the tree's nodes: a record's label path is
// looked up once, and what the nodes of each path did is counted once for all its records.
// iRecords, iRestored and iNames must outlive the report.
RestoreReport ReportRestore(const SessionRecords& iRecords, const TreeIndex* iRestored,
                            TreeIds& ioIds, const RecordNames* iNames = nullptr);

// join --report on standard output: one comment line per record, the unexplained expansions,
// then the totals, so that the printed tree stays a scene.
void PutReport(const RestoreReport& iReport);

// "label paths cannot tell it apart: 2 nodes have this path, 1 of them expanded; also expanded
// Bike", or "".
std::string Remarks(const RestoreReport& iReport, size_t iRecord);

}  // namespace CollabHost

#endif
