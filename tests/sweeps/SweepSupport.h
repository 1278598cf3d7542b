// Helpers of the sweeps: a global operator new that can be made to throw at its n-th call and
// that counts live blocks, the example sessions, and sharing and joining them.
#ifndef JORSweepSupport_h
#define JORSweepSupport_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "JORStreamItems.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"

namespace JORSweep {

using Item = ZAVStandIn::Streamer::Item;
using Items = std::vector<Item>;
using JORTest::StreamOf;

// ---- The global allocator of this test program ----

// Calls of the global operator new (every form) since the program started.
long GlobalNewCalls();
// Blocks from the global operator new not yet given back.
long LiveGlobalBlocks();

// While alive, the n-th next call of the global operator new (1: the very next one) throws
// std::bad_alloc, or answers null when it is a nothrow form; every other call allocates.
class ThrowOnNthNew {
 public:
  explicit ThrowOnNthNew(long iNth);
  ~ThrowOnNthNew();
  ThrowOnNthNew(const ThrowOnNthNew&) = delete;
  ThrowOnNthNew& operator=(const ThrowOnNthNew&) = delete;
  // The chosen call threw.
  bool Fired() const;
  // The chosen call was a nothrow form and answered null.
  bool AnsweredNull() const;
};

// ---- Sessions ----

// A small shared tree: roots R1 and R2; R1, A, C and E expanded, E under the collapsed B.
extern const char* const kExampleScene;

struct ExampleScene {
  std::string Name;
  std::string Text;
};
// kExampleScene and every scene of examples/, by name.
std::vector<ExampleScene> ExampleScenes();

ZAVStandIn::Scene ParseOrFail(const std::string& iText);

// What sharing a scene gives: the answer, the items written and their saved bytes.
struct Shared {
  HRESULT Answer = E_FAIL;
  Items Written;
  std::vector<uint8_t> Bytes;
  ZAVStandIn::Scene Shown;                 // the shared window's tree
  std::vector<std::string> ExpandedPaths;  // of the shared window
};
// Opens the scene on its own desktop and captures it with the module.
Shared Share(const std::string& iSceneText);

// The outcome of a join, read before its desktop ends.
struct Joined {
  HRESULT Answer = E_FAIL;
  bool WindowOpened = false;
  ZAVStandIn::Scene Restored;  // the restore window's tree, when one was opened
  std::vector<std::string> ExpandedPaths;
  std::vector<ZAVStandIn::UnstreamCall> Unstreams;
  int ProgressStarts = 0;
};
// Restores the streamer on the running desktop: a new extension, UnstreamDataStructure, then
// the event queue drained. The extension is dropped before the pump.
Joined JoinOnDesktop(const ZAVStandIn::Streamer_var& iStreamer);

// The tree with every node collapsed and no flags: what a replay rebuilds.
ZAVStandIn::Scene Collapsed(ZAVStandIn::Scene iScene);

}  // namespace JORSweep

#endif
