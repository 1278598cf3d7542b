// SPDX-License-Identifier: Apache-2.0
// The navigation tree: box, controller, graph nodes, child entries and the expand interface.
#ifndef ZAVNavigBox_h
#define ZAVNavigBox_h

#include "ZAVBaseUnknown.h"
#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVUnicodeString.h"
#include "ZAVVar.h"

class ZAVNavigController;

// Borrowed; answered by the window.
class ExportedByZAVPlatform ZAVNavigBox : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  // The controller, or null; borrowed.
  virtual ZAVNavigController* GetController() = 0;
  // A new list of the tree's root elements, or null; the caller deletes it.
  virtual ZAVListValZAVBaseUnknown_var* GetAllRoots() = 0;
};

class ExportedByZAVPlatform ZAVNavigController : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  // Null, or a new list of at least one element; the caller deletes it.
  virtual ZAVListValZAVBaseUnknown_var* GetAssociatedElements(
      const ZAVBaseUnknown_var& iElement) = 0;
};

extern ExportedByZAVPlatform const IID IID_ZAVIGraphNode;

// Offered by the objects that stand for tree nodes; GetImpl(1) answers the node's ZAVGRNode.
class ExportedByZAVPlatform ZAVIGraphNode : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVIGraphNode; }
};

typedef ZAVVar<ZAVIGraphNode> ZAVIGraphNode_var;

// The text lines of a node and its parent in the graph; borrowed.
class ExportedByZAVPlatform ZAVGraphNode {
 public:
  virtual ~ZAVGraphNode();
  virtual int nLine() const = 0;
  // Line iIndex, counted from 0.
  virtual const ZAVUnicodeString& line(int iIndex) const = 0;
  // The parent graph node; null at the top.
  virtual ZAVGraphNode* firstParent() const = 0;
};

// A child entry of a node: a counted reference handed out by ZAVGRNode::GetChild.
class ExportedByZAVPlatform ZAVGRChildEntry : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  // A counted reference to the object that stands for the child, or null.
  virtual ZAVBaseUnknown* GetNodeObject() = 0;
};

// The implementation object of a tree node; borrowed.
class ExportedByZAVPlatform ZAVGRNode : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  // The node's graph node, or null; borrowed.
  ZAVGraphNode* GetGraphNode() const { return _GraphNode; }

  virtual int GetChildCount() = 0;
  // Child entry iIndex, counted from 1: a counted reference, or null.
  virtual ZAVGRChildEntry* GetChild(int iIndex) = 0;
  virtual int IsExpanded() = 0;

 protected:
  ZAVGRNode() : _GraphNode(nullptr) {}
  void SetGraphNode(ZAVGraphNode* iGraphNode) { _GraphNode = iGraphNode; }

 private:
  ZAVGraphNode* _GraphNode;
};

extern ExportedByZAVPlatform const IID IID_ZAVINavigElement;

// Reached from a ZAVGRNode through its root interface.
class ExportedByZAVPlatform ZAVINavigElement : public ZAVBaseUnknown {
 public:
  static ZAVMetaClass* MetaObject();
  static const IID& ClassId() { return IID_ZAVINavigElement; }
  // Expands the node; its children can be listed at once afterwards.
  virtual HRESULT Expand() = 0;
};

#endif
