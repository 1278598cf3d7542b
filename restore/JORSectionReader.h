// SPDX-License-Identifier: Apache-2.0
// The expansion section's one reader: the record loop, the bytes it counts toward the join's
// limit, and the exact-paths trailer after the end marker. It fills the extension's label list
// and hands the restore the records as a trie.
#ifndef JORSectionReader_h
#define JORSectionReader_h

#include "ZAVBaseTypes.h"
#include "ZAVIBBStreamer.h"

class JORExpansionRestore;
class ZAVListValZAVUnicodeString;

namespace JORSectionReader {

// Empties ioList and reads the section into it, record after record, each record's labels in
// stream order. Answers the answer of the last ReadInt (S_OK after the end marker), E_FAIL when
// a text length or a text cannot be read; the labels read before a failure stay.
HRESULT Read(ZAVIBBStreamer_var& iStreamer, ZAVListValZAVUnicodeString& ioList,
             JORExpansionRestore& ioRestore);

}  // namespace JORSectionReader

#endif
