// SPDX-License-Identifier: Apache-2.0
// The test programs' part of the support library: gtest printers for items and scenes, and the
// helpers that report through gtest. Every test program also gets the object-leak check: after
// each test no host object may be left alive.
#ifndef JORTestSupport_h
#define JORTestSupport_h

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "JORExampleTrees.h"
#include "JORStreamItems.h"
#include "JORWorldSupport.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"

namespace ZAVStandIn {
// Items print as int(N) and "text" in test failures.
void PrintTo(const Streamer::Item& iItem, std::ostream* oOut);
// Scenes print in the scene format in test failures.
void PrintTo(const Scene& iScene, std::ostream* oOut);
// Completion modes print by name, as a parameter of a table too.
void PrintTo(CompletionMode iMode, std::ostream* oOut);
}  // namespace ZAVStandIn

namespace JORSupport {

// A streamer that holds iItems, rewound to the first; a write that does not answer S_OK fails
// the test.
ZAVStandIn::Streamer_var StreamOf(const Items& iItems);

// The parsed scene; a bad scene fails the test and gives an empty one.
ZAVStandIn::Scene ParseOrFail(std::string_view iSceneText);

// The scene-query log of every root of a scene text, in root order.
std::vector<std::string> LogsOf(std::string_view iSceneText);

}  // namespace JORSupport

#endif
