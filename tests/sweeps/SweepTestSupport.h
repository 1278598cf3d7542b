// SPDX-License-Identifier: Apache-2.0
// Helpers of the sweeps: a global operator new that can be made to throw at its n-th call and
// that counts live blocks, and the example sessions.
#ifndef JORSweepTestSupport_h
#define JORSweepTestSupport_h

#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "JORTestSupport.h"

namespace JORSweep {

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

struct ExampleScene {
  std::string Name;
  std::string Text;
};
// JORSupport::kExampleSharedTree and every scene of examples/, by name.
std::vector<ExampleScene> ExampleScenes();

}  // namespace JORSweep

#endif
