// SPDX-License-Identifier: Apache-2.0
// The example tree R1{A{C,D},B{E}}, R2 at the three moments of a session: as it is shared, as
// the replay of its logs rebuilds it, and once the expansion is restored.
#ifndef JORExampleTrees_h
#define JORExampleTrees_h

#include <vector>

#include "JORStreamItems.h"

namespace JORSupport {

// The sharing side's tree: R1, A, C and E expanded, E under the collapsed B.
constexpr const char* kExampleSharedTree =
    "+ R1\n"
    "  + A\n"
    "    + C\n"
    "    - D\n"
    "  - B\n"
    "    + E\n"
    "- R2\n";

// The same roots with every node collapsed: what replaying their logs builds, and what the
// expansion restore starts from.
constexpr const char* kExampleCollapsedTree =
    "- R1\n"
    "  - A\n"
    "    - C\n"
    "    - D\n"
    "  - B\n"
    "    - E\n"
    "- R2\n";

// kExampleCollapsedTree once the example records are restored: R1, A and C expanded; E stays
// collapsed, as its parent B was collapsed when it was shared.
constexpr const char* kExampleRestoredTree =
    "+ R1\n"
    "  + A\n"
    "    + C\n"
    "    - D\n"
    "  - B\n"
    "    - E\n"
    "- R2\n";

// What a capture of kExampleSharedTree records: R1, A and C; not E, below the collapsed B.
inline std::vector<Record> ExampleRecords() {
  return {{"R1"}, {"A", "R1"}, {"C", "A", "R1"}};
}

}  // namespace JORSupport

#endif
