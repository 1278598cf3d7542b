// SPDX-License-Identifier: Apache-2.0
// End-to-end runs of the built collab-host: share, join, dump and demo on the example scenes,
// exit statuses, and output files that a failed run must leave as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HostRun.h"
#include "ZAVStandInScene.h"

namespace {

using namespace HostRun;

ZAVStandIn::Scene ParseOrFail(const std::string& iText) {
  ZAVStandIn::Scene scene;
  ZAVStandIn::SceneError error;
  EXPECT_TRUE(ZAVStandIn::ParseScene(iText, scene, &error)) << error.ToString() << "\n" << iText;
  return scene;
}

// Label paths ("Bike/FrameSteel") of the expanded nodes, in pre-order; a node after siblings of
// the same label is "label#k". iRecordedOnly keeps those whose ancestors are all expanded too.
std::vector<std::string> ExpandedKeys(const ZAVStandIn::Scene& iScene, bool iRecordedOnly) {
  std::vector<std::string> keys, path;
  std::vector<bool> open;
  std::vector<std::map<std::string, int>> seen;
  for (const ZAVStandIn::SceneNode& node : iScene.Nodes) {
    size_t depth = size_t(node.Depth);
    path.resize(depth);
    open.resize(depth);
    seen.resize(depth + 1);
    int place = ++seen[depth][node.Label()];
    std::string key = (depth ? path.back() + "/" : "") + node.Label() +
                      (place > 1 ? "#" + std::to_string(place) : "");
    bool shown = true;
    for (bool b : open) shown = shown && b;
    if (node.Expanded && (shown || !iRecordedOnly)) keys.push_back(key);
    path.push_back(key);
    open.push_back(node.Expanded);
  }
  return keys;
}

// The scene without expansion and flags, and without the roots listed in iDropped (by label).
ZAVStandIn::Scene Structure(const ZAVStandIn::Scene& iScene,
                            const std::vector<std::string>& iDropped = {}) {
  ZAVStandIn::Scene out;
  bool dropping = false;
  for (ZAVStandIn::SceneNode node : iScene.Nodes) {
    if (node.Depth == 0)
      dropping = std::find(iDropped.begin(), iDropped.end(), node.Label()) != iDropped.end();
    if (dropping) continue;
    node.Expanded = false;
    node.Flags = 0;
    out.Nodes.push_back(node);
  }
  return out;
}

class CollabHostTest : public HostTest {};

TEST_F(CollabHostTest, ShareThenJoinOfTheSampleExpandsExactlyTheRecordedNodes) {
  const std::string scenePath = kExamples + "assembly.scene";
  ZAVStandIn::Scene scene = ParseOrFail(ReadFile(scenePath));
  std::vector<std::string> recorded = ExpandedKeys(scene, true);
  // The sample must show the difference: some nodes are expanded under a collapsed parent.
  ASSERT_LT(recorded.size(), ExpandedKeys(scene, false).size());

  std::string session = Share(scenePath);
  EXPECT_EQ(ReadFile(session).rfind("collab-session 1 UNICollab\nZBBS", 0), 0u);

  Result joined = Run({"join", session});
  ASSERT_EQ(joined.Status, 0) << joined.Err;
  ZAVStandIn::Scene restored = ParseOrFail(joined.Out);
  EXPECT_EQ(ExpandedKeys(restored, false), recorded);
  // Every root gave a log, so the structure and the text lines come back whole.
  EXPECT_TRUE(Structure(restored) == Structure(scene)) << joined.Out;
  // Replays end from the event queue; without a terminal the last count is a line.
  std::vector<std::string> err = Lines(joined.Err);
  EXPECT_NE(std::find(err.begin(), err.end(), "replays: 3 of 3 ended"), err.end()) << joined.Err;
}

TEST_F(CollabHostTest, JoinRestoresTheEdgeScenesAsTheirLabelsAllow) {
  WriteFile(Path("all-empty.scene"), "+ Bike {empty}\n  + Frame\n");
  struct Case {
    std::string Scene;
    std::vector<std::string> Dropped;  // roots that gave no log
    std::vector<std::string> Expanded;
  } cases[] = {
      {kExamples + "empty-root.scene", {"Placeholder"}, {"Bike", "Bike/Frame", "Trailer"}},
      {kExamples + "three-roots.scene", {"Q"}, {"P", "P/A", "P/A/C"}},
      // Matching by label: both Box siblings, and the first of the two Bike roots.
      {kExamples + "same-labels.scene",
       {},
       {"Cart", "Cart/Box", "Cart/Box#2", "Bike", "Bike/Wheel"}},
      // No log at all: the session's log count is 0 and no window is opened.
      {Path("all-empty.scene"), {"Bike"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scene);
    std::string session = Share(c.Scene);
    Result joined = Run({"join", session});
    ASSERT_EQ(joined.Status, 0) << joined.Err;
    ZAVStandIn::Scene restored = ParseOrFail(joined.Out);
    EXPECT_EQ(ExpandedKeys(restored, false), c.Expanded);
    EXPECT_TRUE(Structure(restored) == Structure(ParseOrFail(ReadFile(c.Scene)), c.Dropped))
        << joined.Out;
  }
}

// The labels of a tree's roots, in order.
std::vector<std::string> RootLabels(const ZAVStandIn::Scene& iScene) {
  std::vector<std::string> labels;
  for (const ZAVStandIn::SceneNode& node : iScene.Nodes)
    if (node.Depth == 0) labels.push_back(node.Label());
  return labels;
}

// join's last line counts every log handed to the scene-query service, one it rejects too, and
// the replays that failed, each of which has a line of its own; it tells whether a window was
// opened. A failed replay is no failure of the module: the exit status stays 0.
TEST_F(CollabHostTest, JoinSummaryTellsWhatWasReplayed) {
  const std::string good = ReadFile(Share(kExamples + "three-roots.scene"));
  const size_t logP = good.find("ZAVSCENELOG 1 6\n0\tP");
  const size_t logS = good.find("ZAVSCENELOG 1 2\n0\tS");
  ASSERT_NE(logP, std::string::npos);
  ASSERT_NE(logS, std::string::npos);
  // A log whose first byte is changed is no log the service can replay.
  std::string rejectedS = good;
  rejectedS[logS] = 'X';
  std::string rejectedBoth = rejectedS;
  rejectedBoth[logP] = 'X';
  // The log count (after the 27-byte header line, the streamer's 8 and the tag) says 3: the
  // replays end at the record count that follows the second log.
  std::string overcounted = good;
  ASSERT_EQ(overcounted.substr(35, 5), std::string("I\x02\0\0\0", 5));
  overcounted[36] = '\x03';
  WriteFile(Path("all-empty.scene"), "+ Bike {empty}\n");
  const std::string noLog = ReadFile(Share(Path("all-empty.scene"), "no-log.session"));
  // The service writes a log of a node with more text lines than it replays.
  std::string manyLines = "- Q\n- Big";
  for (int i = 0; i <= 256; ++i) manyLines += (i ? " | " : " ") + std::to_string(i);
  WriteFile(Path("many-lines.scene"), manyLines + "\n  - Child\n+ R\n");
  const std::string unreplayable = ReadFile(Share(Path("many-lines.scene"), "many.session"));

  const std::string kFailed = " failed: E_FAIL (0x80004005)";
  struct Case {
    const char* Name;
    std::string Session;
    std::vector<std::string> Roots;     // of the restored tree
    std::vector<std::string> Failures;  // the lines of failed replays, in order
    std::string Says;                   // after "joined FILE: "
  } cases[] = {
      {"every log replayed",
       good,
       {"P", "S"},
       {},
       "2 logs replayed into a new window, 3 nodes expanded"},
      {"one log rejected",
       rejectedS,
       {"P"},
       {"replay 2 of 2" + kFailed},
       "2 logs replayed into a new window (1 failed), 3 nodes expanded"},
      {"every log rejected",
       rejectedBoth,
       {},
       {"replay 1 of 2" + kFailed, "replay 2 of 2" + kFailed},
       "2 logs replayed into a new window (2 failed), 0 nodes expanded"},
      {"a log the service wrote but does not replay",
       unreplayable,
       {"Q", "R"},
       {"replay 2 of 3" + kFailed},
       "3 logs replayed into a new window (1 failed), 1 node expanded"},
      {"fewer logs than counted",
       overcounted,
       {"P", "S"},
       {},
       "2 logs replayed into a new window, 3 nodes expanded"},
      {"no log",
       noLog,
       {},
       {},
       "nothing to restore (the session holds no log, so no window was opened)"},
  };
  const std::string session = Path("case.session");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(session, c.Session);
    Result joined = Run({"join", session});
    ASSERT_EQ(joined.Status, 0) << joined.Err;
    EXPECT_EQ(RootLabels(ParseOrFail(joined.Out)), c.Roots) << joined.Out;
    ASSERT_FALSE(joined.Err.empty());
    const std::vector<std::string> lines = Lines(joined.Err);
    std::vector<std::string> failures;
    for (const std::string& line : lines)
      if (line.find(" failed: ") != std::string::npos) failures.push_back(line);
    EXPECT_EQ(failures, c.Failures) << joined.Err;
    EXPECT_EQ(lines.back(), "joined " + session + ": " + c.Says) << joined.Err;
  }
}

// On a terminal the progress is a bar redrawn in place; a failed replay still gets a line of its
// own, not one glued to the bar. Standard error is a pseudo-terminal of the test, in raw mode so
// that what the program wrote is read back as it was.
TEST_F(CollabHostTest, FailedReplaysOnATerminalAreLinesOfTheirOwn) {
  const std::string good = ReadFile(Share(kExamples + "three-roots.scene"));
  std::string rejected = good;
  for (const char* log : {"ZAVSCENELOG 1 6\n0\tP", "ZAVSCENELOG 1 2\n0\tS"}) {
    const size_t at = rejected.find(log);
    ASSERT_NE(at, std::string::npos);
    rejected[at] = 'X';
  }
  WriteFile(Path("rejected.session"), rejected);

  int master = -1;
  int terminal = -1;
  std::string why;
  ASSERT_TRUE(OpenPseudoTerminal(master, terminal, &why)) << why;
  struct termios raw;
  ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
  Invocation join;
  join.Args = {"join", Path("rejected.session")};
  join.StderrFd = terminal;
  Result joined = Run(join);
  ::close(terminal);
  std::string shown;
  char buffer[4096];
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, size_t(got));
  ::close(master);

  ASSERT_EQ(joined.Status, 0) << shown;
  EXPECT_NE(shown.find("\rreplaying logs ["), std::string::npos) << shown;
  std::vector<std::string> failures;
  for (const std::string& line : Lines(shown))
    if (line.find("failed") != std::string::npos) failures.push_back(line);
  const std::string kFailed = " of 2 failed: E_FAIL (0x80004005)";
  EXPECT_EQ(failures, (std::vector<std::string>{"replay 1" + kFailed, "replay 2" + kFailed,
                                                "joined " + Path("rejected.session") +
                                                    ": 2 logs replayed into a new window (2 "
                                                    "failed), 0 nodes expanded"}))
      << shown;
}

TEST_F(CollabHostTest, DemoSummaryTellsWhatWasReplayed) {
  WriteFile(Path("all-empty.scene"), "+ Bike {empty}\n  + Frame\n");
  // The service writes a log of a node with more text lines than it replays.
  std::string manyLines = "+ Big";
  for (int i = 0; i <= 256; ++i) manyLines += (i ? " | " : " ") + std::to_string(i);
  WriteFile(Path("many-lines.scene"), manyLines + "\n+ R\n");
  struct Case {
    std::string Scene;
    std::string Heading;  // of the restored side
    std::string Logs;     // the summary's line of logs replayed
    std::string Failed;   // its line of failed replays, and the one on stderr; "": none
    std::string FailedErr;
  } cases[] = {
      {kExamples + "three-roots.scene", "restored: new window",
       "  logs replayed:   2 of the 2 in the session (3 roots in the scene)", "", ""},
      {Path("all-empty.scene"), "restored: no window (no log)",
       "  logs replayed:   0 of the 0 in the session (1 root in the scene)", "", ""},
      {Path("many-lines.scene"), "restored: new window",
       "  logs replayed:   2 of the 2 in the session (2 roots in the scene)",
       "  failed:          1 replay", "replay 1 of 2 failed: E_FAIL (0x80004005)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scene);
    Result demo = Run({"demo", c.Scene});
    ASSERT_EQ(demo.Status, 0) << demo.Err;
    std::vector<std::string> lines = Lines(demo.Out);
    auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string& iLine) {
      return iLine.rfind("shared: ", 0) == 0;
    });
    ASSERT_NE(heading, lines.end()) << demo.Out;
    EXPECT_EQ(heading->substr(heading->find("    restored: ") + 4), c.Heading);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.Logs), lines.end()) << demo.Out;
    EXPECT_EQ(Occurrences(demo.Out, "  failed:  "), c.Failed.empty() ? 0u : 1u) << demo.Out;
    EXPECT_EQ(Occurrences(demo.Err, " failed: "), c.FailedErr.empty() ? 0u : 1u) << demo.Err;
    if (!c.Failed.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.Failed), lines.end()) << demo.Out;
      const std::vector<std::string> errLines = Lines(demo.Err);
      EXPECT_NE(std::find(errLines.begin(), errLines.end(), c.FailedErr), errLines.end())
          << demo.Err;
    }
  }
}

// A text as dump shows it: double quotes, \" \\ and \xHH for control bytes.
std::string Quoted(const std::string& iText) {
  std::string out = "\"";
  for (unsigned char c : iText) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += c == '"' || c == '\\'   ? std::string("\\") + char(c)
           : c < 0x20 || c == 0x7F ? std::string(hex)
                                   : std::string(1, char(c));
  }
  return out + "\"";
}

struct DumpRow {
  std::string Kind, Value, Role;
  bool operator==(const DumpRow& o) const {
    return Kind == o.Kind && Value == o.Value && Role == o.Role;
  }
};
std::ostream& operator<<(std::ostream& os, const DumpRow& r) {
  return os << r.Kind << " " << r.Value << " [" << r.Role << "]";
}

// Rows of dump's output, checking that positions count from 1; comment lines are skipped.
std::vector<DumpRow> ParseDump(const std::string& iOut) {
  std::vector<DumpRow> rows;
  for (const std::string& line : Lines(iOut)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int position = 0;
    DumpRow row;
    in >> position >> row.Kind >> std::ws;
    EXPECT_EQ(position, int(rows.size()) + 1) << line;
    std::string rest;
    std::getline(in, rest);
    size_t end = 0;
    if (!rest.empty() && rest[0] == '"') {
      for (end = 1; end < rest.size() && rest[end] != '"'; ++end)
        if (rest[end] == '\\') ++end;
      ++end;
    } else {
      end = rest.find(' ');
    }
    row.Value = rest.substr(0, end);
    size_t role = rest.find_first_not_of(' ', end);
    row.Role = role == std::string::npos ? "" : rest.substr(role);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(CollabHostTest, DumpListsTheThreeRootLayoutWithRoles) {
  const std::string scenePath = kExamples + "three-roots.scene";
  ZAVStandIn::Scene scene = ParseOrFail(ReadFile(scenePath));
  // P is node 0 and S node 7: Q, whose log fails, has no entry.
  ASSERT_EQ(scene.Nodes[7].Label(), "S");
  const std::string logP = Quoted(ZAVStandIn::FormatSceneLog(scene, 0));
  const std::string logS = Quoted(ZAVStandIn::FormatSceneLog(scene, 7));

  Result dumped = Run({"dump", Share(scenePath)});
  ASSERT_EQ(dumped.Status, 0) << dumped.Err;
  std::vector<DumpRow> expected = {
      {"int", "2", "log count"},    {"text", logP, "log 1"},    {"text", logS, "log 2"},
      {"int", "1", "record count"}, {"text", "\"P\"", "label"}, {"int", "2", "record count"},
      {"text", "\"A\"", "label"},   {"text", "\"P\"", "label"}, {"int", "3", "record count"},
      {"text", "\"C\"", "label"},   {"text", "\"A\"", "label"}, {"text", "\"P\"", "label"},
      {"int", "-1", "end marker"},
  };
  EXPECT_EQ(ParseDump(dumped.Out), expected) << dumped.Out;
  EXPECT_EQ(Lines(dumped.Out).front(), "# type UNICollab, 13 items");
}

// The exact-paths trailer by its roles; items that leave its form are only after the end marker.
TEST_F(CollabHostTest, DumpNamesTheTrailersItems) {
  const std::string scenePath = kExamples + "three-roots.scene";
  ASSERT_EQ(Run({"share", "--exact-paths", scenePath, "-o", Path("x.session")}).Status, 0);
  Result dumped = Run({"dump", Path("x.session")});
  ASSERT_EQ(dumped.Status, 0) << dumped.Err;
  std::vector<DumpRow> rows = ParseDump(dumped.Out);
  ASSERT_EQ(rows.size(), 23u) << dumped.Out;
  const std::vector<DumpRow> trailer = {
      {"int", "-19088744", "exact-paths trailer"},
      {"int", "2", "trailer version"},
      {"int", "3", "trailer record count"},
      {"int", "1", "ordinal"},
      {"int", "1", "ordinal"},
      {"int", "1", "ordinal"},
      {"int", "1", "ordinal"},
      {"int", "1", "ordinal"},
      {"int", "1", "ordinal"},
      {"int", "-1", "trailer end"},
  };
  EXPECT_EQ(std::vector<DumpRow>(rows.begin() + 13, rows.end()), trailer) << dumped.Out;

  // One ordinal short: the -1 takes an ordinal's place, and no trailer end follows.
  const std::string bytes = ReadFile(Path("x.session"));
  WriteFile(Path("x.session"), bytes.substr(0, bytes.size() - 10) + bytes.substr(bytes.size() - 5));
  rows = ParseDump(Run({"dump", Path("x.session")}).Out);
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows.back(), (DumpRow{"int", "-1", "ordinal"}));
}

TEST_F(CollabHostTest, DumpEscapesLabelsAndMarksAStreamCutShort) {
  WriteFile(Path("odd.scene"), "+ Say \"hi\" \\ there\n  + \n");
  std::string session = Share(Path("odd.scene"));
  Result dumped = Run({"dump", session});
  ASSERT_EQ(dumped.Status, 0) << dumped.Err;
  std::vector<DumpRow> rows = ParseDump(dumped.Out);
  ASSERT_EQ(rows.size(), 8u) << dumped.Out;
  EXPECT_EQ(rows[3], (DumpRow{"text", "\"Say \\\"hi\\\" \\\\ there\"", "label"}));
  // The empty label of the second node travels as an empty text.
  EXPECT_EQ(rows[5], (DumpRow{"text", "\"\"", "label"}));

  // Without its end marker (5 bytes) the stream ends after a record.
  std::string bytes = ReadFile(session);
  WriteFile(session, bytes.substr(0, bytes.size() - 5));
  dumped = Run({"dump", session});
  ASSERT_EQ(dumped.Status, 0) << dumped.Err;
  EXPECT_EQ(ParseDump(dumped.Out).size(), 7u);
  EXPECT_EQ(Lines(dumped.Out).back(), "# the stream ends without an end marker");
}

TEST_F(CollabHostTest, ExitStatusesAndMessages) {
  const std::string good = Share(kExamples + "three-roots.scene", "good.session");
  const std::string goodBytes = ReadFile(good);
  const std::string header = "collab-session 1 UNICollab\n";
  WriteFile(Path("bad.scene"), "+ Bike\n  + Frame\n      - Tube\n");
  // The end marker cut in half: the integer's tag is 5 bytes before the old end.
  WriteFile(Path("truncated.session"), goodBytes.substr(0, goodBytes.size() - 2));
  const std::string truncatedAt = "byte " + std::to_string(goodBytes.size() - 5) + ":";
  WriteFile(Path("badtype.session"), "collab-session 1 UNI-Collab\n" + goodBytes.substr(27));
  WriteFile(Path("othertype.session"), "collab-session 1 Nobody\n" + goodBytes.substr(27));
  WriteFile(Path("text.session"), "just some text\n");
  ASSERT_EQ(goodBytes.substr(0, header.size()), header);

  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Says;  // on stdout for status 0, on stderr otherwise
  } cases[] = {
      {{"dump", good}, 0, "# type UNICollab, 13 items"},
      {{"join", good}, 0, "+ P"},
      {{"demo"}, 0, "ended expanded:  11 of 11"},
      {{"--help"}, 0, "usage: collab-host [--plugin PATH] COMMAND"},
      {{"share", "--help"}, 0, "usage: collab-host share SCENE -o FILE"},
      {{"join", "-h"}, 0, "usage: collab-host join FILE"},
      {{"share", kExamples + "refuse.scene", "-o", Path("out")},
       1,
       "StreamDataStructure failed: E_FAIL (0x80004005)"},
      {{}, 2, "collab-host: no command given"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"share", kExamples + "assembly.scene"}, 2, "missing -o FILE"},
      {{"share", "-x", "a.scene"}, 2, "unknown option '-x'"},
      {{"join", good, "extra"}, 2, "unexpected argument 'extra'"},
      // Options belong to the commands that take them.
      {{"join", good, "--force"}, 2, "collab-host: join: unknown option '--force'"},
      {{"dump", good, "--report"}, 2, "collab-host: dump: unknown option '--report'"},
      {{"share", kExamples + "assembly.scene", "-o", Path("out"), "--report"},
       2,
       "collab-host: share: unknown option '--report'"},
      {{"share", Path("missing.scene"), "-o", Path("out")},
       2,
       Path("missing.scene") + ": cannot read"},
      {{"share", Path("bad.scene"), "-o", Path("out")}, 2, Path("bad.scene") + ": line 3: "},
      {{"demo", Path("bad.scene")}, 2, Path("bad.scene") + ": line 3: "},
      {{"join", Path("truncated.session")}, 2, Path("truncated.session") + ": " + truncatedAt},
      {{"dump", Path("truncated.session")}, 2, Path("truncated.session") + ": " + truncatedAt},
      {{"dump", Path("text.session")}, 2, Path("text.session") + ": byte 0: not a session file"},
      {{"join", Path("badtype.session")}, 2, Path("badtype.session") + ": byte 20: "},
      {{"join", Path("othertype.session")},
       2,
       "byte 17: no loaded plug-in restores the data-structure type \"Nobody\""},
      {{"--plugin", Path("none.so"), "join", good}, 2, "cannot load the plug-in"},
      // A library that loads but offers nothing: the message names that file.
      {{"--plugin", JOR_NOT_A_PLUGIN, "share", kExamples + "three-roots.scene", "-o", Path("out")},
       1,
       std::string("collab-host: ") + JOR_NOT_A_PLUGIN +
           ": the plug-in offers no ZAVIDataStructureToStream on the current editor\n"},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& arg : c.Args) args += " " + arg;
    SCOPED_TRACE("collab-host" + args);
    Result result = Run(c.Args);
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    const std::string& said = c.Status == 0 ? result.Out : result.Err;
    EXPECT_NE(said.find(c.Says), std::string::npos) << said;
    // A usage or file error is one line.
    if (c.Status == 2) {
      EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
    }
  }
  EXPECT_FALSE(fs::exists(Path("out")));
}

// A plug-in named without a slash is a file of the working folder, as any other path would be,
// not a name that the library search path resolves.
TEST_F(CollabHostTest, PluginNamedWithoutASlashComesFromTheWorkingFolder) {
  const std::string session = Share(kExamples + "three-roots.scene");
  fs::create_directory(Path("libs"));
  fs::copy_file(JOR_PLUGIN_PATH, Path("here.so"));
  fs::copy_file(JOR_PLUGIN_PATH, Path("libs/searched.so"));
  struct Case {
    std::string WorkingDir;
    std::string Name;
    int Status;
  } cases[] = {
      {_Dir.string(), "here.so", 0},
      {_Dir.string(), "searched.so", 2},
      {Path("libs"), "searched.so", 0},
      {Path("libs"), "here.so", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.WorkingDir + " " + c.Name);
    Invocation run;
    run.Args = {"--plugin", c.Name, "join", session};
    run.WorkingDir = c.WorkingDir;
    run.Env = {{"LD_LIBRARY_PATH", Path("libs")}};
    Result result = Run(run);
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    if (c.Status == 0) {
      EXPECT_EQ(Lines(result.Out).at(0), "+ P");
    } else {
      EXPECT_EQ(result.Err.rfind(
                    "collab-host: " + c.Name + ": cannot load the plug-in: ./" + c.Name + ": ", 0),
                0u)
          << result.Err;
    }
  }
}

// Each command the program help lists has a help of its own, whose usage line is the listed
// synopsis, and usage errors that name it.
TEST_F(CollabHostTest, EveryListedCommandAnswersItsOwnHelp) {
  Result help = Run({"--help"});
  ASSERT_EQ(help.Status, 0) << help.Err;
  std::vector<std::string> lines = Lines(help.Out);
  auto at = std::find(lines.begin(), lines.end(), "commands:");
  ASSERT_NE(at, lines.end()) << help.Out;
  std::vector<std::string> names;
  for (++at; at != lines.end() && !at->empty(); ++at) {
    if (at->compare(0, 3, "   ") == 0) continue;  // the next line of a summary
    const std::string synopsis = at->substr(2, at->find("  ", 2) - 2);
    const std::string name = synopsis.substr(0, synopsis.find(' '));
    SCOPED_TRACE(name);
    names.push_back(name);
    Result own = Run({name, "--help"});
    EXPECT_EQ(own.Status, 0) << own.Err;
    EXPECT_EQ(Lines(own.Out).at(0), "usage: collab-host " + synopsis);
    // No command takes two operands.
    Result extra = Run({name, "a", "b"});
    EXPECT_EQ(extra.Status, 2);
    EXPECT_EQ(extra.Err, "collab-host: " + name + ": unexpected argument 'b' (see 'collab-host " +
                             name + " --help')\n");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"demo", "share", "join", "dump"}));
}

TEST_F(CollabHostTest, RefusedShareShowsTheCatalogMessageInAFrame) {
  Result result = Run({"share", kExamples + "refuse.scene", "-o", Path("out")});
  ASSERT_EQ(result.Status, 1);
  std::string catalog =
      ReadFile(std::string(JOR_SOURCE_DIR) + "/resources/ZAVEUNIDataStructureToStream.catalog");
  const std::string key = "StreamError.Title = \"";
  size_t at = catalog.find(key);
  ASSERT_NE(at, std::string::npos);
  std::string title =
      catalog.substr(at + key.size(), catalog.find('"', at + key.size()) - at - key.size());
  std::vector<std::string> lines = Lines(result.Err);
  ASSERT_GE(lines.size(), 4u) << result.Err;
  EXPECT_EQ(lines[0].rfind("+- " + title + " -", 0), 0u) << result.Err;
  // Every line of the frame is as wide as its top border.
  size_t frameEnd = 1;
  while (frameEnd < lines.size() && lines[frameEnd][0] == '|') {
    EXPECT_EQ(lines[frameEnd].size(), lines[0].size());
    EXPECT_EQ(lines[frameEnd].back(), '|');
    ++frameEnd;
  }
  EXPECT_GT(frameEnd, 1u);
  ASSERT_LT(frameEnd, lines.size());
  EXPECT_EQ(lines[frameEnd], "+" + std::string(lines[0].size() - 2, '-') + "+");
}

TEST_F(CollabHostTest, FailedShareLeavesAnExistingFileUntouched) {
  WriteFile(Path("bad.scene"), "+ Bike\n\t+ Frame\n");
  fs::create_directory(Path("folder"));
  WriteFile(Path("folder/keep"), "inside");
  const std::string precious = "an earlier session\n";
  struct Case {
    const char* Name;
    std::string Scene;
    std::string Out;
    long FileSizeLimit;
    int Status;
  } cases[] = {
      {"refused capture", kExamples + "refuse.scene", Path("out"), 0, 1},
      {"malformed scene", Path("bad.scene"), Path("out"), 0, 2},
      // Writes past 64 bytes fail: the temporary file is cut short, never the target.
      {"write fails midway", kExamples + "assembly.scene", Path("out"), 64, 2},
      {"target is a folder", kExamples + "assembly.scene", Path("folder"), 0, 2},
      {"no such folder", kExamples + "assembly.scene", Path("nowhere/out"), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Path("out"), precious);
    Result result = Run({"share", c.Scene, "-o", c.Out}, c.FileSizeLimit);
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    EXPECT_EQ(ReadFile(Path("out")), precious);
    EXPECT_EQ(ReadFile(Path("folder/keep")), "inside");
    EXPECT_EQ(OtherEntries({"out", "bad.scene", "folder"}), std::vector<std::string>());
  }
  // A share that succeeds replaces the file whole.
  Result result = Run({"share", kExamples + "assembly.scene", "-o", Path("out")});
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(ReadFile(Path("out")).rfind("collab-session 1 UNICollab\n", 0), 0u);
}

}  // namespace
