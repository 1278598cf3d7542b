// Interface identifiers and the meta-classes of the host's classes.
#include <cstdint>

#include "JORUniOperationCB.h"
#include "JORUniSceneQueryServices.h"
#include "ZAVDialog.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVIAdpErrorMonitor.h"
#include "ZAVIAdpPLMIdentificator.h"
#include "ZAVIBBStreamer.h"
#include "ZAVIDataStructureFromStream.h"
#include "ZAVIDataStructureToStream.h"
#include "ZAVIPLMComponent.h"
#include "ZAVIPLMNavOccurrence.h"
#include "ZAVNavigBox.h"
#include "ZAVStandInInternal.h"
#include "ZAVUNIModelQueryCB.h"

namespace {

// Every identifier of the platform: Data1 tells them apart.
constexpr IID MakeIID(uint32_t iSerial) {
  return IID{
      0x5A410000u + iSerial, 0x4A4F, 0x5255, {0x8C, 0x1D, 0x43, 0x4F, 0x4C, 0x4C, 0x41, 0x42}};
}

ZAVMetaClass* HostMeta(const char* iClassName, ZAVMetaClass* iBase, const IID* iIID) {
  return ZAVStandIn::RetrieveMetaObject(
      iClassName, iIID ? ZAVTypeOfClass_Interface : ZAVTypeOfClass_Implementation, iBase, "",
      "ZAVPlatform", 0, iIID);
}

}  // namespace

const IID CLSID_ZAVBaseUnknown = MakeIID(0);
const IID IID_ZAVIAdpErrorMonitor = MakeIID(1);
const IID IID_ZAVIAdpPLMIdentificator = MakeIID(2);
const IID IID_ZAVIBBStreamer = MakeIID(3);
const IID IID_ZAVIDataStructureFromStream = MakeIID(4);
const IID IID_ZAVIDataStructureToStream = MakeIID(5);
const IID IID_ZAVIPLMComponent = MakeIID(6);
const IID IID_ZAVIPLMNavOccurrence = MakeIID(7);
const IID IID_ZAVIGraphNode = MakeIID(8);
const IID IID_ZAVINavigElement = MakeIID(9);

ZAVMetaClass* ZAVBaseUnknown::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVBaseUnknown", nullptr, &CLSID_ZAVBaseUnknown);
  return meta;
}

ZAVMetaClass* ZAVIAdpErrorMonitor::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVIAdpErrorMonitor", ZAVBaseUnknown::MetaObject(), &IID_ZAVIAdpErrorMonitor);
  return meta;
}

ZAVMetaClass* ZAVIAdpPLMIdentificator::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta(
      "ZAVIAdpPLMIdentificator", ZAVBaseUnknown::MetaObject(), &IID_ZAVIAdpPLMIdentificator);
  return meta;
}

ZAVMetaClass* ZAVIBBStreamer::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVIBBStreamer", ZAVBaseUnknown::MetaObject(), &IID_ZAVIBBStreamer);
  return meta;
}

ZAVMetaClass* ZAVIDataStructureFromStream::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVIDataStructureFromStream", ZAVBaseUnknown::MetaObject(),
               &IID_ZAVIDataStructureFromStream);
  return meta;
}

ZAVMetaClass* ZAVIDataStructureToStream::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta(
      "ZAVIDataStructureToStream", ZAVBaseUnknown::MetaObject(), &IID_ZAVIDataStructureToStream);
  return meta;
}

ZAVMetaClass* ZAVIPLMComponent::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVIPLMComponent", ZAVBaseUnknown::MetaObject(), &IID_ZAVIPLMComponent);
  return meta;
}

ZAVMetaClass* ZAVIPLMNavOccurrence::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVIPLMNavOccurrence", ZAVBaseUnknown::MetaObject(), &IID_ZAVIPLMNavOccurrence);
  return meta;
}

ZAVMetaClass* ZAVIGraphNode::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVIGraphNode", ZAVBaseUnknown::MetaObject(), &IID_ZAVIGraphNode);
  return meta;
}

ZAVMetaClass* ZAVINavigElement::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVINavigElement", ZAVBaseUnknown::MetaObject(), &IID_ZAVINavigElement);
  return meta;
}

ZAVMetaClass* ZAVNavigBox::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVNavigBox", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVNavigController::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVNavigController", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVGRChildEntry::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVGRChildEntry", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVGRNode::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVGRNode", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVFrmEditor::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVFrmEditor", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVUNIEditor::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVUNIEditor", ZAVFrmEditor::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVFrmWindow::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVFrmWindow", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVFrmNavigGraphicWindow::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVFrmNavigGraphicWindow", ZAVFrmWindow::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVFrmLayout::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVFrmLayout", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVDialog::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVDialog", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVDlgWindow::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVDlgWindow", ZAVDialog::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVDlgNotify::MetaObject() {
  static ZAVMetaClass* const meta = HostMeta("ZAVDlgNotify", ZAVDialog::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* JORUniOperationCB::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("JORUniOperationCB", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* ZAVUNIModelQueryCB::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("ZAVUNIModelQueryCB", JORUniOperationCB::MetaObject(), nullptr);
  return meta;
}

ZAVMetaClass* JORUniSceneQueryServices::MetaObject() {
  static ZAVMetaClass* const meta =
      HostMeta("JORUniSceneQueryServices", ZAVBaseUnknown::MetaObject(), nullptr);
  return meta;
}

const char* ZAVFrmNavigGraphicWindow::ClassName() {
  return "ZAVFrmNavigGraphicWindow";
}
