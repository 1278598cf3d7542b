// The restore report: records matched to the restored tree by label path, in linear time.
#include "RestoreReport.h"

#include <algorithm>
#include <unordered_map>

#include "Output.h"
#include "StreamLayout.h"

namespace CollabHost {

namespace {

// There is no default case, so a compiler can warn when a state is added without a text. PutReport
// pads these texts to its state column, and a longer one must still fit there.
const char* StateText(Ended iState) {
  switch (iState) {
    case Ended::Expanded:
      return "expanded";
    case Ended::Collapsed:
      return "collapsed";
    case Ended::NotRestored:
      return "not restored";
    case Ended::Unknown:
      return "unknown";
  }
  return "";
}

// "a, b and 3 more".
std::string KeyList(const std::vector<std::string>& iKeys, size_t iCount) {
  std::string list;
  for (size_t i = 0; i < iKeys.size(); ++i) {
    // The last separator is " and " only when iKeys holds all that iCount counts: keys a, b with
    // iCount 2 give "a and b", while keys a, b, c with iCount 5 give "a, b, c and 2 more".
    if (i > 0) list += i + 1 == iKeys.size() && iCount == iKeys.size() ? " and " : ", ";
    list += iKeys[i];
  }
  if (iCount > iKeys.size()) list += " and " + std::to_string(iCount - iKeys.size()) + " more";
  return list;
}

// The label path of a record as ids; -1 when no node of the tree has it.
int PathIdOf(const std::vector<std::string>& iLabels, TreeIds& ioIds) {
  // Starts at -1, the point above the root, and steps down one label at a time. The 0 stands where
  // ExactNames passes an ordinal, as a label path does not number its nodes.
  int path = -1;
  for (const std::string& label : iLabels) {
    path = ioIds.Child(path, ioIds.Label(label, false), 0, false);
    if (path < 0) return -1;
  }
  return iLabels.empty() ? -1 : path;
}

std::string ShownPath(const std::vector<std::string>& iLabels) {
  if (iLabels.empty()) return "(no labels)";
  std::string path;
  for (size_t i = 0; i < iLabels.size(); ++i) path += (i ? "/" : "") + ShownLabel(iLabels[i]);
  return path;
}

}  // namespace

// Feeds every item to one walker in stream order. A count opens a record, even a count below 1:
// that record stays empty, but keeps the record numbers in step with the stream.
std::vector<std::vector<std::string>> SessionRecords(const Session& iSession) {
  std::vector<std::vector<std::string>> records;
  LayoutWalker walker;
  for (const ZAVStandIn::Streamer::Item& item : iSession.Items) {
    switch (walker.Place(item).Role) {
      case ItemRole::RecordCount:
      case ItemRole::RecordCountBelowOne:
        records.emplace_back();
        break;
      case ItemRole::Label:
        records.back().push_back(item.Text);
        break;
      default:
        break;
    }
  }
  // Labels were appended in stream order; they are turned round only once each record is complete,
  // and then run from the root down as PathIdOf and ExactNames need.
  for (std::vector<std::string>& record : records) std::reverse(record.begin(), record.end());
  return records;
}

size_t RestoreReport::Count(Ended iState) const {
  return size_t(std::count_if(Records.begin(), Records.end(), [&](const RecordOutcome& iRecord) {
    return iRecord.State == iState;
  }));
}

size_t RestoreReport::CannotTellApart() const {
  return size_t(std::count_if(Records.begin(), Records.end(), [](const RecordOutcome& iRecord) {
    return iRecord.CannotTellApart();
  }));
}

// Adds the counters, not the listed keys, which stop at a limit: with 2 unexplained nodes and
// records holding 4 and 1, the result is 7.
size_t RestoreReport::ExpandedUnnamed() const {
  size_t count = Unexplained;
  for (const RecordOutcome& record : Records) count += record.AlsoExpanded;
  return count;
}

// Indexes the restored nodes by label path, settles each record's state and marks the nodes it
// names, then lays each expanded node left unnamed to a record where it can. iNames, when given,
// needs an entry in Nodes and Shown for each record, as both are read by record number. With
// iRestored null it may hold only -1, and each record stays NotRestored.
RestoreReport ReportRestore(const std::vector<std::vector<std::string>>& iRecords,
                            const TreeIndex* iRestored, TreeIds& ioIds, const RecordNames* iNames) {
  const size_t nodeCount = iRestored ? iRestored->Nodes.size() : 0;
  std::unordered_map<int, std::vector<int>, SeededHash> nodesOfPath;
  for (size_t i = 0; i < nodeCount; ++i) nodesOfPath[iRestored->Nodes[i].PathId].push_back(int(i));

  RestoreReport report;
  std::vector<int> namedBy(nodeCount, -1);                // the first record that names each node
  std::unordered_map<int, int, SeededHash> recordOfPath;  // the first record of each label path
  for (size_t r = 0; r < iRecords.size(); ++r) {
    RecordOutcome outcome;
    outcome.Path = iNames ? iNames->Shown[r] : ShownPath(iRecords[r]);
    const int path = iRestored ? PathIdOf(iRecords[r], ioIds) : -1;
    static const std::vector<int> kNone;
    auto found = nodesOfPath.find(path);
    const std::vector<int>& samePath = found == nodesOfPath.end() ? kNone : found->second;
    outcome.SamePath = samePath.size();
    for (int node : samePath)
      if (iRestored->Nodes[size_t(node)].Expanded) ++outcome.SamePathExpanded;
    if (iNames) {
      const int node = iNames->Nodes[r];
      if (node >= 0) {
        outcome.State =
            iRestored->Nodes[size_t(node)].Expanded ? Ended::Expanded : Ended::Collapsed;
        if (namedBy[size_t(node)] < 0) namedBy[size_t(node)] = int(r);
      }
    } else {
      // Each node of the path may be the one: the record names them all.
      if (!samePath.empty())
        outcome.State = outcome.SamePathExpanded == samePath.size() ? Ended::Expanded
                        : outcome.SamePathExpanded == 0             ? Ended::Collapsed
                                                                    : Ended::Unknown;
      // Of 3 nodes on the path, 3 expanded give Expanded, none gives Collapsed, and 1 or 2 give
      // Unknown. The nodes are marked as named in each case, so none of them is later counted as
      // also expanded.
      for (int node : samePath)
        if (namedBy[size_t(node)] < 0) namedBy[size_t(node)] = int(r);
    }
    // emplace leaves an earlier record of the same label path in place. A path that was not found
    // is left out, or unrelated records would share the key -1.
    if (path >= 0) recordOfPath.emplace(path, int(r));
    report.Records.push_back(std::move(outcome));
  }

  // An expanded node that no record names goes to the record of its label path, else to the
  // record of the nearest named node above it.
  std::vector<int> nearest(nodeCount, -1);  // the record naming the node or the nearest above
  // One forward pass is enough only if a parent stands before its children in Nodes, so that its
  // nearest is already set. Unnamed nodes pass the record on: if record 0 names A, and B below A
  // and C below B are unnamed, C still gets record 0.
  for (size_t i = 0; i < nodeCount; ++i) {
    const IndexedNode& node = iRestored->Nodes[i];
    const int above = node.Parent >= 0 ? nearest[size_t(node.Parent)] : -1;
    nearest[i] = namedBy[i] >= 0 ? namedBy[i] : above;
    if (!node.Expanded || namedBy[i] >= 0) continue;
    // A match here comes only with iNames: without it, a record has already named each node of its
    // label path, and those nodes were skipped above.
    auto ofPath = recordOfPath.find(node.PathId);
    const int record = ofPath != recordOfPath.end() ? ofPath->second : above;
    if (record >= 0) {
      RecordOutcome& outcome = report.Records[size_t(record)];
      if (++outcome.AlsoExpanded <= kListedKeys)
        outcome.AlsoExpandedKeys.push_back(iRestored->Key(i));
    } else if (++report.Unexplained <= kListedUnexplained) {
      report.UnexplainedKeys.push_back(iRestored->Key(i));
    }
  }
  return report;
}

RecordNames ExactNames(const std::vector<std::vector<std::string>>& iRecords,
                       const std::vector<std::vector<int32_t>>& iOrdinals,
                       const TreeIndex* iRestored, TreeIds& ioIds) {
  std::unordered_map<int, int, SeededHash> nodeOfKey;
  if (iRestored)
    for (size_t i = 0; i < iRestored->Nodes.size(); ++i)
      nodeOfKey.emplace(iRestored->Nodes[i].KeyId, int(i));
  RecordNames names;
  for (size_t r = 0; r < iRecords.size() && r < iOrdinals.size(); ++r) {
    // Labels go from the root down, ordinals from the node up.
    const std::vector<std::string>& labels = iRecords[r];
    const std::vector<int32_t>& ordinals = iOrdinals[r];
    int key = -1;
    std::string shown;
    for (size_t k = 0; k < labels.size() && k < ordinals.size(); ++k) {
      // ordinals is read from its end to pair it with labels: labels Car, Wheel with ordinals 2, 1
      // give Car place 1 and Wheel place 2, shown as "Car/Wheel#2".
      const int32_t place = ordinals[ordinals.size() - 1 - k];
      shown += (k ? "/" : "") + ShownLabel(labels[k]) +
               (place > 1 ? "#" + std::to_string(place) : std::string());
      // -2 marks a lost path, because -1 is the starting point above the root: going on with -1
      // would look up the next label at the top of the tree. shown still grows, so that a node
      // that was not restored is reported by its full name.
      if (key != -2) {
        const int label = ioIds.Label(labels[k], false);
        key = label < 0 ? -2 : ioIds.Child(key, label, place, false);
        if (key < 0) key = -2;
      }
    }
    auto found = key >= 0 ? nodeOfKey.find(key) : nodeOfKey.end();
    names.Nodes.push_back(found == nodeOfKey.end() ? -1 : found->second);
    names.Shown.push_back(labels.empty() ? "(no labels)" : shown);
  }
  return names;
}

// To be called after ReportRestore and before PutReport, which reads these fields. With SamePath
// at 0, CannotTellApart depends on AlsoExpanded alone; the states stay as they are.
void MarkExactPaths(RestoreReport& ioReport, const RecordNames& iNames) {
  ioReport.ExactPaths = true;
  ioReport.NotFound = size_t(std::count(iNames.Nodes.begin(), iNames.Nodes.end(), -1));
  for (RecordOutcome& record : ioReport.Records) {
    record.SamePath = 0;
    record.SamePathExpanded = 0;
  }
}

std::string RuleText(const RestoreReport& iReport) {
  if (!iReport.ExactPaths) return "label paths";
  return "exact paths, " + std::to_string(iReport.NotFound) +
         (iReport.NotFound == 1 ? " recorded node not found" : " recorded nodes not found");
}

std::string Remarks(const RecordOutcome& iRecord) {
  if (!iRecord.CannotTellApart()) return "";
  std::string remarks = "label paths cannot tell it apart: ";
  if (iRecord.SamePath > 1)
    remarks += std::to_string(iRecord.SamePath) + " nodes have this path, " +
               std::to_string(iRecord.SamePathExpanded) + " of them expanded";
  if (iRecord.AlsoExpanded > 0)
    remarks += std::string(iRecord.SamePath > 1 ? "; " : "") + "also expanded " +
               KeyList(iRecord.AlsoExpandedKeys, iRecord.AlsoExpanded);
  return remarks;
}

void PutReport(const RestoreReport& iReport) {
  // One more than the 13 characters of "also expanded", the longest state passed to row. A state
  // longer than this width would make the unsigned subtraction wrap and ask for a huge padding.
  constexpr size_t kStateWidth = 14;
  auto row = [&](const std::string& iState, const std::string& iText) {
    Put(Stream::Out,
        "#   " + iState + std::string(kStateWidth - iState.size(), ' ') + iText + "\n");
  };
  Put(Stream::Out, "# restore report: " + std::to_string(iReport.Records.size()) +
                       (iReport.Records.size() == 1 ? " path record\n" : " path records\n"));
  Put(Stream::Out, "# restored by " + RuleText(iReport) + "\n");
  for (const RecordOutcome& record : iReport.Records) {
    const std::string remarks = Remarks(record);
    row(StateText(record.State), record.Path + (remarks.empty() ? "" : " (" + remarks + ")"));
  }
  for (const std::string& key : iReport.UnexplainedKeys)
    row("also expanded", key + " (no record names it)");
  if (iReport.Unexplained > iReport.UnexplainedKeys.size())
    row("also expanded", std::to_string(iReport.Unexplained - iReport.UnexplainedKeys.size()) +
                             " more nodes that no record names");
  Put(Stream::Out,
      "# totals: " + std::to_string(iReport.Count(Ended::Expanded)) + " ended expanded, " +
          std::to_string(iReport.Count(Ended::Collapsed)) + " collapsed, " +
          std::to_string(iReport.Count(Ended::NotRestored)) + " not restored, " +
          std::to_string(iReport.Count(Ended::Unknown)) + " unknown; " +
          std::to_string(iReport.CannotTellApart()) + " that label paths cannot tell apart; " +
          std::to_string(iReport.ExpandedUnnamed()) + " expanded nodes that no record names\n");
}

}  // namespace CollabHost
