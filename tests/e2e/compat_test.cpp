// SPDX-License-Identifier: Apache-2.0
// Stream compatibility: the sessions that earlier releases wrote, kept in tests/compat/ with the
// trees they join to. Every later build joins each to its tree; a tree changes only with an
// entry of CHANGELOG.md that says what changed and why (tests/compat/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostRun.h"

namespace {

using namespace HostRun;

const fs::path kCompat = fs::path(JOR_SOURCE_DIR) / "tests" / "compat";

// The kept sessions, by name without ".session", in order.
std::vector<std::string> KeptSessions() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCompat))
    if (entry.path().extension() == ".session") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CompatTest : public HostTest {};

TEST_F(CompatTest, SessionsOfEarlierReleasesJoinToTheirTrees) {
  const std::vector<std::string> names = KeptSessions();
  // With and without the exact-paths trailer, of the release each name begins with.
  ASSERT_GE(names.size(), 2u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path session = kCompat / (name + ".session");
    ASSERT_TRUE(fs::exists(kCompat / (name + ".tree"))) << "no tree beside " << session;
    Result joined = Run({"join", session.string()});
    EXPECT_EQ(joined.Status, 0) << joined.Err;
    EXPECT_EQ(joined.Out, ReadFile(kCompat / (name + ".tree")))
        << "a changed tree needs its entry in CHANGELOG.md, then tools/compat-trees.sh update";
    // The file is what its name says: "-exact" ones carry the trailer, the others do not.
    Result dumped = Run({"dump", session.string()});
    EXPECT_EQ(dumped.Status, 0) << dumped.Err;
    const bool exact = name.size() > 6 && name.compare(name.size() - 6, 6, "-exact") == 0;
    EXPECT_EQ(dumped.Out.find("exact-paths trailer") != std::string::npos, exact) << dumped.Out;
  }
}

}  // namespace
