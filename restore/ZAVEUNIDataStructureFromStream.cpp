// SPDX-License-Identifier: Apache-2.0
// Restore: the from-stream operations, log replay and expansion restore.
#include "restore/ZAVEUNIDataStructureFromStream.h"

#include <string>
#include <string_view>

#include "JORUniSceneQueryServices.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "ZAVUNICmdServices.h"
#include "hostaccess/JORByteBuffer.h"
#include "hostaccess/JORNavigationTree.h"
#include "hostaccess/JORNotification.h"
#include "hostaccess/JORStreamText.h"
#include "restore/ZAVUNICollabQueryCB.h"

namespace {

// Shown once, when the expansion restore of a session reaches its work limit.
const JORNotification kRestoreCutShort = {"Restore-Cut-Short", 0x8100000,
                                          "ZAVEUNIDataStructureFromStream", "RestoreCutShort.Title",
                                          "RestoreCutShort.Text"};

// Bytes of the stream that an item of the session took: its 32-bit length or value, and a
// text's announced bytes.
constexpr uint64_t kItemBytes = 4;
uint64_t TextBytes(int32_t iLength) {
  return kItemBytes + uint64_t(iLength > 0 ? iLength : 0);
}

// A size as a person reads it: "512 bytes", "64 KB", "1.2 MB".
std::string SizeText(uint64_t iBytes) {
  if (iBytes < 1024) return std::to_string(iBytes) + (iBytes == 1 ? " byte" : " bytes");
  if (iBytes < (uint64_t(1) << 20)) return std::to_string((iBytes + 512) >> 10) + " KB";
  const uint64_t tenths = (iBytes * 10 + (uint64_t(1) << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace

HRESULT ZAVEUNIDataStructureFromStream::UnstreamDataStructure(ZAVIBBStreamer_var& iStreamer) {
  if (!iStreamer) return E_INVALIDARG;
  ZAVPLMExtendedNavigationUnlocker guard(ZAVPLMExtendedNavigationUnlockAll);
  ReplaySceneLogs(iStreamer);
  return S_OK;
}

HRESULT ZAVEUNIDataStructureFromStream::ReservedOperation(ZAVBaseUnknown*, int) {
  return E_NOTIMPL;
}

HRESULT ZAVEUNIDataStructureFromStream::ReplaySceneLogs(ZAVIBBStreamer_var& iStreamer) {
  if (!iStreamer) return E_INVALIDARG;
  int32_t count = 0;
  const HRESULT countAnswer = iStreamer->ReadInt(&count);
  if (FAILED(countAnswer) || count < 1) return countAnswer;

  ZAVFrmWindow* window = nullptr;
  ZAVUNICmdServices::CreateDefaultWindow(window, nullptr);
  if (!window) return countAnswer;
  ZAVFrmEditor* editor = window->GetEditor();
  if (!editor) return countAnswer;
  ZAVVar<JORUniSceneQueryServices> service =
      ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
  if (!service) return countAnswer;
  // A replay can end inside UnstreamLog, before this stream's section is read: it must not
  // expand by the labels of a stream read before.
  _Restore.NewJoin();
  _Restore.Entries().Clear(_ExpandedPaths);
  _Restore.AddSessionBytes(kItemBytes);

  HRESULT last = countAnswer;
  // The count is compared again before every pass: SetMultipleOperation gets it by reference.
  for (int i = 1; i <= count; ++i) {
    JORByteBuffer log;
    int32_t length = 0;
    last = JORReadText(iStreamer, log, length);
    _Restore.AddSessionBytes(TextBytes(length));
    // A length that could not be asked consumed nothing, so no later pass can read a log: the
    // passes end here rather than spin through a count that the stream does not hold.
    if (FAILED(last) && length == 0) break;
    // No text announced, or its read failed: nothing to replay in this pass.
    if (!log) continue;

    ZAVVar<ZAVUNICollabQueryCB> callback =
        ZAVVar<ZAVUNICollabQueryCB>::Adopt(new ZAVUNICollabQueryCB(editor, this));
    if (!!callback) {
      callback->SetMultipleOperation(count);
      callback->StartExpandProgressUI(service.Get());
    }
    char* text = log.get();
    // The creation reference goes to the service with the callback.
    last = service->UnstreamLog(nullptr, text, static_cast<uint32_t>(length), callback.Detach(),
                                nullptr);
    if (text != log.get()) {
      // The service took the buffer over; whatever the pointer holds now is ours.
      (void)log.release();
      log.reset(text);
    }
  }

  ReadExpandedPaths(iStreamer);
  RestoreExpansion(editor);
  return last;
}

HRESULT ZAVEUNIDataStructureFromStream::ReadExpandedPaths(ZAVIBBStreamer_var& iStreamer) {
  _Restore.Entries().Clear(_ExpandedPaths);
  _Restore.Exact().Clear();
  // However the reading ends, what only the reading needed is let go: the record lengths of the
  // trailer, the index's reading shortcuts.
  struct SectionEnd {
    JORExactPaths& Exact;
    JOREntryIndex& Entries;
    ~SectionEnd() {
      Exact.SectionRead();
      Entries.SectionEnded();
    }
  } sectionEnd{_Restore.Exact(), _Restore.Entries()};
  int32_t count = 0;
  HRESULT answer = iStreamer->ReadInt(&count);
  if (FAILED(answer) || count == -1) return answer;
  _Restore.AddSessionBytes(kItemBytes);
  // One buffer and one string serve every label in turn: the list keeps copies.
  JORTextScratch scratch;
  ZAVUnicodeString label;
  JOREntryIndex::Appender entries(_Restore.Entries(), _ExpandedPaths);
  while (count != -1 && answer == S_OK) {
    // A record's bytes are counted once it is read, or at the text that fails.
    uint64_t bytes = 0;
    int32_t appended = 0;
    for (int32_t j = 1; j <= count; ++j) {
      int32_t length = 0;
      const HRESULT read = JORReadTextInto(iStreamer, scratch, length);
      bytes += TextBytes(length);
      if (FAILED(read)) {
        _Restore.AddSessionBytes(bytes);
        return E_FAIL;
      }
      if (length <= 0) continue;
      label = scratch.Bytes.get();
      // The string's narrow form is the buffer's bytes up to its NUL: they are indexed from the
      // buffer, the string asked only for its length.
      entries.Append(label, std::string_view(scratch.Bytes.get(), size_t(label.GetLengthInByte())),
                     uint32_t(count - j));
      ++appended;
    }
    _Restore.AddSessionBytes(bytes);
    _Restore.Exact().RecordRead(count, appended);
    answer = iStreamer->ReadInt(&count);
    if (SUCCEEDED(answer)) _Restore.AddSessionBytes(kItemBytes);
  }
  // What follows the end marker is looked at once; its answers are not the section's.
  if (answer == S_OK) _Restore.Exact().ReadTrailer(iStreamer);
  return answer;
}

HRESULT ZAVEUNIDataStructureFromStream::RestoreExpansion(ZAVFrmEditor* iEditor) {
  if (!iEditor) return E_INVALIDARG;
  if (_ExpandedPaths.Size() == 0) return E_INVALIDARG;
  const bool wasCut = _Restore.CutShort();
  const HRESULT answer = _Restore.Pass(_ExpandedPaths, _PendingReplays == 0);
  if (_Restore.CutShort() && !wasCut) {
    ZAVUnicodeString size[1] = {SizeText(_Restore.SessionBytes()).c_str()};
    JORShowNotification(kRestoreCutShort, size, 1);
  }
  return answer;
}

void ZAVEUNIDataStructureFromStream::ReplayStarted() {
  ++_PendingReplays;
}

void ZAVEUNIDataStructureFromStream::ReplayEnded() {
  if (_PendingReplays > 0) --_PendingReplays;
  _Restore.ReplayEnded();
}

HRESULT ZAVEUNIDataStructureFromStream::ExpandAlongPath(ZAVGRNode* iNode, int iEntry) {
  return _Restore.Descend(_ExpandedPaths, iNode, iEntry);
}
