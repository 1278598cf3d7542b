// SPDX-License-Identifier: Apache-2.0
// Framed notifications, the progress display and side-by-side trees of collab-host.
#include "Display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "CollabHost.h"
#include "Installation.h"

namespace CollabHost {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts as 1. Wide and combining characters count as 1 too.
size_t DisplayWidth(std::string_view iText) {
  size_t width = 0;
  for (unsigned char c : iText)
    if ((c & 0xC0) != 0x80) ++width;
  return width;
}

namespace {

// Pads by display columns, not bytes, so that accented text still lines up. Text already wide
// enough comes back uncut.
std::string Pad(const std::string& iText, size_t iWidth) {
  size_t width = DisplayWidth(iText);
  return width >= iWidth ? iText : iText + std::string(iWidth - width, ' ');
}

// Splits at newlines, then wraps each line at spaces so that none is wider than iWidth (a
// single word wider than that stays whole).
std::vector<std::string> Wrap(const std::string& iText, size_t iWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = iText.find('\n', start);
    std::string paragraph = iText.substr(start, end == std::string::npos ? end : end - start);
    std::string line;
    size_t at = 0;
    // The <= lets an empty paragraph through once, so a blank line in the text stays a blank line
    // in the result.
    while (at <= paragraph.size()) {
      size_t space = paragraph.find(' ', at);
      if (space == std::string::npos) space = paragraph.size();
      std::string word = paragraph.substr(at, space - at);
      // The 1 is the joining space: at width 10, "hello" and "world" need 11 and are split.
      // Without the empty check, an overlong first word would leave a blank line before it.
      if (!line.empty() && DisplayWidth(line) + 1 + DisplayWidth(word) > iWidth) {
        lines.push_back(line);
        line = word;
      } else {
        line += (line.empty() ? "" : " ") + word;
      }
      at = space + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string FrameMessage(const std::string& iTitle, const std::string& iText, size_t iMaxWidth) {
  // The borders "| " and " |" take 4 columns, so 76 leaves 72 for text. Limits of 8 or less still
  // get 4.
  const size_t maxInner = iMaxWidth > 8 ? iMaxWidth - 4 : 4;
  std::vector<std::string> lines = Wrap(iText, maxInner);
  // The title is never wrapped, so a long one widens the box past iMaxWidth. The 2 is for the
  // spaces around it.
  size_t inner = DisplayWidth(iTitle) + 2;
  for (const std::string& line : lines) inner = std::max(inner, DisplayWidth(line));
  std::string top = "+-";
  if (!iTitle.empty()) top += " " + iTitle + " ";
  size_t topWidth = DisplayWidth(top);
  // Fills up to the closing corner: title "Hi" with inner 10 gives "+- Hi " (6), 7 dashes and "+",
  // 14 columns like the other rows.
  top += std::string(inner + 3 > topWidth ? inner + 3 - topWidth : 0, '-') + "+\n";
  std::string out = top;
  for (const std::string& line : lines) out += "| " + Pad(line, inner) + " |\n";
  out += "+" + std::string(inner + 2, '-') + "+\n";
  return out;
}

void ProgressDisplay::OnEvent(const ZAVStandIn::ProgressEvent& iEvent) {
  if (iEvent.What == ZAVStandIn::ProgressEvent::Start) {
    if (_Started == 0) _Began = Clock::now();
    ++_Started;
    _Running.insert(iEvent.Id);
    // The total never falls and never drops below the starts, so it is at least 1 once a display
    // has started. Show divides by it.
    _Total = std::max({_Total, iEvent.Count, _Started});
  } else {
    ++_Stopped;
    _Running.erase(iEvent.Id);
    // Stops can outnumber the announced total; raising it keeps the bar's filled part within its
    // width.
    _Total = std::max(_Total, _Stopped);
  }
  Show(false);
}

void ProgressDisplay::OnReplayEnd(const ZAVStandIn::ReplayEnd& iEnd) {
  if (SUCCEEDED(iEnd.Result)) return;
  ++_Failed;
  // Failures 1 to 10 are named, the 11th prints the note below, and later ones only raise the
  // count.
  if (_Failed > kNamedFailures + 1) return;
  EndLine();
  if (_Failed > kNamedFailures) {
    Put(_Out, "more replays failed: they are counted, not listed\n");
    return;
  }
  // Of the total the progress lines show; a call past it (a total announced too low) raises it.
  Put(_Out, "replay " + std::to_string(iEnd.Call) + " of " +
                std::to_string(std::max(_Total, iEnd.Call)) +
                " failed: " + DescribeResult(iEnd.Result) + "\n");
}

void ProgressDisplay::Show(bool iFinal) {
  // Unchanged counts print nothing, which keeps Finish from repeating the last state.
  if (_Started == 0 || (_Stopped == _ShownStopped && _Total == _ShownTotal)) return;
  const Clock::time_point now = Clock::now();
  const bool all = _Stopped == _Total;
  if (_Style == Style::Bar) {
    if (!iFinal && !all && _ShownOnce && now - _LastShown < std::chrono::milliseconds(100)) return;
    constexpr int kBarWidth = 30;
    // Rounds down: 7 of 20 gives 7 * 30 / 20 = 10 marks and 20 dots.
    const int filled = _Total > 0 ? int(long(_Stopped) * kBarWidth / _Total) : 0;
    // The carriage return overwrites the previous bar. Neither count ever falls, so the new text
    // is never shorter and leaves no remains.
    Put(_Out, "\rreplaying logs [" + std::string(size_t(filled), '#') +
                  std::string(size_t(kBarWidth - filled), '.') + "] " + std::to_string(_Stopped) +
                  "/" + std::to_string(_Total) + " ended");
    _Drawn = true;
  } else {
    if (!iFinal) {
      // A line for a tenth more of the replays ended, and none within a second of the last.
      const long tenths = long(_Stopped) * 10 / _Total;
      const long shownTenths = _ShownStopped < 0 ? 0 : long(_ShownStopped) * 10 / _ShownTotal;
      const Clock::time_point since = _ShownOnce ? _LastShown : _Began;
      // With 30 replays, 2 ended is still tenth 0 and 3 is tenth 1. The complete count is left to
      // Finish, which passes iFinal and skips this test.
      if (tenths <= shownTenths || all || now - since < std::chrono::seconds(1)) return;
    }
    Put(_Out,
        "replays: " + std::to_string(_Stopped) + " of " + std::to_string(_Total) + " ended\n");
  }
  _ShownOnce = true;
  _LastShown = now;
  _ShownStopped = _Stopped;
  _ShownTotal = _Total;
}

// Does nothing unless a bar is on the line, so it can be called before any other output.
void ProgressDisplay::EndLine() {
  if (_Drawn) Put(_Out, "\n");
  _Drawn = false;
}

void ProgressDisplay::Finish() {
  Show(true);
  EndLine();
}

ProgressDisplay::Style ProgressStyleOfStderr() {
  const char* term = std::getenv("TERM");
  const bool canRedraw = term && *term && std::string_view(term) != "dumb";
  return ::isatty(STDERR_FILENO) && canRedraw ? ProgressDisplay::Style::Bar
                                              : ProgressDisplay::Style::Lines;
}

ScopedDisplaySinks::ScopedDisplaySinks() : _Progress(Stream::Err, ProgressStyleOfStderr()) {
  ZAVStandIn::SetNotificationSink([this](const ZAVStandIn::Notification& iNotification) {
    _Shown.push_back(iNotification.Name);
    // Pushed together with _Shown, so one index serves both vectors in EndsBeforeShown.
    _EndsBefore.push_back(_Ends);
    _Progress.EndLine();
    // A catalog that could not be read is named, and a message left without text is not framed.
    Put(Stream::Err, CatalogWarnings());
    if (iNotification.Title.empty() && iNotification.Text.empty())
      Put(Stream::Err, "collab-host: warning: the notification " + iNotification.Name +
                           " has no text to show\n");
    else
      Put(Stream::Err, FrameMessage(iNotification.Title, iNotification.Text));
  });
  ZAVStandIn::SetProgressSink(
      [this](const ZAVStandIn::ProgressEvent& iEvent) { _Progress.OnEvent(iEvent); });
  ZAVStandIn::SetReplayEndSink([this](const ZAVStandIn::ReplayEnd& iEnd) {
    // Counts successful ends as well; OnReplayEnd returns early for those.
    ++_Ends;
    _Progress.OnReplayEnd(iEnd);
  });
}

bool ScopedDisplaySinks::Shown(const std::string& iName) const {
  return std::find(_Shown.begin(), _Shown.end(), iName) != _Shown.end();
}

long ScopedDisplaySinks::EndsBeforeShown(const std::string& iName) const {
  const auto at = std::find(_Shown.begin(), _Shown.end(), iName);
  return at == _Shown.end() ? -1 : _EndsBefore[size_t(at - _Shown.begin())];
}

ScopedDisplaySinks::~ScopedDisplaySinks() {
  // The sinks hold this object's address, so they are removed before its members go away.
  ZAVStandIn::SetNotificationSink(nullptr);
  ZAVStandIn::SetProgressSink(nullptr);
  ZAVStandIn::SetReplayEndSink(nullptr);
  _Progress.EndLine();
}

std::string CutToWidth(std::string_view iText, size_t iWidth) {
  if (DisplayWidth(iText) <= iWidth) return std::string(iText);
  if (iWidth == 0) return "";
  // Whole code points up to one column short, then the mark.
  size_t end = 0;
  // Stops at the first byte of the code point that would take the mark's column: "héllo" at width
  // 3 keeps "hé" (3 bytes) and becomes "hé>".
  for (size_t columns = 0; end < iText.size(); ++end) {
    if ((static_cast<unsigned char>(iText[end]) & 0xC0) == 0x80) continue;
    if (columns++ == iWidth - 1) break;
  }
  return std::string(iText.substr(0, end)) + std::string(kCutMark);
}

void PutSideBySide(const std::string& iLeftHeading, const LineSource& iLeft,
                   const std::string& iRightHeading, const LineSource& iRight,
                   const std::vector<int32_t>& iPairs, size_t iRightCount, size_t iMaxColumn) {
  // The left column's width, from a first pass over its lines.
  size_t width = std::min(DisplayWidth(iLeftHeading), iMaxColumn);
  std::string line;
  // Stops reading once the column is at its limit, since further lines cannot widen it.
  while (width < iMaxColumn && iLeft.Next(line))
    width = std::max(width, std::min(DisplayWidth(line), iMaxColumn));
  // The rows below read the left side again from its first line.
  iLeft.Rewind();
  const std::string gap = "    ";
  auto row = [&](const std::string& iLeftText, const std::string& iRightText) {
    const std::string cutLeft = CutToWidth(iLeftText, width);
    const std::string cutRight = CutToWidth(iRightText, iMaxColumn);
    // A row without right text is not padded, so it gets no trailing spaces.
    Put(Stream::Out, (cutRight.empty() ? cutLeft : Pad(cutLeft, width) + gap + cutRight) + "\n");
  };
  row(iLeftHeading, iRightHeading);
  row(std::string(width, '='),
      std::string(std::min(std::max<size_t>(DisplayWidth(iRightHeading), 8), iMaxColumn), '='));
  auto left = [&]() {
    // Cleared first, so that a source with no line left yields an empty cell, not the previous
    // text.
    line.clear();
    iLeft.Next(line);
    return line;
  };
  auto right = [&]() {
    line.clear();
    iRight.Next(line);
    return line;
  };
  size_t j = 0;
  // Runs one round past the last pair to write the remaining right lines. Pairs {0, -1, 2} with 4
  // right lines give L0|R0, L1 alone, R1 alone, L2|R2, R3 alone.
  for (size_t i = 0; i <= iPairs.size(); ++i) {
    if (i < iPairs.size() && iPairs[i] < 0) {
      row(left(), "");
      continue;
    }
    // j counts the right lines already written. They are only read forward, so the pairs must
    // increase for each to meet its partner.
    const size_t upTo = i < iPairs.size() ? size_t(iPairs[i]) : iRightCount;
    for (; j < upTo; ++j) row("", right());
    if (i == iPairs.size()) break;
    const std::string text = left();
    row(text, right());
    ++j;
  }
}

}  // namespace CollabHost
