// SPDX-License-Identifier: Apache-2.0
// The expansion restore written as plainly as its rules read, for tests only: for every entry
// the tree is looked up again and its roots scanned in order, every child is tried depth first,
// and nothing is remembered. The plug-in's engine must give the same expansions, answers and
// expansion requests.
#ifndef LiteralRestore_h
#define LiteralRestore_h

#include "ZAVBaseTypes.h"
#include "ZAVListValZAVUnicodeString.h"

class ZAVFrmEditor;
class ZAVGRNode;

namespace JORLiteralRestore {

HRESULT RestoreExpansion(const ZAVListValZAVUnicodeString& iPaths, ZAVFrmEditor* iEditor);
HRESULT ExpandAlongPath(const ZAVListValZAVUnicodeString& iPaths, ZAVGRNode* iNode, int iEntry);

}  // namespace JORLiteralRestore

#endif
