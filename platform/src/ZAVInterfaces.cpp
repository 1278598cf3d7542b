// SPDX-License-Identifier: Apache-2.0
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
  // The serial is added to the low end of Data1 and the other fields are the same for all, so
  // serial 9 gives 0x5A410009. Two interfaces given one serial would have equal identifiers and
  // could not be told apart.
  return IID{
      0x5A410000u + iSerial, 0x4A4F, 0x5255, {0x8C, 0x1D, 0x43, 0x4F, 0x4C, 0x4C, 0x41, 0x42}};
}

}  // namespace

// MakeIID is constexpr and its arguments are constants, so these identifiers are initialized
// statically, before any dynamic initializer in another source file can read them.
const IID CLSID_ZAVBaseUnknown = MakeIID(0);
const IID IID_ZAVIAdpErrorMonitor = MakeIID(1);
const IID IID_ZAVIAdpPLMIdentificator = MakeIID(2);
const IID IID_ZAVIBBStreamer = MakeIID(3);
const IID IID_ZAVIDataStructureFromStream = MakeIID(4);
const IID IID_ZAVIDataStructureToStream = MakeIID(5);
const IID IID_ZAVIPLMComponent = MakeIID(6);
const IID IID_ZAVIPLMNavOccurrence = MakeIID(7);
const IID IID_ZAVIGraphNode = MakeIID(8);
// Serials 0 to 9 are taken; a further interface needs an unused one, such as 10.
const IID IID_ZAVINavigElement = MakeIID(9);

// The root class: an interface with no base.
ZAVMetaClass* ZAVBaseUnknown::MetaObject() {
  // Written out by hand because the macro below needs a Base to name, and here the base is null.
  // The function-local static makes the registration run once, on the first call; later calls
  // answer the same pointer.
  static ZAVMetaClass* const meta =
      ZAVStandIn::RetrieveMetaObject("ZAVBaseUnknown", ZAVTypeOfClass_Interface, nullptr, "",
                                     "ZAVPlatform", 0, &CLSID_ZAVBaseUnknown);
  return meta;
}

// Class::MetaObject() of a host class deriving from Base; iIID is an interface's identifier, null
// for a class that is none.
#define ZAV_HOST_META_CLASS(Class, Base, iIID)                 \
  ZAVMetaClass* Class::MetaObject() {                          \
    return ZAVStandIn::MetaClassOf<Class, Base>(#Class, iIID); \
  }

// Each line expands to a whole function definition, hence no semicolon, and the class name is
// turned into the string that is passed on. Base has to be the parent in the host's hierarchy:
// ZAVUNIEditor names ZAVFrmEditor, not the root. The identifier goes in by address, so it must be
// the one defined above for the same interface; a mismatched pair would still compile.
ZAV_HOST_META_CLASS(ZAVIAdpErrorMonitor, ZAVBaseUnknown, &IID_ZAVIAdpErrorMonitor)
ZAV_HOST_META_CLASS(ZAVIAdpPLMIdentificator, ZAVBaseUnknown, &IID_ZAVIAdpPLMIdentificator)
ZAV_HOST_META_CLASS(ZAVIBBStreamer, ZAVBaseUnknown, &IID_ZAVIBBStreamer)
ZAV_HOST_META_CLASS(ZAVIDataStructureFromStream, ZAVBaseUnknown, &IID_ZAVIDataStructureFromStream)
ZAV_HOST_META_CLASS(ZAVIDataStructureToStream, ZAVBaseUnknown, &IID_ZAVIDataStructureToStream)
ZAV_HOST_META_CLASS(ZAVIPLMComponent, ZAVBaseUnknown, &IID_ZAVIPLMComponent)
ZAV_HOST_META_CLASS(ZAVIPLMNavOccurrence, ZAVBaseUnknown, &IID_ZAVIPLMNavOccurrence)
ZAV_HOST_META_CLASS(ZAVIGraphNode, ZAVBaseUnknown, &IID_ZAVIGraphNode)
ZAV_HOST_META_CLASS(ZAVINavigElement, ZAVBaseUnknown, &IID_ZAVINavigElement)
ZAV_HOST_META_CLASS(ZAVNavigBox, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVNavigController, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVGRChildEntry, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVGRNode, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVFrmEditor, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVUNIEditor, ZAVFrmEditor, nullptr)
ZAV_HOST_META_CLASS(ZAVFrmWindow, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVFrmNavigGraphicWindow, ZAVFrmWindow, nullptr)
ZAV_HOST_META_CLASS(ZAVFrmLayout, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVDialog, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVDlgWindow, ZAVDialog, nullptr)
ZAV_HOST_META_CLASS(ZAVDlgNotify, ZAVDialog, nullptr)
ZAV_HOST_META_CLASS(JORUniOperationCB, ZAVBaseUnknown, nullptr)
ZAV_HOST_META_CLASS(ZAVUNIModelQueryCB, JORUniOperationCB, nullptr)
ZAV_HOST_META_CLASS(JORUniSceneQueryServices, ZAVBaseUnknown, nullptr)

#undef ZAV_HOST_META_CLASS

const char* ZAVFrmNavigGraphicWindow::ClassName() {
  return "ZAVFrmNavigGraphicWindow";
}
