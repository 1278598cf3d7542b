// Framed notifications, the progress display and side-by-side trees of collab-host.
#include "Display.h"

#include <unistd.h>

#include <algorithm>

namespace CollabHost {

size_t DisplayWidth(std::string_view iText) {
  size_t width = 0;
  for (unsigned char c : iText)
    if ((c & 0xC0) != 0x80) ++width;
  return width;
}

namespace {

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
    while (at <= paragraph.size()) {
      size_t space = paragraph.find(' ', at);
      if (space == std::string::npos) space = paragraph.size();
      std::string word = paragraph.substr(at, space - at);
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
  const size_t maxInner = iMaxWidth > 8 ? iMaxWidth - 4 : 4;
  std::vector<std::string> lines = Wrap(iText, maxInner);
  size_t inner = DisplayWidth(iTitle) + 2;
  for (const std::string& line : lines) inner = std::max(inner, DisplayWidth(line));
  std::string top = "+-";
  if (!iTitle.empty()) top += " " + iTitle + " ";
  size_t topWidth = DisplayWidth(top);
  top += std::string(inner + 3 > topWidth ? inner + 3 - topWidth : 0, '-') + "+\n";
  std::string out = top;
  for (const std::string& line : lines) out += "| " + Pad(line, inner) + " |\n";
  out += "+" + std::string(inner + 2, '-') + "+\n";
  return out;
}

void ProgressDisplay::OnEvent(const ZAVStandIn::ProgressEvent& iEvent) {
  if (iEvent.What == ZAVStandIn::ProgressEvent::Start) {
    ++_Started;
    _Running.insert(iEvent.Id);
    _Total = std::max({_Total, iEvent.Count, _Started});
  } else {
    ++_Stopped;
    _Running.erase(iEvent.Id);
    _Total = std::max(_Total, _Stopped);
  }
  if (_Terminal) {
    Draw();
    return;
  }
  const bool start = iEvent.What == ZAVStandIn::ProgressEvent::Start;
  Put(_Out, "replay " + std::to_string(start ? _Started : _Stopped) + " of " +
                std::to_string(_Total) + (start ? " started\n" : " ended\n"));
}

void ProgressDisplay::Draw() {
  constexpr int kBarWidth = 30;
  int filled = _Total > 0 ? _Stopped * kBarWidth / _Total : 0;
  Put(_Out, "\rreplaying logs [" + std::string(size_t(filled), '#') +
                std::string(size_t(kBarWidth - filled), '.') + "] " + std::to_string(_Stopped) +
                "/" + std::to_string(_Total) + " ended");
  _Drawn = true;
}

void ProgressDisplay::Finish() {
  if (_Drawn) Put(_Out, "\n");
  _Drawn = false;
}

ScopedDisplaySinks::ScopedDisplaySinks() : _Progress(Stream::Err, ::isatty(STDERR_FILENO) != 0) {
  ZAVStandIn::SetNotificationSink([this](const ZAVStandIn::Notification& iNotification) {
    _Progress.Finish();
    Put(Stream::Err, FrameMessage(iNotification.Title, iNotification.Text));
  });
  ZAVStandIn::SetProgressSink(
      [this](const ZAVStandIn::ProgressEvent& iEvent) { _Progress.OnEvent(iEvent); });
}

ScopedDisplaySinks::~ScopedDisplaySinks() {
  ZAVStandIn::SetNotificationSink(nullptr);
  ZAVStandIn::SetProgressSink(nullptr);
  _Progress.Finish();
}

std::vector<LinePair> PairLines(const std::vector<std::string>& iLeftKeys,
                                const std::vector<std::string>& iRightKeys) {
  const size_t n = iLeftKeys.size();
  const size_t m = iRightKeys.size();
  std::vector<LinePair> pairs;
  if (n * m > 4'000'000) {
    for (size_t i = 0; i < std::max(n, m); ++i)
      pairs.push_back(LinePair{i < n ? int(i) : -1, i < m ? int(i) : -1});
    return pairs;
  }
  // length[i][j]: the longest common subsequence of the suffixes from i and j.
  std::vector<std::vector<int>> length(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      length[i][j] = iLeftKeys[i] == iRightKeys[j] ? length[i + 1][j + 1] + 1
                                                   : std::max(length[i + 1][j], length[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && iLeftKeys[i] == iRightKeys[j]) {
      pairs.push_back(LinePair{int(i++), int(j++)});
    } else if (j == m || (i < n && length[i + 1][j] >= length[i][j + 1])) {
      pairs.push_back(LinePair{int(i++), -1});
    } else {
      pairs.push_back(LinePair{-1, int(j++)});
    }
  }
  return pairs;
}

std::string SideBySide(const std::string& iLeftHeading, const std::vector<std::string>& iLeft,
                       const std::string& iRightHeading, const std::vector<std::string>& iRight,
                       const std::vector<LinePair>& iPairs) {
  std::vector<LinePair> pairs = iPairs;
  if (pairs.empty())
    for (size_t i = 0; i < std::max(iLeft.size(), iRight.size()); ++i)
      pairs.push_back(LinePair{i < iLeft.size() ? int(i) : -1, i < iRight.size() ? int(i) : -1});
  size_t width = DisplayWidth(iLeftHeading);
  for (const std::string& line : iLeft) width = std::max(width, DisplayWidth(line));
  const std::string gap = "    ";
  std::string out = Pad(iLeftHeading, width) + gap + iRightHeading + "\n";
  out += std::string(width, '=') + gap +
         std::string(std::max<size_t>(DisplayWidth(iRightHeading), 8), '=') + "\n";
  for (const LinePair& pair : pairs) {
    std::string left = pair.Left >= 0 ? iLeft[size_t(pair.Left)] : "";
    std::string right = pair.Right >= 0 ? iRight[size_t(pair.Right)] : "";
    std::string row = right.empty() ? left : Pad(left, width) + gap + right;
    out += row + "\n";
  }
  return out;
}

}  // namespace CollabHost
