// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the benchmarks: tree shapes, the module's instances, and the direct walks over
// the stand-in's own nodes that the module is measured against.
#ifndef JORBenchSupport_h
#define JORBenchSupport_h

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JORModuleSupport.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "capture/ZAVEUNIDataStructureToStream.h"
#include "restore/ZAVEUNIDataStructureFromStream.h"

namespace JORBench {

// Benchmark names: GROUP/VARIANT/CASE.
std::string BenchName(const std::string& iGroup, const std::string& iVariant,
                      const std::string& iCase);

// A generated tree: Roots full trees of Branching children per node, Levels levels deep (the
// root's level counted). Every root is expanded; every other node is expanded with probability
// Expanded, drawn from a generator seeded with Seed.
struct TreeShape {
  std::string Name;
  int Roots;
  int Branching;
  int Levels;
  double Expanded;
  uint64_t Seed;

  long Nodes() const;
};

// The shapes that the suite measures, by name: n1e3 ... n1e6, wide, deep, roots10, roots100,
// half, s100m.
const std::vector<TreeShape>& Shapes();
const TreeShape& Shape(const std::string& iName);

// The scene of a shape, made anew; SceneOf makes it once per process and keeps it.
ZAVStandIn::Scene MakeScene(const TreeShape& iShape);
const ZAVStandIn::Scene& SceneOf(const TreeShape& iShape);
// Nodes that a capture records: expanded, under expanded ancestors only.
long RecordedNodes(const ZAVStandIn::Scene& iScene);
// The same scene with every node collapsed, as a replayed log leaves its subtree.
ZAVStandIn::Scene CollapsedScene(const ZAVStandIn::Scene& iScene);

// Capture of the current editor and window through the module into iStreamer.
HRESULT CaptureWithModule(ZAVEUNIDataStructureToStream& iToStream, ZAVStandIn::Streamer& iStreamer);
// The same items, written by walking the window's stand-in nodes directly.
void CaptureDirect(ZAVFrmWindow* iWindow, ZAVStandIn::Streamer& iStreamer);

// The byte form of the session that the module captures for a shape. Made once per process and
// kept; the first call needs no Desktop alive, and makes and ends one of its own.
const std::vector<uint8_t>& SessionOf(const TreeShape& iShape);

// The flat label list of a session's expansion section, read without the module.
std::vector<std::string> ExpansionLabels(const std::vector<uint8_t>& iSession);
// Positions iStreamer (loaded with a session) after its log section.
void SkipLogSection(ZAVStandIn::Streamer& iStreamer);

// The module's expansion walk done directly on the window's stand-in nodes, with the labels of
// iLabels as entries 1..size. Counts an expansion request for every node it expands, as the
// node's expand interface does.
void RestoreDirect(ZAVFrmWindow* iWindow, const std::vector<std::string>& iLabels);
// Collapses every node of the window's tree.
void CollapseAll(ZAVFrmWindow* iWindow);
// Expanded nodes of the window's tree, wherever they are.
long ExpandedCount(ZAVFrmWindow* iWindow);
// Nodes of the window's tree, collapsed ones' children too.
long NodeCount(ZAVFrmWindow* iWindow);

// The window whose tree a restore built: the current one.
ZAVFrmWindow* RestoreWindow();

// The byte form of a stream of items; throws when one cannot be written.
std::vector<uint8_t> BytesOf(const JORSupport::Items& iItems);
// The session that the module captures of a scene, on a desktop of its own.
std::vector<uint8_t> CapturedSession(const ZAVStandIn::Scene& iScene);
// A captured session of at least iBytes: a regular tree, every node expanded, shared as a user
// shares it.
std::vector<uint8_t> WellFormedSession(size_t iBytes);
// A session of a hostile family (JORHostileSessions.h) or "wellformed", of about iBytes.
std::vector<uint8_t> HostileBytes(const std::string& iFamily, size_t iBytes);

// A streamer loaded with iBytes; throws on a rejected buffer.
ZAVStandIn::Streamer_var LoadedStreamer(const std::vector<uint8_t>& iBytes);

// Minor page faults of the process so far (getrusage): taken before and after a timed loop, they
// show whether a run paid for fresh pages.
long MinorFaults();

// One allocator regime for every side and benchmark: nothing is mapped apart from the heap and the
// heap is never trimmed. glibc would otherwise move its mapping threshold as large blocks come and
// go, and hand a big buffer back between the iterations of one side and not the other's. Prints
// which regime applies.
void FixAllocatorThresholds();

}  // namespace JORBench

#endif
