// SPDX-License-Identifier: Apache-2.0
// The timed operations of the benchmarks, each a side that the paired driver (jor_bench_pairs)
// runs against others in the same iteration and that the Google Benchmark suite (jor_bench) times
// alone. Sides made together form a set: they may share a fixture (a desktop with a tree open),
// and each lets go in Finish of what the next side must not find.
#ifndef JORBenchSides_h
#define JORBenchSides_h

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace JORBench {

class Side {
 public:
  virtual ~Side() = default;
  // Untimed, before each timed Run.
  virtual void Prepare() {}
  virtual void Run() = 0;
  // Untimed, after each Run: empty when the run did what it should, else what went wrong. A side
  // that holds a desktop of its own ends it here: one desktop lives at a time.
  virtual std::string Finish() { return {}; }
  // Bytes of session that a run handles, for figures per byte; 0 for none.
  virtual double Bytes() const { return 0; }
};

struct NamedSide {
  std::string Name;  // GROUP/VARIANT/CASE
  std::unique_ptr<Side> Timed;
};
using SideSet = std::vector<NamedSide>;

// capture/module/T and capture/direct/T (CaptureSizes: the module's side alone for each shape,
// on one desktop with a window for each, each run checked against the shape's session). Throws when
// the direct walk writes other bytes than the module.
SideSet CaptureSides(const TreeShape& iShape);
SideSet CaptureSizes(const std::vector<std::string>& iShapes);
// restore/module/T, restore/replay/T, restore/host_part/T (the replay and the host calls that the
// module makes) and restore/floor/T (the replay, a scan of the expansion section hashing its
// labels, a visit of every node).
SideSet RestoreSides(const TreeShape& iShape);
// restore/host_part/T on a session of iShape's tree, which the side loads a copy of; without a
// shape, on any session whose replayed nodes a pass expands all of.
std::unique_ptr<Side> HostPartSideOf(const std::vector<uint8_t>& iSession, const TreeShape& iShape);
std::unique_ptr<Side> HostPartSideOf(const std::vector<uint8_t>& iSession);
// expansion/module/T, expansion/direct/T, expansion/host/T (the module's host calls alone) and
// expansion/visit/T (a visit of every node through the node views), on one collapsed window.
SideSet ExpansionSides(const TreeShape& iShape);
// The module's side alone for each shape, for a fitted exponent: restore/module/T, each in a
// desktop of its own, and expansion/module/T, on one desktop with a window for each.
SideSet RestoreSizes(const std::vector<std::string>& iShapes);
SideSet ExpansionSizes(const std::vector<std::string>& iShapes);
// reading/module/T and reading/host/T.
SideSet ReadingSides(const TreeShape& iShape);
// streamer/save, save_memcpy, load, load_memcpy of the s100m session.
SideSet StreamerSides();
// hostile/restore/NAME for each named session: a whole join, deferred completions drained.
struct NamedSession {
  std::string Name;
  const std::vector<uint8_t>* Session;
};
SideSet JoinSides(const std::string& iGroup, const std::vector<NamedSession>& iSessions);
// GROUP/host_part/NAME for each named session: the host's part of its join (restore/host_part).
SideSet HostPartSides(const std::string& iGroup, const std::vector<NamedSession>& iSessions);

// The hostile families at 64 KiB and 1 MiB (NAME and NAME_1m) with wellformed and wellformed_1m,
// made once per process.
const std::vector<NamedSession>& HostileSessions();
// Captured sessions of legitimate large trees (children8000, roots2000, flatR), each followed by
// wellformed_NAME, a captured regular tree of at least its size; made once per process.
const std::vector<NamedSession>& LargeSessions();
// The roots counts of the flat series.
const std::vector<int>& FlatRoots();

// A whole join of a captured session, deferred completions drained, that must not be cut short and
// must leave iExpanded nodes expanded (-1: any); iExactPaths: and follow its exact-paths trailer.
std::unique_ptr<Side> JoinSideOf(const std::vector<uint8_t>& iSession, long iExpanded,
                                 bool iExactPaths = false);

// ManyRootsSides.cpp. Sessions that a share writes of roots that each bring a log: 3,000 and
// 10,000 roots of one to three collapsed children (rR), the same with labels of 1 KB (rR_kb), and
// 10,000 roots of 110 expanded children with the exact-paths trailer (r10000x110_exact).
const std::vector<std::string>& ManyRootsNames();
// many_roots/restore/NAME, many_roots/restore/wellformed_NAME, a captured regular tree of at
// least its size, and many_roots/host_part/wellformed_NAME, the host's part of that tree's join;
// the sessions made when first asked for, and kept.
SideSet ManyRootsSides(const std::string& iName);
// exact_paths/label/T and exact_paths/exact/T: joins of iShape's tree shared without and with
// the exact-paths trailer.
SideSet ExactPathsSides(const TreeShape& iShape);

}  // namespace JORBench

#endif
