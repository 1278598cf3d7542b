// SPDX-License-Identifier: Apache-2.0
// The restore for a host whose Compare is not byte equality (letter case folded, say): labels
// cannot be indexed by their bytes, so every pass is the plain walk itself, with each host call
// charged to the budget. Frames on a stack of their own.
#ifndef JORPlainWalk_h
#define JORPlainWalk_h

#include "ZAVBaseTypes.h"
#include "restore/JORRestoreBudget.h"

class ZAVGRNode;
class ZAVListValZAVUnicodeString;

namespace JORPlainWalk {

// Every entry looked up among the roots of the tree found afresh, then its descent. Answers for
// the last entry; E_FAIL once the budget has run out.
HRESULT Pass(const ZAVListValZAVUnicodeString& iPaths, JORBudgetedTree& ioTree);
// The descent from iNode with entry iEntry (from 1).
HRESULT Descend(const ZAVListValZAVUnicodeString& iPaths, JORBudgetedTree& ioTree, ZAVGRNode* iNode,
                int iEntry);

}  // namespace JORPlainWalk

#endif
