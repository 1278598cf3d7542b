// Helpers of the capture tests: expected streams item by item, to-stream extensions, and the
// roots and trees the captures run on.
#ifndef CaptureTestSupport_h
#define CaptureTestSupport_h

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "JORStreamItems.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVNavigBox.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "ZAVVar.h"
#include "capture/ZAVEUNIDataStructureToStream.h"

namespace JORCaptureTest {

using JORTest::Concat;
using JORTest::ExampleRecords;
using JORTest::HandleOf;
using JORTest::Int;
using JORTest::Item;
using JORTest::Items;
using JORTest::kExampleTree;
using JORTest::LogSection;
using JORTest::LogsOf;
using JORTest::Record;
using JORTest::Section;
using JORTest::Text;
using Faults = std::vector<ZAVStandIn::ScopedRestore>;

inline Items Prefix(const Items& iItems, size_t iCount) {
  return Items(iItems.begin(), iItems.begin() + static_cast<long>(iCount));
}

inline ZAVVar<ZAVEUNIDataStructureToStream> NewCapturer() {
  return ZAVVar<ZAVEUNIDataStructureToStream>::Adopt(
      static_cast<ZAVEUNIDataStructureToStream*>(ZAVEUNIDataStructureToStream::CreateInstance()));
}

// The navigation controller of a window that shows a tree; borrowed.
inline ZAVNavigController* ControllerOf(ZAVFrmNavigGraphicWindow* iWindow) {
  return iWindow->GetNavigBox()->GetController();
}

// The graph node of the node at a label path ("R1/A"); borrowed.
inline ZAVGraphNode* GraphNodeAt(ZAVFrmWindow* iWindow, const std::string& iPath) {
  ZAVGRNode* node = ZAVStandIn::FindNode(iWindow, iPath);
  EXPECT_NE(node, nullptr) << iPath;
  return node ? node->GetGraphNode() : nullptr;
}

}  // namespace JORCaptureTest

#endif
