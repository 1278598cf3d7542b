// SPDX-License-Identifier: Apache-2.0
// Ordinals of the path records, counted as the capture walks the tree.
#include "capture/JORPathOrdinals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ZAVNavigBox.h"
#include "capture/JORRecordChain.h"
#include "hostaccess/JORNavigationTree.h"

bool JORExactPathsAsked() {
  const char* value = std::getenv("JOR_COLLAB_EXACT_PATHS");
  return value && std::strcmp(value, "1") == 0;
}

void JORPathOrdinals::Enter(ZAVGraphNode* iGraphNode) {
  Step step{std::string(), 0};
  const bool root = _Siblings.size() == 1;
  if (iGraphNode && root && !_RootBringsLog) {
    JORAppendNodeLabel(*iGraphNode, step.Label);
    step.Ordinal = kNoLog;
  } else if (iGraphNode) {
    JORAppendNodeLabel(*iGraphNode, step.Label);
    int32_t& seen = _Siblings.back()[step.Label];
    // Past the largest ordinal a reader takes, the trailer would be refused: none is written.
    if (seen >= JORExactTrailer::kMaxOrdinal) _Broken = true;
    step.Ordinal = ++seen;
  }
  _Path.push_back(std::move(step));
}

void JORPathOrdinals::Leave() {
  _Path.pop_back();
  _Matched = std::min(_Matched, _Path.size());
}

void JORPathOrdinals::Recorded(const JORRecordChain& iChain) {
  ++_Records;
  if (_Broken) return;
  // The record and the path both from the top. Above the links the chain kept and the steps
  // matched last, both are as they were at the last record: compared then.
  const size_t depth = iChain.Size();
  if (depth != _Path.size()) {
    _Broken = true;
    return;
  }
  for (size_t i = std::min(_Matched, iChain.Kept()); i < depth; ++i) {
    const Step& step = _Path[i];
    if (step.Ordinal == 0 || step.Label != iChain.Label(i)) {
      _Broken = true;
      return;
    }
  }
  _Matched = depth;
  // The ordinals go in the record's order, from the node up.
  for (size_t i = depth; i-- != 0;) {
    const Step& step = _Path[i];
    if (step.Ordinal == kNoLog) _NoLog.emplace_back(_Ordinals.size(), step.Label);
    _Ordinals.push_back(step.Ordinal);
  }
}

HRESULT JORPathOrdinals::WriteTrailer(ZAVIBBStreamer_var& iStreamer) const {
  if (_Broken) return S_OK;
  // A root without a log past the most roots of its label a reader takes: none is written.
  for (const auto& root : _NoLog) {
    const auto found = _Siblings.front().find(root.second);
    if (found != _Siblings.front().end() && found->second >= JORExactTrailer::kMaxOrdinal)
      return S_OK;
  }
  HRESULT answer = iStreamer->WriteInt(JORExactTrailer::kMarker);
  if (SUCCEEDED(answer)) answer = iStreamer->WriteInt(JORExactTrailer::kVersion);
  if (SUCCEEDED(answer)) answer = iStreamer->WriteInt(_Records);
  size_t noLog = 0;
  for (size_t i = 0; i < _Ordinals.size() && SUCCEEDED(answer); ++i) {
    int32_t ordinal = _Ordinals[i];
    if (noLog < _NoLog.size() && _NoLog[noLog].first == i) {
      // The place after the last root of its label that brings a log.
      const auto found = _Siblings.front().find(_NoLog[noLog++].second);
      ordinal = found == _Siblings.front().end() ? 1 : found->second + 1;
    }
    answer = iStreamer->WriteInt(ordinal);
  }
  if (SUCCEEDED(answer)) answer = iStreamer->WriteInt(-1);
  return SUCCEEDED(answer) ? S_OK : E_FAIL;
}
