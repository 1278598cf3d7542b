// SPDX-License-Identifier: Apache-2.0
// How the work of a join grows with its session, counted in global allocations so that the
// figure does not depend on the machine. Every replay's end restores the expansion again over the
// whole label list, so a tree lookup per entry makes a join cubic in its size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SweepTestSupport.h"
#include "ZAVStandIn.h"

using namespace JORSupport;
using namespace JORSweep;

namespace {

// A session of n logs, one root each with its own label, and n one-label records naming them.
Items ManyRootsSession(int iCount) {
  std::vector<std::string> logs;
  std::vector<Record> records;
  for (int k = 0; k < iCount; ++k) {
    logs.push_back("ZAVSCENELOG 1 1\n0\tN" + std::to_string(k) + "\n");
    records.push_back({"N" + std::to_string(k)});
  }
  return Concat(LogSection(logs), Section(records));
}

long AllocationsOfJoin(int iCount) {
  const Items session = ManyRootsSession(iCount);
  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  ZAVStandIn::Streamer_var streamer = StreamOf(session);
  const long before = GlobalNewCalls();
  const Joined joined = JoinOnDesktop(streamer);
  const long calls = GlobalNewCalls() - before;
  EXPECT_EQ(joined.ExpandedPaths.size(), static_cast<size_t>(iCount));
  return calls;
}

TEST(JoinScalingTest, DoublingTheSessionAboutDoublesItsAllocations) {
  const long small = AllocationsOfJoin(40);
  const long large = AllocationsOfJoin(80);
  std::printf("[ sweep ] join of 40 roots and records: %ld allocations, of 80: %ld\n", small,
              large);
  // A restore allocates per call, not per entry: about 2. With the roots list fetched for every
  // entry it is over 4.
  EXPECT_LT(large, 3 * small);
}

}  // namespace
