// Ordinals of the path records, counted as the capture walks the tree.
#include "capture/JORPathOrdinals.h"

#include <cstdlib>
#include <cstring>

#include "ZAVNavigBox.h"

namespace {

void AppendLabel(ZAVGraphNode& iNode, std::string& ioBytes) {
  const int lines = iNode.nLine();
  for (int i = 0; i < lines; ++i) {
    const ZAVUnicodeString& line = iNode.line(i);
    ioBytes.append(line.CastToCharPtr(), size_t(line.GetLengthInByte()));
  }
}

}  // namespace

bool JORExactPathsAsked() {
  const char* value = std::getenv("JOR_COLLAB_EXACT_PATHS");
  return value && std::strcmp(value, "1") == 0;
}

void JORPathOrdinals::Enter(ZAVGraphNode* iGraphNode) {
  Step step{std::string(), 0};
  if (iGraphNode) {
    AppendLabel(*iGraphNode, step.Label);
    int32_t& seen = _Siblings.back()[step.Label];
    // Past the largest ordinal a reader takes, the trailer would be refused: none is written.
    if (seen >= JORExactTrailer::kMaxOrdinal) _Broken = true;
    step.Ordinal = ++seen;
  }
  _Path.push_back(std::move(step));
}

void JORPathOrdinals::Leave() {
  _Path.pop_back();
}

void JORPathOrdinals::Recorded(ZAVGraphNode* iGraphNode) {
  ++_Records;
  if (_Broken) return;
  // The record holds the chain from the node up; the path from the root down: compared from
  // the top of the path.
  size_t depth = _Path.size();
  for (ZAVGraphNode* node = iGraphNode; node; node = node->firstParent()) {
    if (depth == 0) {
      _Broken = true;
      return;
    }
    const Step& step = _Path[--depth];
    _Scratch.clear();
    AppendLabel(*node, _Scratch);
    if (step.Ordinal == 0 || _Scratch != step.Label) {
      _Broken = true;
      return;
    }
    _Ordinals.push_back(step.Ordinal);
  }
  if (depth != 0) _Broken = true;
}

HRESULT JORPathOrdinals::WriteTrailer(ZAVIBBStreamer_var& iStreamer) const {
  if (_Broken) return S_OK;
  HRESULT answer = iStreamer->WriteInt(JORExactTrailer::kMarker);
  if (SUCCEEDED(answer)) answer = iStreamer->WriteInt(JORExactTrailer::kVersion);
  if (SUCCEEDED(answer)) answer = iStreamer->WriteInt(_Records);
  for (size_t i = 0; i < _Ordinals.size() && SUCCEEDED(answer); ++i)
    answer = iStreamer->WriteInt(_Ordinals[i]);
  if (SUCCEEDED(answer)) answer = iStreamer->WriteInt(-1);
  return SUCCEEDED(answer) ? S_OK : E_FAIL;
}
