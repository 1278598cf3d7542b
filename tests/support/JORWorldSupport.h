// SPDX-License-Identifier: Apache-2.0
// Helpers around the stand-in world: scoped knobs held together, a reference-count probe, the
// scene-query service, and what a scene says about its roots and its replay.
#ifndef JORWorldSupport_h
#define JORWorldSupport_h

#include <random>
#include <string>
#include <vector>

#include "JORUniSceneQueryServices.h"
#include "ZAVBaseUnknown.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInWorld.h"
#include "ZAVVar.h"

namespace JORSupport {

// Knobs of the world, undone in reverse order when the vector goes.
using Faults = std::vector<ZAVStandIn::ScopedRestore>;

// The reference count of a live object, left as it was.
ULONG RefCount(ZAVBaseUnknown* iObject);

// The running desktop's scene-query service, with the reference the factory hands over; empty
// without a desktop or under ScopedNoService.
ZAVVar<JORUniSceneQueryServices> SceneQueryService();

// The scene-query log of every root of the scene, in root order.
std::vector<std::string> RootLogs(const ZAVStandIn::Scene& iScene);

// The scene with every node collapsed and no flags: what a replay of its logs rebuilds.
ZAVStandIn::Scene Collapsed(ZAVStandIn::Scene iScene);

// No two siblings (roots included) share a label. Where two do, the restore may expand either,
// so only such scenes come back with exactly their expansion.
bool SiblingLabelsUnique(const ZAVStandIn::Scene& iScene);

// A scene of iNodes nodes in a random shape, expansion and labels: each node has up to three text
// lines (none, often) of any bytes but NUL, drawn so that what the scene format has to escape
// comes often and side by side: separators, a '|' next to spaces, backslashes before escape
// letters, braces and spaces at the end, control bytes, empty lines. iFlags: roots may have
// flags.
ZAVStandIn::Scene RandomLabelScene(std::mt19937& ioRandom, size_t iNodes, bool iFlags);

}  // namespace JORSupport

#endif
