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
#include <vector>

#include "SessionCodec.h"
#include "TreeIndex.h"

namespace CollabHost {

// The path records of a session in stream order, each read as its labels from the root down
// (the stream holds them from the node up). A record cut short keeps the labels it has. The
// labels stay in the session's items, which must outlive this.
class SessionRecords {
 public:
  explicit SessionRecords(const Session& iSession);
  size_t Size() const { return _Records.size(); }
  size_t Length(size_t iRecord) const { return _Records[iRecord].Count; }
  // Label iLevel of a record, 0 for its root's.
  std::string_view Label(size_t iRecord, size_t iLevel) const;

 private:
  struct Span {
    uint32_t First;  // the item of the record's node's label
    uint32_t Count;
  };
  const std::vector<ZAVStandIn::Streamer::Item>* _Items;
  std::vector<Span> _Records;
};

enum class Ended : uint8_t { Expanded, Collapsed, NotRestored, Unknown };

// Keys listed for one record, and unexplained ones listed in all; the rest are counted.
constexpr size_t kListedKeys = 3;
constexpr size_t kListedUnexplained = 10;

struct RecordOutcome {
  Ended State = Ended::NotRestored;  // Unknown: several nodes have the path, some expanded
  uint32_t SamePath = 0;             // nodes of the restored tree that have the record's path
  uint32_t SamePathExpanded = 0;
  // Expanded nodes that no record names, laid to this record: of its label path, or below its
  // node. The first kListedKeys of them, as restored nodes.
  uint32_t AlsoExpanded = 0;
  int32_t AlsoExpandedNodes[kListedKeys] = {-1, -1, -1};
  bool CannotTellApart() const { return SamePath > 1 || AlsoExpanded > 0; }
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
  // Expanded nodes that no record names and none lies above; the first kListedUnexplained.
  size_t Unexplained = 0;
  std::vector<int32_t> UnexplainedNodes;
  // What the nodes and records above are shown by.
  const TreeIndex* Restored = nullptr;
  std::function<std::string(size_t)> Shown;  // a record's label path, or the key of its node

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
