// SPDX-License-Identifier: Apache-2.0
// The sweeps' global allocator and example sessions.
#include "SweepTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

namespace {

// Constant-initialised, so the counters are ready for allocations made while other static objects
// are still being constructed.
std::atomic<long> gCalls{0};
std::atomic<long> gLive{0};
std::atomic<long> gThrowAt{0};  // the call that throws; 0: none
std::atomic<bool> gFired{false};
std::atomic<bool> gAnsweredNull{false};

// The nothrow forms answer null where the others throw.
void* Allocate(std::size_t iSize, bool iNoThrow = false) {
  // Counted before the comparison, so the first call is number 1 and a failed call has its number
  // too.
  const long call = ++gCalls;
  if (call == gThrowAt.load()) {
    gThrowAt = 0;
    if (iNoThrow) {
      gAnsweredNull = true;
      return nullptr;
    }
    gFired = true;
    throw std::bad_alloc();
  }
  // malloc(0) may answer null, which the next line would take for exhausted memory.
  void* block = std::malloc(iSize ? iSize : 1);
  // Real exhaustion leaves gFired and gAnsweredNull unset; the nothrow operators turn this
  // exception into null.
  if (!block) throw std::bad_alloc();
  ++gLive;
  return block;
}

// Deleting null is legal and must not lower gLive, as no block was counted for it.
void Free(void* iBlock) noexcept {
  if (!iBlock) return;
  --gLive;
  std::free(iBlock);
}

}  // namespace

// The whole program's global allocator, the platform's and the module's calls included.
void* operator new(std::size_t iSize) {
  return Allocate(iSize);
}
void* operator new[](std::size_t iSize) {
  return Allocate(iSize);
}
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(iSize, true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(iSize, true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Every replaced delete form ends in Free, because the blocks come from malloc and have to be
// counted out.
void operator delete(void* iBlock) noexcept {
  Free(iBlock);
}
void operator delete[](void* iBlock) noexcept {
  Free(iBlock);
}
void operator delete(void* iBlock, std::size_t) noexcept {
  Free(iBlock);
}
void operator delete[](void* iBlock, std::size_t) noexcept {
  Free(iBlock);
}
void operator delete(void* iBlock, const std::nothrow_t&) noexcept {
  Free(iBlock);
}
void operator delete[](void* iBlock, const std::nothrow_t&) noexcept {
  Free(iBlock);
}

namespace JORSweep {

long GlobalNewCalls() {
  return gCalls.load();
}

long LiveGlobalBlocks() {
  return gLive.load();
}

// The target is an absolute call number: after 40 calls, iNth 3 arms call 43. The flags are
// cleared before arming, so that a call that fires is not erased. The state is global, so only one
// knob may be in use at a time.
ThrowOnNthNew::ThrowOnNthNew(long iNth) {
  gFired = false;
  gAnsweredNull = false;
  gThrowAt = gCalls.load() + iNth;
}

// Disarms a call number not yet reached; this also runs when the chosen call's exception unwinds
// the scope.
ThrowOnNthNew::~ThrowOnNthNew() {
  gThrowAt = 0;
}

bool ThrowOnNthNew::Fired() const {
  return gFired.load();
}

bool ThrowOnNthNew::AnsweredNull() const {
  return gAnsweredNull.load();
}

std::vector<ExampleScene> ExampleScenes() {
  std::vector<ExampleScene> scenes{{"example tree", JORSupport::kExampleSharedTree}};
  std::vector<std::filesystem::path> files;
  // Throws std::filesystem::filesystem_error when the directory cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(JOR_SOURCE_DIR "/examples"))
    if (entry.path().extension() == ".scene") files.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps the order of the scenes the same
  // from run to run.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    // Binary mode keeps line ends as stored. A file that cannot be opened gives an entry with
    // empty text.
    std::ifstream in(file, std::ios::binary);
    scenes.push_back(
        {file.filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  return scenes;
}

}  // namespace JORSweep
