// What collab-host shows on the terminal: framed notifications, the replay progress display and
// two trees side by side.
#ifndef CollabHostDisplay_h
#define CollabHostDisplay_h

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Output.h"
#include "ZAVStandInWorld.h"

namespace CollabHost {

// Columns a UTF-8 text takes, one per code point.
size_t DisplayWidth(std::string_view iText);

// A message in a box: the title in the top border, the text wrapped at word boundaries.
std::string FrameMessage(const std::string& iTitle, const std::string& iText,
                         size_t iMaxWidth = 76);

// Progress of the replays. On a terminal one bar is redrawn in place; otherwise every start and
// stop is a line of its own. The restore starts one display for each log it hands to the
// scene-query service and stops it when that replay ends, so the counts tell what was replayed.
// A replay that ends with a failure is a line of its own in either way.
class ProgressDisplay {
 public:
  ProgressDisplay(Stream iOut, bool iTerminal) : _Out(iOut), _Terminal(iTerminal) {}
  void OnEvent(const ZAVStandIn::ProgressEvent& iEvent);
  // "replay 2 of 3 failed: E_FAIL (0x80004005)" for a replay whose result is a failure: its
  // UnstreamLog call among the replays the display counts, and the scene-query service's answer.
  void OnReplayEnd(const ZAVStandIn::ReplayEnd& iEnd);
  // Ends a bar that was drawn, so that the next output starts on a line of its own.
  void Finish();
  int Started() const { return _Started; }
  int Stopped() const { return _Stopped; }
  // Displays started and not stopped yet; a stop without a running display counts for none.
  int Running() const { return int(_Running.size()); }
  // Replays that ended with a failure.
  int Failed() const { return _Failed; }

 private:
  void Draw();

  Stream _Out;
  bool _Terminal;
  int _Total = 0;
  int _Started = 0;
  int _Stopped = 0;
  int _Failed = 0;
  std::set<int> _Running;  // display ids
  bool _Drawn = false;
};

// Installs the notification, progress and replay-end sinks of the platform for its lifetime:
// notifications framed on stderr, progress and failed replays on stderr.
class ScopedDisplaySinks {
 public:
  ScopedDisplaySinks();
  ~ScopedDisplaySinks();
  ScopedDisplaySinks(const ScopedDisplaySinks&) = delete;
  ScopedDisplaySinks& operator=(const ScopedDisplaySinks&) = delete;

  ProgressDisplay& Progress() { return _Progress; }
  // Whether a notification of that dialog name was shown.
  bool Shown(const std::string& iName) const;

 private:
  ProgressDisplay _Progress;
  std::vector<std::string> _Shown;
};

// Two texts in columns under their headings. Lines are paired as iPairs says (an index into
// each side, or -1 for a gap); without pairs, line i goes with line i.
struct LinePair {
  int Left;
  int Right;
};
std::string SideBySide(const std::string& iLeftHeading, const std::vector<std::string>& iLeft,
                       const std::string& iRightHeading, const std::vector<std::string>& iRight,
                       const std::vector<LinePair>& iPairs);

// Pairs equal keys in order, as many as keep both orders (a key that repeats on one side is
// paired once at most); unpaired entries get a row of their own, those of the left side before
// those of the right between two pairs. O(n log n).
std::vector<LinePair> PairLines(const std::vector<int>& iLeftKeys,
                                const std::vector<int>& iRightKeys);

}  // namespace CollabHost

#endif
