// SPDX-License-Identifier: Apache-2.0
// Extension of late type "UNICollab" that rebuilds a shared session from its collaboration stream.
#ifndef ZAVEUNIDataStructureFromStream_h
#define ZAVEUNIDataStructureFromStream_h

#include "ZAVIDataStructureFromStream.h"
#include "ZAVListValZAVUnicodeString.h"
#include "restore/JORExpansionRestore.h"

class ZAVFrmEditor;
class ZAVGRNode;

class ZAVEUNIDataStructureFromStream : public ZAVIDataStructureFromStream {
 public:
  ~ZAVEUNIDataStructureFromStream() override;

  ZAVMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* iClassName) const override;

  HRESULT UnstreamDataStructure(ZAVIBBStreamer_var& iStreamer) override;
  HRESULT ReservedOperation(ZAVBaseUnknown* iContext, int iOption) override;

  // Reads the log section, replays each log into a new window, then reads and applies the
  // expansion section. Once window, editor and service are in hand, _ExpandedPaths is emptied
  // before the first replay; a stream that gets no replay leaves it as it was.
  HRESULT ReplaySceneLogs(ZAVIBBStreamer_var& iStreamer);
  // Refills _ExpandedPaths with the labels of the expansion section, then looks for the
  // exact-paths trailer after its end marker.
  HRESULT ReadExpandedPaths(ZAVIBBStreamer_var& iStreamer);
  // Expands the current window's tree along _ExpandedPaths; answers for the last entry, and
  // E_FAIL once the work limit of the join is reached. The pass made when no replay is pending
  // trusts nothing that earlier passes saw.
  HRESULT RestoreExpansion(ZAVFrmEditor* iEditor);
  // The descent from one node with entry iEntry of _ExpandedPaths.
  HRESULT ExpandAlongPath(ZAVGRNode* iNode, int iEntry);

  // A replay callback of this extension was made, or has ended (or gone without an end).
  void ReplayStarted();
  void ReplayEnded();

  const ZAVListValZAVUnicodeString& GetExpandedPaths() const { return _ExpandedPaths; }
  const JORExpansionRestore& GetRestore() const { return _Restore; }
  // Tests: with false, the exact-paths trailer is never read (the label paths rule only).
  void ReadTrailerForTests(bool iRead) { _Restore.Exact().SetReading(iRead); }
  // Tests: the verifying after which passes with a replay pending trust earlier ones.
  void TrustAfterForTests(uint64_t iUnits) { _Restore.TrustAfter(iUnits); }
  // Tests: passes made by hand, as a caller with its own rule for listing the roots makes them.
  JORExpansionRestore& RestoreForTests() { return _Restore; }

  static ZAVMetaClass* ClassMetaObject();
  static ZAVBaseUnknown* CreateInstance();

 private:
  ZAVEUNIDataStructureFromStream();

  ZAVListValZAVUnicodeString _ExpandedPaths;
  // What the passes of this join know of the tree, and the work they have done; the one writer
  // of _ExpandedPaths.
  JORExpansionRestore _Restore;
  // Replay callbacks made and not yet ended.
  int _PendingReplays = 0;
};

#endif
