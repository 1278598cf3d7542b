// SPDX-License-Identifier: Apache-2.0
// collab-host's join --report and demo, run as the program: each side is one run of the built
// collab-host on a scene or session of a shape, in a temporary folder made for the set.
#ifndef JORBenchHostSides_h
#define JORBenchHostSides_h

#include <cstddef>
#include <string>
#include <vector>

#include "BenchSides.h"

namespace JORBench {

// The shapes of the program's sides: `fanout` (one root over 200,000 children of one label),
// `roots` (2,000 roots of one label over 150 children of one label each) and `wellformed` (a
// regular tree of 135,000 labelled nodes), every node expanded.
const std::vector<std::string>& HostShapes();

// host/join/S and host/report/S (join, then join --report, of S's session), host/share_and_join/S
// (share S's scene, then join what it wrote) and host/demo/S (demo of the scene).
SideSet HostSides(const std::string& iShape);

// The text of a scene of the shape of about iNodes nodes; `textless` is the fan-out with no text
// on any node. Every node expanded.
std::string HostScene(const std::string& iShape, size_t iNodes);

// jor_bench_host SHAPE BYTES: a scene of the shape (HostScene) whose session is about iBytes,
// shared; then the peak resident memory of join, join --report, share and demo, each over the
// bytes it reads (the session, or the scene), against 64 bytes a byte and 64 MiB. A session just
// below the largest that join reads is made smaller until share writes it. Status 1 when a run
// failed.
int HostMemoryProbe(const std::string& iShape, double iBytes);

}  // namespace JORBench

#endif
