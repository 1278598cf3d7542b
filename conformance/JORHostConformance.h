// SPDX-License-Identifier: Apache-2.0
// The host conformance kit: checks that a host library behaves as the plug-in relies on, through
// the contract headers alone. What the contract cannot make happen (a streamer, a window with a
// tree, the way replays end, the notifications shown) a host gives through JORConformanceHost;
// a check whose condition the host cannot make is skipped, not failed.
#ifndef JORHostConformance_h
#define JORHostConformance_h

#include <string>
#include <vector>

#include "ZAVBaseUnknown.h"
#include "ZAVIBBStreamer.h"
#include "ZAVVar.h"

// A node of a tree to open: its text lines, whether it shows expanded, its children in order.
struct JORKitNode {
  std::vector<std::string> Lines;
  bool Expanded = false;
  std::vector<JORKitNode> Children;
};

class JORConformanceHost {
 public:
  virtual ~JORConformanceHost() = default;

  virtual std::string Name() const = 0;
  // Around every check: a fresh session of the host, everything of the last one gone.
  virtual void BeginCheck() {}
  virtual void EndCheck() {}

  // A new empty streamer, or an empty handle when the host cannot make one.
  virtual ZAVIBBStreamer_var NewStreamer() { return ZAVIBBStreamer_var(); }
  // A streamer that reads what iWritten holds from its first item; by default iWritten, rewound.
  virtual ZAVIBBStreamer_var ReadBack(const ZAVIBBStreamer_var& iWritten);

  // Opens a navigation graphic window on a new universal editor whose roots are iRoots, each
  // node expanded as it says, and makes window and editor current. False when it cannot.
  virtual bool OpenTree(const std::vector<JORKitNode>& iRoots) {
    (void)iRoots;
    return false;
  }
  // Makes the scene-query service end each replay inside UnstreamLog (iLater false) or after it
  // returns, from the host's events (iLater true). False when the host cannot choose that.
  virtual bool SetReplayCompletion(bool iLater) {
    (void)iLater;
    return false;
  }
  // Runs the host's pending events until none is left.
  virtual void RunEvents() {}

  // Asks for iIID on a new object of late type iLateType, as the host's framework asks for an
  // extension; *oAnswer is the counted answer or empty. False when the host cannot do that.
  virtual bool QueryExtension(const char* iLateType, const IID& iIID, ZAVBaseUnknown_var* oAnswer) {
    (void)iLateType, (void)iIID, (void)oAnswer;
    return false;
  }

  // The title and text of the last notification shown since BeginCheck. False when the host
  // cannot tell (or showed none).
  virtual bool LastNotification(std::string* oTitle, std::string* oText) {
    (void)oTitle, (void)oText;
    return false;
  }
};

// Runs the checks on iHost. Arguments: --list names the checks, --help and --version tell what
// they say (each answering 0); any other argument keeps only the checks whose name contains it.
// Prints one line a check (PASS, FAIL with each thing that failed once, SKIP with what the host
// could not make happen), then "N passed, N failed, N skipped". Answers 0 when none failed, 1
// otherwise, 2 for a usage error or arguments that select no check.
int JORRunHostConformance(JORConformanceHost& iHost, int iArgc, char** iArgv);

#endif
