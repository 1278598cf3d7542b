// SPDX-License-Identifier: Apache-2.0
// Extension of the universal editor that writes the collaboration stream of its session.
#ifndef ZAVEUNIDataStructureToStream_h
#define ZAVEUNIDataStructureToStream_h

#include <vector>

#include "ZAVIDataStructureToStream.h"
#include "ZAVUnicodeString.h"

class JORPathOrdinals;
class JORRecordChain;
class ZAVGraphNode;
class ZAVNavigController;

class ZAVEUNIDataStructureToStream : public ZAVIDataStructureToStream {
 public:
  ~ZAVEUNIDataStructureToStream() override;

  ZAVMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* iClassName) const override;

  HRESULT GetDataStructureType(ZAVString& oType) override;
  HRESULT StreamDataStructure(ZAVIBBStreamer_var& iStreamer) override;
  HRESULT GetManagerName(ZAVString& oName) override;

  // Log section: one scene-query log per editor root.
  HRESULT StreamSceneLogs(ZAVIBBStreamer_var& iStreamer);
  // Expansion section: one path record per recorded node, then the end marker.
  HRESULT StreamExpandedNodes(ZAVIBBStreamer_var& iStreamer);
  HRESULT StreamNodeSubtree(ZAVIBBStreamer_var& iStreamer, ZAVNavigController* iController,
                            const ZAVBaseUnknown_var& iElement);
  HRESULT StreamNodePath(ZAVIBBStreamer_var& iStreamer, ZAVGraphNode* iGraphNode);
  // Appends the node's text lines, with no separator, to ioLabel (JORGetNodeLabel).
  static HRESULT GetNodeLabel(ZAVGraphNode* iGraphNode, ZAVUnicodeString& ioLabel);

  // The class's meta-class, made on first use.
  static ZAVMetaClass* ClassMetaObject();
  // Instance factory handed to ToCreateBOA: a new instance, or null.
  static ZAVBaseUnknown* CreateInstance();

 private:
  ZAVEUNIDataStructureToStream();
  // The two sections, with oLogged (when given) told, for each editor root in order, whether its
  // log was written, and iLogged (when given) counting only those roots in the trailer's places.
  HRESULT StreamSceneLogs(ZAVIBBStreamer_var& iStreamer, std::vector<bool>* oLogged);
  HRESULT StreamExpandedNodes(ZAVIBBStreamer_var& iStreamer, const std::vector<bool>* iLogged);
  // StreamNodeSubtree's walk; sets ioWriteFailed, and stops, at the first failed write. Its
  // answer is StreamNodeSubtree's: E_FAIL only for an element without graph-node handle.
  // ioPaths, when the trailer is asked for, follows the walk's path; ioChain writes the records.
  HRESULT WalkNodeSubtree(ZAVIBBStreamer_var& iStreamer, ZAVNavigController* iController,
                          const ZAVBaseUnknown_var& iElement, bool& ioWriteFailed,
                          JORPathOrdinals* ioPaths, JORRecordChain& ioChain);
};

#endif
