// SPDX-License-Identifier: Apache-2.0
// The restore report: records matched to the restored tree by label path, in linear time.
#include "RestoreReport.h"

#include <algorithm>
#include <optional>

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

// The label path ids of records taken one after the other in the restored tree: a record takes
// the ids of the levels where its labels are those of the record before (a capture writes a
// tree's records in pre-order, so most share all but their last level), and looks up the rest.
class RecordPaths {
 public:
  RecordPaths(const SessionRecords& iRecords, const TreeIndex& iRestored, TreeIds& ioIds)
      : _Records(iRecords), _Restored(iRestored), _Ids(ioIds) {}

  // -1 when no node has the record's path.
  int PathOf(size_t iRecord) {
    const size_t length = _Records.Length(iRecord);
    size_t level = 0;
    while (level < length && level < _Labels.size() &&
           _Labels[level] == _Records.Label(iRecord, level))
      ++level;
    _Labels.resize(level);
    _Paths.resize(level);
    int path = level > 0 ? _Paths[level - 1] : -1;
    for (; level < length; ++level) {
      const std::string_view label = _Records.Label(iRecord, level);
      if (level == 0 || path >= 0) path = _Restored.PathOf(path, _Ids.Label(label, false));
      _Labels.push_back(label);
      _Paths.push_back(path);
    }
    return length > 0 ? path : -1;
  }

 private:
  const SessionRecords& _Records;
  const TreeIndex& _Restored;
  TreeIds& _Ids;
  // The record before, by level from its root: its labels and their path ids.
  std::vector<std::string_view> _Labels;
  std::vector<int> _Paths;
};

std::string ShownPath(const SessionRecords& iRecords, size_t iRecord) {
  if (iRecords.Length(iRecord) == 0) return "(no labels)";
  std::string path;
  for (size_t k = 0; k < iRecords.Length(iRecord); ++k)
    path += (k ? "/" : "") + ShownLabel(iRecords.Label(iRecord, k));
  return path;
}

}  // namespace

SessionRecords::SessionRecords(const uint8_t* iForm, size_t iSize) : _Form(iForm) {
  // Counted first, so that neither list grows past its size.
  for (const bool fill : {false, true}) {
    size_t records = 0, labels = 0;
    LayoutWalker walker;
    ItemReader reader(_Form, iSize);
    for (ItemView item; reader.Next(item);) {
      switch (walker.Place(item.Kind, item.Int).Role) {
        case ItemRole::RecordCount:
        case ItemRole::RecordCountBelowOne:
          if (fill) _Records.push_back(Span{uint32_t(_Labels.size()), 0});
          ++records;
          break;
        case ItemRole::Label:
          if (fill) {
            _Labels.push_back(uint32_t(item.Offset));
            ++_Records.back().Count;
          }
          ++labels;
          break;
        default:
          break;
      }
    }
    _Records.reserve(records);
    _Labels.reserve(labels);
  }
}

std::string_view SessionRecords::Label(size_t iRecord, size_t iLevel) const {
  const Span& span = _Records[iRecord];
  const uint8_t* item = _Form + _Labels[span.First + span.Count - 1 - iLevel];
  const uint32_t count = uint32_t(item[1]) | uint32_t(item[2]) << 8 | uint32_t(item[3]) << 16 |
                         uint32_t(item[4]) << 24;
  return std::string_view(reinterpret_cast<const char*>(item + 5), count - 1);
}

size_t RestoreReport::Count(Ended iState) const {
  return size_t(std::count_if(Records.begin(), Records.end(), [&](const RecordOutcome& iRecord) {
    return iRecord.State == iState;
  }));
}

uint32_t RestoreReport::SamePath(size_t iRecord) const {
  const int32_t path = Records[iRecord].Path;
  return path < 0 ? 0 : PathNodes[size_t(path)];
}

uint32_t RestoreReport::SamePathExpanded(size_t iRecord) const {
  const int32_t path = Records[iRecord].Path;
  return path < 0 ? 0 : PathExpanded[size_t(path)];
}

size_t RestoreReport::CannotTellApart() const {
  size_t count = 0;
  for (size_t r = 0; r < Records.size(); ++r) count += CannotTellApart(r) ? 1 : 0;
  return count;
}

// Adds the counters, not the listed keys, which stop at a limit: with 2 unexplained nodes and
// records holding 4 and 1, the result is 7.
size_t RestoreReport::ExpandedUnnamed() const {
  size_t count = Unexplained;
  for (const RecordOutcome& record : Records) count += record.AlsoExpanded;
  return count;
}

std::vector<std::string> RestoreReport::UnexplainedKeys() const {
  std::vector<std::string> keys;
  for (int32_t node : UnexplainedNodes) keys.push_back(Restored->Key(size_t(node)));
  return keys;
}

RestoreReport ReportRestore(const SessionRecords& iRecords, const TreeIndex* iRestored,
                            TreeIds& ioIds, const RecordNames* iNames) {
  RestoreReport report;
  report.Restored = iRestored;
  report.Shown =
      iNames ? iNames->Shown : [&iRecords](size_t iRecord) { return ShownPath(iRecords, iRecord); };
  const size_t nodeCount = iRestored ? iRestored->Size() : 0;
  // What the nodes of each label path did, counted once for every record of the path.
  const size_t pathCount = iRestored ? iRestored->PathCount() : 0;
  report.PathNodes.assign(pathCount, 0);
  report.PathExpanded.assign(pathCount, 0);
  for (size_t i = 0; i < nodeCount; ++i) {
    const IndexedNode& node = (*iRestored)[i];
    ++report.PathNodes[size_t(node.Path)];
    if (node.Expanded) ++report.PathExpanded[size_t(node.Path)];
  }

  std::vector<int32_t> recordOfPath(pathCount, -1);  // the first record of each label path
  // With names, the first record that names each node; without, a record names every node of its
  // path, and the first record of a node's path is the one.
  std::vector<int32_t> namedBy(iNames ? nodeCount : 0, -1);
  report.Records.resize(iRecords.Size());
  std::optional<RecordPaths> paths;
  if (iRestored) paths.emplace(iRecords, *iRestored, ioIds);
  for (size_t r = 0; r < iRecords.Size(); ++r) {
    RecordOutcome& outcome = report.Records[r];
    const int path = paths ? paths->PathOf(r) : -1;
    outcome.Path = int32_t(path);
    if (path >= 0 && recordOfPath[size_t(path)] < 0) recordOfPath[size_t(path)] = int32_t(r);
    if (iNames) {
      const int node = iNames->Nodes[r];
      if (node >= 0) {
        outcome.State = (*iRestored)[size_t(node)].Expanded ? Ended::Expanded : Ended::Collapsed;
        if (namedBy[size_t(node)] < 0) namedBy[size_t(node)] = int32_t(r);
      }
    } else if (path >= 0) {
      // Each node of the path may be the one: the record names them all.
      const uint32_t expanded = report.PathExpanded[size_t(path)];
      outcome.State = expanded == report.PathNodes[size_t(path)] ? Ended::Expanded
                      : expanded == 0                            ? Ended::Collapsed
                                                                 : Ended::Unknown;
    }
  }

  // An expanded node that no record names goes to the record of its label path, else to the
  // record of the nearest named node above it.
  std::vector<int32_t> nearest(nodeCount, -1);  // the record naming the node or the nearest above
  for (size_t i = 0; i < nodeCount; ++i) {
    const IndexedNode& node = (*iRestored)[i];
    const int32_t ofPath = recordOfPath[size_t(node.Path)];
    const int32_t named = iNames ? namedBy[i] : ofPath;
    const int32_t above = node.Parent >= 0 ? nearest[size_t(node.Parent)] : -1;
    nearest[i] = named >= 0 ? named : above;
    if (!node.Expanded || named >= 0) continue;
    const int32_t record = ofPath >= 0 ? ofPath : above;
    if (record >= 0) {
      RecordOutcome& outcome = report.Records[size_t(record)];
      if (outcome.AlsoExpanded++ < kListedKeys)
        report.AlsoExpandedNodes.emplace_back(record, int32_t(i));
    } else if (++report.Unexplained <= kListedUnexplained) {
      report.UnexplainedNodes.push_back(int32_t(i));
    }
  }
  // Nodes come in pre-order, so those of one record stay in it.
  std::stable_sort(report.AlsoExpandedNodes.begin(), report.AlsoExpandedNodes.end(),
                   [](const auto& iA, const auto& iB) { return iA.first < iB.first; });
  return report;
}

RecordNames ExactNames(const SessionRecords& iRecords,
                       const std::vector<std::vector<int32_t>>& iOrdinals,
                       const TreeIndex* iRestored, TreeIds& ioIds) {
  RecordNames names;
  const size_t count = std::min(iRecords.Size(), iOrdinals.size());
  names.Nodes.assign(count, -1);
  for (size_t r = 0; r < count; ++r) {
    // Labels go from the root down, ordinals from the node up.
    const std::vector<int32_t>& ordinals = iOrdinals[r];
    const size_t levels = std::min(iRecords.Length(r), ordinals.size());
    int node = -1;
    for (size_t k = 0; k < levels && iRestored; ++k) {
      node = iRestored->ChildOf(node, ioIds.Label(iRecords.Label(r, k), false),
                                ordinals[ordinals.size() - 1 - k]);
      if (node < 0) break;
    }
    if (levels > 0) names.Nodes[r] = node;
  }
  names.Shown = [&iRecords, &iOrdinals](size_t iRecord) {
    if (iRecords.Length(iRecord) == 0) return std::string("(no labels)");
    const std::vector<int32_t>& ordinals = iOrdinals[iRecord];
    std::string shown;
    for (size_t k = 0; k < iRecords.Length(iRecord) && k < ordinals.size(); ++k) {
      const int32_t place = ordinals[ordinals.size() - 1 - k];
      shown += (k ? "/" : "") + ShownLabel(iRecords.Label(iRecord, k)) +
               (place > 1 ? "#" + std::to_string(place) : std::string());
    }
    return shown;
  };
  return names;
}

void MarkExactPaths(RestoreReport& ioReport, const RecordNames& iNames) {
  ioReport.ExactPaths = true;
  ioReport.NotFound = size_t(std::count(iNames.Nodes.begin(), iNames.Nodes.end(), -1));
  for (RecordOutcome& record : ioReport.Records) record.Path = -1;
}

std::string RuleText(const RestoreReport& iReport) {
  if (!iReport.ExactPaths) return "label paths";
  return "exact paths, " + std::to_string(iReport.NotFound) +
         (iReport.NotFound == 1 ? " recorded node not found" : " recorded nodes not found");
}

std::string Remarks(const RestoreReport& iReport, size_t iRecord) {
  if (!iReport.CannotTellApart(iRecord)) return "";
  const uint32_t samePath = iReport.SamePath(iRecord);
  std::string remarks = "label paths cannot tell it apart: ";
  if (samePath > 1)
    remarks += std::to_string(samePath) + " nodes have this path, " +
               std::to_string(iReport.SamePathExpanded(iRecord)) + " of them expanded";
  const uint32_t also = iReport.Records[iRecord].AlsoExpanded;
  if (also > 0) {
    std::vector<std::string> keys;
    auto at = std::lower_bound(
        iReport.AlsoExpandedNodes.begin(), iReport.AlsoExpandedNodes.end(), int32_t(iRecord),
        [](const std::pair<int32_t, int32_t>& iEntry, int32_t iOf) { return iEntry.first < iOf; });
    for (; at != iReport.AlsoExpandedNodes.end() && at->first == int32_t(iRecord); ++at)
      keys.push_back(iReport.Restored->Key(size_t(at->second)));
    remarks += std::string(samePath > 1 ? "; " : "") + "also expanded " + KeyList(keys, also);
  }
  return remarks;
}

void PutReport(const RestoreReport& iReport) {
  constexpr size_t kStateWidth = 14;
  auto row = [&](const std::string& iState, const std::string& iText) {
    Put(Stream::Out,
        "#   " + iState + std::string(kStateWidth - iState.size(), ' ') + iText + "\n");
  };
  Put(Stream::Out, "# restore report: " + std::to_string(iReport.Records.size()) +
                       (iReport.Records.size() == 1 ? " path record\n" : " path records\n"));
  Put(Stream::Out, "# restored by " + RuleText(iReport) + "\n");
  for (size_t r = 0; r < iReport.Records.size(); ++r) {
    const std::string remarks = Remarks(iReport, r);
    row(StateText(iReport.Records[r].State),
        iReport.Shown(r) + (remarks.empty() ? "" : " (" + remarks + ")"));
  }
  for (const std::string& key : iReport.UnexplainedKeys())
    row("also expanded", key + " (no record names it)");
  if (iReport.Unexplained > iReport.UnexplainedNodes.size())
    row("also expanded", std::to_string(iReport.Unexplained - iReport.UnexplainedNodes.size()) +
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
