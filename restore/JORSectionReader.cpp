// SPDX-License-Identifier: Apache-2.0
// The section's record loop.
#include "restore/JORSectionReader.h"

#include <string_view>

#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORStreamText.h"
#include "restore/JORExpansionRestore.h"

namespace JORSectionReader {

namespace {

// The records up to the end marker, and the trailer after it. oWhole: false when the reading
// stopped inside a record.
HRESULT ReadRecords(ZAVIBBStreamer_var& iStreamer, ZAVListValZAVUnicodeString& ioList,
                    JORExpansionRestore& ioRestore, bool& oWhole) {
  JORRecordTrie& records = ioRestore.Records();
  JORExactPaths& exact = ioRestore.Exact();
  int32_t count = 0;
  HRESULT answer = iStreamer->ReadInt(&count);
  if (FAILED(answer) || count == -1) return answer;
  ioRestore.AddSessionBytes(JORRestoreBudget::kItemBytes);
  // One buffer and one string serve every label in turn: the list keeps copies.
  JORTextScratch scratch;
  ZAVUnicodeString label;
  while (count != -1 && answer == S_OK) {
    // A record's bytes are counted once it is read, or at the text that fails.
    uint64_t bytes = 0;
    int32_t appended = 0;
    records.BeginRecord(count);
    for (int32_t j = 1; j <= count; ++j) {
      int32_t length = 0;
      const HRESULT read = JORReadTextInto(iStreamer, scratch, length);
      bytes += JORRestoreBudget::TextBytes(length);
      if (FAILED(read)) {
        ioRestore.AddSessionBytes(bytes);
        oWhole = false;
        return E_FAIL;
      }
      if (length <= 0) continue;
      label = scratch.Bytes.get();
      ioList.Append(label);
      // The string's narrow form is the buffer's bytes up to its NUL: the string is asked only
      // for its length.
      records.AddLabel(std::string_view(scratch.Bytes.get(), size_t(label.GetLengthInByte())),
                       uint32_t(count - j));
      ++appended;
    }
    records.EndRecord();
    ioRestore.AddSessionBytes(bytes);
    exact.RecordRead(count, appended);
    answer = iStreamer->ReadInt(&count);
    if (SUCCEEDED(answer)) ioRestore.AddSessionBytes(JORRestoreBudget::kItemBytes);
  }
  // What follows the end marker is looked at once; its answers are not the section's.
  if (answer == S_OK) exact.ReadTrailer(iStreamer, ioList);
  return answer;
}

}  // namespace

HRESULT Read(ZAVIBBStreamer_var& iStreamer, ZAVListValZAVUnicodeString& ioList,
             JORExpansionRestore& ioRestore) {
  ioRestore.NewSection(ioList);
  // However the reading ends, what only the reading needed is let go; a reading that throws
  // leaves no trie.
  struct SectionEnd {
    JORRecordTrie& Records;
    JORExactPaths& Exact;
    JOREntryIndex& Entries;
    bool Ended = false;
    ~SectionEnd() {
      if (!Ended) Records.Abandon();
      Exact.SectionRead();
      Entries.SectionEnded();
    }
  } sectionEnd{ioRestore.Records(), ioRestore.Exact(), ioRestore.Entries()};
  bool whole = true;
  const HRESULT answer = ReadRecords(iStreamer, ioList, ioRestore, whole);
  ioRestore.Records().EndSection(whole, ioList);
  sectionEnd.Ended = true;
  return answer;
}

}  // namespace JORSectionReader
