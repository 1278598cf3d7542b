// SPDX-License-Identifier: Apache-2.0
// What collab-host shows on the terminal: framed notifications, the replay progress display and
// two trees side by side.
#ifndef CollabHostDisplay_h
#define CollabHostDisplay_h

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Progress of the replays. The restore starts one display for each log it hands to the
// scene-query service and stops it when that replay ends, so the counts tell what was replayed.
// What it prints stays small whatever the session holds:
// - Bar (a terminal whose TERM is set and not "dumb"): one bar redrawn in place, at most ten
//   times a second, and once more when every replay has ended;
// - Lines: "replays: 3 of 30 ended" once a tenth more of the replays ended, at most once a
//   second from the first start, and the last count when the display finishes.
// The first kNamedFailures replays that end with a failure are a line each; the others are only
// counted.
class ProgressDisplay {
 public:
  enum class Style { Bar, Lines };
  static constexpr int kNamedFailures = 10;

  ProgressDisplay(Stream iOut, Style iStyle) : _Out(iOut), _Style(iStyle) {}
  void OnEvent(const ZAVStandIn::ProgressEvent& iEvent);
  // "replay 2 of 3 failed: E_FAIL (0x80004005)" for a replay whose result is a failure: its
  // UnstreamLog call among the replays the display counts, and the scene-query service's answer.
  void OnReplayEnd(const ZAVStandIn::ReplayEnd& iEnd);
  // Ends a bar that was drawn, so that the next output starts on a line of its own.
  void EndLine();
  // The last state, drawn or told unless it already was, then EndLine.
  void Finish();
  int Started() const { return _Started; }
  int Stopped() const { return _Stopped; }
  // Displays started and not stopped yet; a stop without a running display counts for none.
  int Running() const { return int(_Running.size()); }
  // Replays that ended with a failure.
  int Failed() const { return _Failed; }

 private:
  using Clock = std::chrono::steady_clock;
  void Show(bool iFinal);

  Stream _Out;
  Style _Style;
  int _Total = 0;
  int _Started = 0;
  int _Stopped = 0;
  int _Failed = 0;
  std::set<int> _Running;  // display ids
  bool _Drawn = false;     // a bar is on the current line
  Clock::time_point _Began;
  Clock::time_point _LastShown;
  bool _ShownOnce = false;
  int _ShownStopped = -1;  // the count the last line or drawing showed
  int _ShownTotal = -1;
};

// The style for standard error: a bar on a terminal that can redraw one, else lines.
ProgressDisplay::Style ProgressStyleOfStderr();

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
  // The replay ends delivered before the first notification of that name; -1 when none came.
  long EndsBeforeShown(const std::string& iName) const;

 private:
  ProgressDisplay _Progress;
  std::vector<std::string> _Shown;
  std::vector<long> _EndsBefore;  // by notification, as _Shown
  long _Ends = 0;
};

// Lines in order: Next gives the next one, false past the last; Rewind goes back to the first.
struct LineSource {
  std::function<bool(std::string&)> Next;
  std::function<void()> Rewind;
};

// Two texts in columns under their headings, written a row at a time: left line i beside right
// line iPairs[i] where that is not -1 (each side's pairs in increasing order, as
// KeepOrderedPairs of TreeIndex.h leaves them); an unpaired line has a row of its own, those of the
// left side before those of the right between two pairs. A side's lines are read one after the
// other, never held. A column is as wide as its longest line or heading, at most iMaxColumn display
// columns: longer ones are cut, and end with kCutMark in the last column. The left side is read
// twice, first for its width.
inline constexpr std::string_view kCutMark = ">";
void PutSideBySide(const std::string& iLeftHeading, const LineSource& iLeft,
                   const std::string& iRightHeading, const LineSource& iRight,
                   const std::vector<int32_t>& iPairs, size_t iRightCount, size_t iMaxColumn);

// iText cut to iWidth display columns, the last of them kCutMark, when it is wider.
std::string CutToWidth(std::string_view iText, size_t iWidth);

}  // namespace CollabHost

#endif
