// SPDX-License-Identifier: Apache-2.0
// share, join, dump and demo: the host side of a collaboration session, run on the stand-in.
#include "CollabHost.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Display.h"
#include "InputFile.h"
#include "Output.h"
#include "RestoreReport.h"
#include "SessionCodec.h"
#include "SessionFileIO.h"
#include "StreamLayout.h"
#include "TreeIndex.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVIDataStructureFromStream.h"
#include "ZAVIDataStructureToStream.h"
#include "ZAVStandIn.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"
#include "ZAVString.h"

namespace CollabHost {

namespace {

// The loaded plug-in. It must outlive every object it made, so it is the first thing a command
// constructs and the last it destroys.
class Plugin {
 public:
  explicit Plugin(const Options& iOptions)
      : _Path(iOptions.PluginPath.empty() ? DefaultPluginPath() : iOptions.PluginPath) {
    // A name without a slash is a file of the working folder, not one for dlopen to search.
    const std::string path = _Path.find('/') == std::string::npos ? "./" + _Path : _Path;
    std::string error;
    if (!_Module.Load(path.c_str(), &error))
      throw Failure(kExitUsage, _Path + ": cannot load the plug-in: " + error);
  }
  // As the user named it (or the default), for messages about what the plug-in offers.
  const std::string& Path() const { return _Path; }

 private:
  std::string _Path;
  ZAVStandIn::LoadedModule _Module;
};

// The largest scene file that is read, as large as the largest session.
constexpr size_t kMaxSceneSize = kMaxSessionSize;

ZAVStandIn::Scene LoadScene(const std::string& iPath) {
  InputFile input;
  std::vector<uint8_t> text;
  std::string error;
  const std::string tooLarge = iPath + ": the scene is larger than " +
                               std::to_string(kMaxSceneSize >> 20) + " MiB, the largest scene file";
  if (!input.Open(iPath, false, &error)) throw Failure(kExitUsage, error);
  if (input.RegularSize() > off_t(kMaxSceneSize)) throw Failure(kExitUsage, tooLarge);
  if (!input.ReadUpTo(kMaxSceneSize + 1, text, &error)) throw Failure(kExitUsage, error);
  if (text.size() > kMaxSceneSize) throw Failure(kExitUsage, tooLarge);
  ZAVStandIn::Scene scene;
  ZAVStandIn::SceneError fault;
  if (!ZAVStandIn::ParseScene(
          std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), scene, &fault))
    throw Failure(kExitUsage, iPath + ": " + fault.ToString());
  return scene;
}

Session LoadSession(const std::string& iPath) {
  Session session;
  std::string error;
  if (!LoadSessionFile(iPath, session, &error)) throw Failure(kExitUsage, error);
  return session;
}

// "FILE: StreamDataStructure failed: E_FAIL (0x80004005)", iFile the scene or session concerned.
void ThrowIfFailed(const std::string& iFile, const char* iOperation, HRESULT iResult) {
  if (FAILED(iResult))
    throw Failure(kExitModuleFailure,
                  iFile + ": " + iOperation + " failed: " + DescribeResult(iResult));
}

// JOR_COLLAB_EXACT_PATHS=1 for one capture when asked for; as it was afterwards.
class ScopedExactPaths {
 public:
  explicit ScopedExactPaths(bool iOn) : _On(iOn) {
    if (!_On) return;
    if (const char* was = std::getenv(kName)) _Was = was;
    _Had = std::getenv(kName) != nullptr;
    ::setenv(kName, "1", 1);
  }
  ~ScopedExactPaths() {
    if (!_On) return;
    if (_Had)
      ::setenv(kName, _Was.c_str(), 1);
    else
      ::unsetenv(kName);
  }
  ScopedExactPaths(const ScopedExactPaths&) = delete;
  ScopedExactPaths& operator=(const ScopedExactPaths&) = delete;

 private:
  static constexpr const char* kName = "JOR_COLLAB_EXACT_PATHS";
  bool _On;
  bool _Had = false;
  std::string _Was;
};

struct Capture {
  std::string Type;
  std::string Manager;
  HRESULT Result = S_OK;
  std::vector<uint8_t> Stream;
};

// What the framework does on the sharing side: the to-stream extension of the current editor,
// its type and manager name, then the stream. What the plug-in does not offer is told of the
// plug-in's file, what the module answers of the scene's.
Capture CaptureCurrentEditor(const std::string& iScenePath, const Plugin& iPlugin) {
  ZAVFrmEditor* editor = ZAVFrmEditor::GetCurrentEditor();
  if (!editor) throw Failure(kExitModuleFailure, iScenePath + ": no current editor to share");
  ZAVVar<ZAVIDataStructureToStream> toStream(
      ZAVStandIn::QueryExtension(ZAVBaseUnknown_var(editor), IID_ZAVIDataStructureToStream));
  if (!toStream)
    throw Failure(
        kExitModuleFailure,
        iPlugin.Path() + ": the plug-in offers no ZAVIDataStructureToStream on the current editor");
  Capture capture;
  ZAVString type;
  ThrowIfFailed(iScenePath, "GetDataStructureType", toStream->GetDataStructureType(type));
  capture.Type = type.CastToCharPtr();
  if (!IsPlainIdentifier(capture.Type))
    throw Failure(kExitModuleFailure,
                  iPlugin.Path() + ": GetDataStructureType answered a type that cannot travel: " +
                      QuoteText(capture.Type));
  ZAVString manager;
  ThrowIfFailed(iScenePath, "GetManagerName", toStream->GetManagerName(manager));
  capture.Manager = manager.CastToCharPtr();

  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle(streamer);
  capture.Result = toStream->StreamDataStructure(handle);
  ThrowIfFailed(iScenePath, "StreamDataStructure", capture.Result);
  capture.Stream = streamer->Save();
  return capture;
}

struct Restore {
  ZAVFrmWindow* Window = nullptr;     // the restore window; null when none was opened
  ZAVStandIn::Streamer_var Streamer;  // what the session was loaded into, its byte form
  int LogsReplayed = 0;               // logs handed to the scene-query service
  int Failed = 0;                     // replays that ended with a failure
  int Unfinished = 0;                 // replays not ended when the queue ran dry
};

// What the framework does on the receiving side: the from-stream extension of an object of the
// announced late type, given the stream; then the event queue is pumped until no replay is left.
// iLetGo: the session's bytes are let go of once the streamer holds them; the streamer's
// stay readable in the answer.
Restore RestoreSession(Session& ioSession, const std::string& iName, ProgressDisplay& ioProgress,
                       bool iLetGo = false) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVStandIn::StreamError error;
  if (FAILED(streamer->Load(ioSession.Data.data() + ioSession.StreamOffset,
                            ioSession.Data.size() - ioSession.StreamOffset, &error)))
    throw Failure(kExitUsage, iName + ": byte " +
                                  std::to_string(ioSession.StreamOffset + error.Offset) + ": " +
                                  error.What);
  if (iLetGo) ioSession.Data = std::vector<uint8_t>();
  // What the restore did is read from what it showed: the window it made current, and the
  // progress display it starts for every log it hands to the scene-query service.
  ZAVFrmWindow* const windowBefore = ZAVStandIn::CurrentWindow();
  const int startedBefore = ioProgress.Started();
  const int failedBefore = ioProgress.Failed();
  {
    ZAVVar<ZAVIDataStructureFromStream> fromStream(ZAVStandIn::QueryExtension(
        ZAVStandIn::CreateLateTypeObject(ioSession.Type.c_str()), IID_ZAVIDataStructureFromStream));
    if (!fromStream)
      throw Failure(kExitUsage, iName + ": byte " + std::to_string(kSessionMagic.size()) +
                                    ": no loaded plug-in restores the data-structure type \"" +
                                    ioSession.Type + "\"");
    ZAVIBBStreamer_var handle(streamer);
    ThrowIfFailed(iName, "UnstreamDataStructure", fromStream->UnstreamDataStructure(handle));
    // The framework lets go of the extension here; pending replays keep it alive.
  }
  // Pumped until every replay that started has ended, or nothing is left to run.
  while (ioProgress.Running() > 0 && ZAVStandIn::Pump() > 0) {
  }
  ioProgress.Finish();
  Restore restore;
  if (ZAVStandIn::CurrentWindow() != windowBefore) restore.Window = ZAVStandIn::CurrentWindow();
  restore.LogsReplayed = ioProgress.Started() - startedBefore;
  restore.Failed = ioProgress.Failed() - failedBefore;
  restore.Unfinished = ioProgress.Running();
  restore.Streamer = streamer;
  return restore;
}

// The lazy-children host of --lazy-children, for the join's scope; none without the option.
std::optional<ZAVStandIn::ScopedLazyChildren> LazyChildrenOf(const Options& iOptions) {
  std::optional<ZAVStandIn::ScopedLazyChildren> lazy;
  if (iOptions.LazyChildren >= 0) lazy.emplace(iOptions.LazyChildren);
  return lazy;
}

std::string Plural(long iCount, const char* iOne, const char* iMany) {
  return std::to_string(iCount) + " " + (iCount == 1 ? iOne : iMany);
}

std::string DescribeCapture(const Capture& iCapture) {
  const LayoutCounts counts = CountLayout(iCapture.Stream.data(), iCapture.Stream.size());
  std::string text = Plural(counts.Logs, "log", "logs") + ", ";
  if (iCapture.Result == S_FALSE)
    text +=
        "no expansion section (the window shows no navigation tree; StreamDataStructure "
        "answered S_FALSE)";
  else
    text += Plural(counts.Records, "path record", "path records");
  bool exact = false;
  ExactTrailer(iCapture.Stream.data(), iCapture.Stream.size(), exact);
  if (exact) text += " with their exact paths";
  return text + "; type " + iCapture.Type + ", manager " + iCapture.Manager;
}

// The streamer's byte form of a session.
const uint8_t* FormOf(const Session& iSession) {
  return iSession.Data.data() + iSession.StreamOffset;
}
size_t FormSize(const Session& iSession) {
  return iSession.Data.size() - iSession.StreamOffset;
}

// A session of that type and byte form in its file form, as share would write it and join read
// it; its items are read off its bytes, not listed, and the restore checks them.
Session SessionOf(const std::string& iType, const uint8_t* iForm, size_t iSize, const char* iWhat) {
  Session session;
  session.Data = EncodeSession(iType, std::vector<uint8_t>(iForm, iForm + iSize));
  std::string error;
  if (session.Data.size() > kMaxSessionSize) error = SizeFault();
  if (error.empty())
    DecodeHeader(session.Data.data(), session.Data.size(), session.Type, session.StreamOffset,
                 &error);
  if (!error.empty())
    throw Failure(kExitModuleFailure, std::string(iWhat) + " does not read back: " + error);
  return session;
}

// The window's tree in the scene format, a line at a time.
void PutTree(ZAVFrmWindow* iWindow, std::vector<unsigned> iRootFlags = {}) {
  TreeLines lines(iWindow, std::move(iRootFlags));
  for (std::string line; lines.Next(line);) Put(Stream::Out, line + "\n");
}

long ExpandedCount(ZAVFrmWindow* iWindow) {
  long count = 0;
  if (iWindow)
    for (ZAVStandIn::NodeView root : ZAVStandIn::TreeRoots(iWindow))
      ZAVStandIn::VisitSubtree(root, [&](ZAVStandIn::NodeView iNode, int) {
        count += iNode.IsExpanded() ? 1 : 0;
        return true;
      });
  return count;
}

LineSource SourceOf(TreeLines& ioLines) {
  return LineSource{[&ioLines](std::string& oLine) { return ioLines.Next(oLine); },
                    [&ioLines] { ioLines.Rewind(); }};
}

// Both trees side by side, a line of one paired with the line of the same node in the other:
// nodes are paired by key, labels and places from the root (iLeftIndex and iRightIndex, made
// with one TreeIds). The lines are read off the windows as they are printed.
void PutTreesSideBySide(const std::string& iLeftHeading, TreeLines& ioLeft,
                        const TreeIndex& iLeftIndex, const std::string& iRightHeading,
                        TreeLines& ioRight, const TreeIndex& iRightIndex, size_t iMaxColumn) {
  std::vector<int32_t> pairs = SameKeys(iLeftIndex, iRightIndex);
  KeepOrderedPairs(pairs);
  PutSideBySide(iLeftHeading, SourceOf(ioLeft), iRightHeading, SourceOf(ioRight), pairs,
                iRightIndex.Size(), iMaxColumn);
}

// The widest row of demo's columns: --width, else the terminal's, else 80.
size_t RowWidth(size_t iWidth) {
  if (iWidth > 0) return iWidth;
  struct winsize size = {};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

// The path as the user gave it, or relative to the working folder when it lies below it.
std::string ShownPath(const std::string& iPath) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return iPath;
  std::string prefix = std::string(cwd) + "/";
  return iPath.compare(0, prefix.size(), prefix) == 0 ? iPath.substr(prefix.size()) : iPath;
}

}  // namespace

std::string DescribeResult(HRESULT iResult) {
  struct Name {
    HRESULT Value;
    const char* Text;
  };
  static const Name kNames[] = {{S_OK, "S_OK"},
                                {S_FALSE, "S_FALSE"},
                                {E_FAIL, "E_FAIL"},
                                {E_INVALIDARG, "E_INVALIDARG"},
                                {E_NOTIMPL, "E_NOTIMPL"},
                                {E_NOINTERFACE, "E_NOINTERFACE"},
                                {E_OUTOFMEMORY, "E_OUTOFMEMORY"}};
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(iResult));
  for (const Name& name : kNames)
    if (name.Value == iResult) return std::string(name.Text) + " (" + hex + ")";
  return hex;
}

int RunShare(const Options& iOptions, const std::string& iScenePath, const std::string& iOutPath,
             bool iForce) {
  ZAVStandIn::Scene scene = LoadScene(iScenePath);
  Plugin plugin(iOptions);
  ZAVStandIn::Desktop desktop;
  ScopedDisplaySinks sinks;
  ZAVStandIn::OpenScene(scene);
  Capture capture;
  {
    const ScopedExactPaths exact(iOptions.ExactPaths);
    capture = CaptureCurrentEditor(iScenePath, plugin);
  }
  const std::vector<uint8_t> data = EncodeSession(capture.Type, capture.Stream);
  // Written only when join and dump will read it.
  if (data.size() > kMaxSessionSize)
    throw Failure(kExitUsage, iOutPath + ": cannot write: the session would be " +
                                  std::to_string(data.size()) + " bytes, larger than " +
                                  std::to_string(kMaxSessionSize >> 20) +
                                  " MiB, the largest session file");
  std::string error;
  if (!WriteSessionFile(iOutPath, data, iForce, &error)) throw Failure(kExitUsage, error);
  // A status line, on standard error as every other: standard output holds data only (the
  // session with -o -).
  const bool toStdout = NamesStandardOutput(iOutPath);
  Put(Stream::Err, "shared " + iScenePath + " into " + (toStdout ? "standard output" : iOutPath) +
                       ": " + DescribeCapture(capture) + "\n");
  return kExitSuccess;
}

int RunJoin(const Options& iOptions, const std::string& iSessionPath, bool iReport) {
  Session session = LoadSession(iSessionPath);
  const std::string name = InputName(iSessionPath);
  Plugin plugin(iOptions);
  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  ScopedDisplaySinks sinks;
  const std::optional<ZAVStandIn::ScopedLazyChildren> lazy = LazyChildrenOf(iOptions);
  Restore restore = RestoreSession(session, name, sinks.Progress());
  PutTree(restore.Window);
  if (iReport) {
    // From the session and the restored tree alone: records name nodes by label path.
    TreeIds ids;
    const TreeIndex index(restore.Window, ids);
    const SessionRecords records(FormOf(session), FormSize(session));
    // With a valid trailer the plug-in restored by exact paths: each record names one node.
    bool exact = false;
    const std::vector<std::vector<int32_t>> ordinals =
        ExactTrailer(FormOf(session), FormSize(session), exact);
    const RecordNames names =
        exact ? ExactNames(records, ordinals, restore.Window ? &index : nullptr, ids)
              : RecordNames();
    RestoreReport report =
        ReportRestore(records, restore.Window ? &index : nullptr, ids, exact ? &names : nullptr);
    if (exact) MarkExactPaths(report, names);
    PutReport(report);
    const long endsBefore = sinks.EndsBeforeShown("Restore-Cut-Short");
    if (endsBefore >= 0)
      Put(Stream::Out,
          "# stopped: the restore reached its work limit with " + std::to_string(endsBefore) +
              " of " + Plural(restore.LogsReplayed, "replay", "replays") +
              " ended, and expanded nothing more: " +
              (exact ? "following the session's exact paths"
                     : "its records repeat labels along their paths, so matching them by label") +
              " costs more than a session of its size may take" +
              (exact ? "" : "; shared with --exact-paths, such a tree is restored in full") + "\n");
  }
  if (!restore.Window) {
    Put(Stream::Err, "joined " + name +
                         ": nothing to restore (the session holds no log, so no window was "
                         "opened)\n");
    return kExitSuccess;
  }
  // The last line: of the logs handed over, those whose replay failed (the first of them told on
  // their own line as they ended) or never ended. A failed replay is the service's answer, not
  // the module's: the join still succeeded.
  std::vector<std::string> outcomes;
  if (restore.Failed > 0) outcomes.push_back(std::to_string(restore.Failed) + " failed");
  if (restore.Unfinished > 0)
    outcomes.push_back(std::to_string(restore.Unfinished) + " never ended");
  // The plug-in tells, in a notification of its own, that its expansion restore reached its
  // work limit and stopped.
  if (sinks.Shown("Restore-Cut-Short")) outcomes.push_back("expansion restore cut short");
  std::string said = "joined " + name + ": " + Plural(restore.LogsReplayed, "log", "logs") +
                     " replayed into a new window";
  for (size_t i = 0; i < outcomes.size(); ++i) said += (i ? ", " : " (") + outcomes[i];
  if (!outcomes.empty()) said += ")";
  Put(Stream::Err,
      said + ", " + Plural(ExpandedCount(restore.Window), "node", "nodes") + " expanded\n");
  return kExitSuccess;
}

int RunDump(const std::string& iSessionPath) {
  Session session = LoadSession(iSessionPath);
  PutDump(session);
  return kExitSuccess;
}

int RunDemo(const Options& iOptions, const std::string& iScenePath, size_t iWidth) {
  const std::string scenePath = ShownPath(iScenePath);
  ZAVStandIn::Scene scene = LoadScene(iScenePath);
  Plugin plugin(iOptions);
  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  ScopedDisplaySinks sinks;
  ZAVFrmWindow* shared = ZAVStandIn::OpenScene(scene);
  const long sceneRoots = scene.RootCount();
  Put(Stream::Out, "demo: sharing " + scenePath + " (" + Plural(sceneRoots, "root", "roots") +
                       ", " + Plural(long(scene.Nodes.size()), "node", "nodes") +
                       "), then joining the session in this process\n");
  // The window holds the tree from here on; of the scene only its roots' flags are shown.
  std::vector<unsigned> rootFlags;
  for (const ZAVStandIn::SceneNode& node : scene.Nodes)
    if (node.Depth == 0) rootFlags.push_back(node.Flags);
  scene = ZAVStandIn::Scene();

  Capture capture;
  try {
    const ScopedExactPaths exact(iOptions.ExactPaths);
    capture = CaptureCurrentEditor(scenePath, plugin);
  } catch (const Failure&) {
    Put(Stream::Out, "\nshared: " + scenePath + "\n");
    PutTree(shared, rootFlags);
    throw;
  }
  Put(Stream::Out, "captured: " + DescribeCapture(capture) + "\n");
  // What the demo shows of the shared tree is read off its window now: the window's tree goes
  // before the join, so that the two trees are not held at once.
  TreeIds ids;
  const TreeIndex sharedIndex(shared, ids);
  TreeLines sharedLines(shared, rootFlags);
  sharedLines.Keep();
  ZAVStandIn::RemoveAllRoots(shared);

  // The session goes through the file form in memory, as share and join would pass it on; the
  // streamer it is loaded into keeps the one copy of its bytes that is read from then on.
  Session session =
      SessionOf(capture.Type, capture.Stream.data(), capture.Stream.size(), "the captured session");
  capture.Stream = std::vector<uint8_t>();
  const std::optional<ZAVStandIn::ScopedLazyChildren> lazy = LazyChildrenOf(iOptions);
  Restore restore = RestoreSession(session, "the captured session", sinks.Progress(), true);
  const std::vector<uint8_t>& form = restore.Streamer->Bytes();
  bool exact = false;
  ExactTrailer(form.data(), form.size(), exact);
  // With --exact-paths, the same session without its trailer too: the label paths restore that
  // the exact one is shown beside.
  std::optional<Restore> byLabels;
  if (iOptions.ExactPaths && exact) {
    Session labels = SessionOf(session.Type, form.data(), BeforeTrailer(form.data(), form.size()),
                               "the captured session without its trailer");
    byLabels =
        RestoreSession(labels, "the captured session without its trailer", sinks.Progress(), true);
  }

  const TreeIndex restoredIndex(restore.Window, ids);
  const TreeIndex labelsIndex(byLabels ? byLabels->Window : nullptr, ids);
  // Two columns and the gap between them fill the row.
  const size_t row = RowWidth(iWidth);
  const size_t column = row > 5 ? (row - 4) / 2 : 1;
  TreeLines restoredLines(restore.Window);
  Put(Stream::Out, "\n");
  PutTreesSideBySide("shared: " + scenePath, sharedLines, sharedIndex,
                     restore.Window ? "restored: new window" : "restored: no window (no log)",
                     restoredLines, restoredIndex, column);
  Put(Stream::Out, "\n");
  if (byLabels) {
    TreeLines labelsLines(byLabels->Window);
    restoredLines.Rewind();
    PutTreesSideBySide("by label paths: new window", labelsLines, labelsIndex,
                       "by exact paths: new window", restoredLines, restoredIndex, column);
    Put(Stream::Out, "\n");
  }
  // The shared tree tells which node each record names: the recorded nodes, in the order the
  // capture wrote their records. The restored node of the same key is that node.
  const SessionRecords records(form.data(), form.size());
  std::vector<int32_t> recorded;  // the shared nodes the records name, in record order
  recorded.reserve(records.Size());
  for (size_t i = 0; i < sharedIndex.Size(); ++i)
    if (sharedIndex[i].Recorded) recorded.push_back(int32_t(i));
  auto namesIn = [&](const TreeIndex& iRestored) {
    RecordNames names;
    const std::vector<int32_t> same = SameKeys(sharedIndex, iRestored);
    names.Nodes.reserve(recorded.size());
    for (int32_t node : recorded) names.Nodes.push_back(same[size_t(node)]);
    names.Shown = [&](size_t iRecord) { return sharedIndex.Key(size_t(recorded[iRecord])); };
    return names;
  };
  const RecordNames names = namesIn(restoredIndex);
  const bool named = names.Nodes.size() == records.Size();
  RestoreReport report = ReportRestore(records, restore.Window ? &restoredIndex : nullptr, ids,
                                       named ? &names : nullptr);
  if (exact && named) MarkExactPaths(report, names);

  const LayoutCounts counts = CountLayout(form.data(), form.size());
  Put(Stream::Out, "summary\n");
  Put(Stream::Out, "  logs replayed:   " + std::to_string(restore.LogsReplayed) + " of the " +
                       std::to_string(counts.Logs) + " in the session (" +
                       Plural(sceneRoots, "root", "roots") + " in the scene)\n");
  Put(Stream::Out, "  restored by:     " + RuleText(report) + "\n");
  Put(Stream::Out, "  recorded nodes:  " + std::to_string(report.Records.size()) +
                       " (expanded, under expanded parents only)\n");
  Put(Stream::Out, "  ended expanded:  " + std::to_string(report.Count(Ended::Expanded)) + " of " +
                       std::to_string(report.Records.size()) + "\n");
  for (size_t r = 0; r < report.Records.size(); ++r) {
    const RecordOutcome& record = report.Records[r];
    if (record.State == Ended::Expanded && !report.CannotTellApart(r)) continue;
    const std::string remarks = Remarks(report, r);
    if (record.State == Ended::Expanded) {
      Put(Stream::Out,
          "  ambiguous:       " + report.Shown(r) + " (ended expanded; " + remarks + ")\n");
      continue;
    }
    const char* state = record.State == Ended::Collapsed     ? "collapsed"
                        : record.State == Ended::NotRestored ? "not restored"
                                                             : "unknown";
    Put(Stream::Out, "  not expanded:    " + report.Shown(r) + " (" + state +
                         (remarks.empty() ? "" : "; " + remarks) + ")\n");
  }
  for (const std::string& key : report.UnexplainedKeys())
    Put(Stream::Out, "  also expanded:   " + key + " (not recorded)\n");
  if (report.Unexplained > report.UnexplainedNodes.size())
    Put(Stream::Out, "  also expanded:   " +
                         std::to_string(report.Unexplained - report.UnexplainedNodes.size()) +
                         " more nodes (not recorded)\n");
  if (byLabels) {
    // The label paths restore of the same records, for comparison.
    const RecordNames labelNames = namesIn(labelsIndex);
    const RestoreReport labels =
        ReportRestore(records, byLabels->Window ? &labelsIndex : nullptr, ids,
                      labelNames.Nodes.size() == records.Size() ? &labelNames : nullptr);
    Put(Stream::Out, "  by label paths:  " + std::to_string(labels.Count(Ended::Expanded)) +
                         " of " + std::to_string(labels.Records.size()) + " ended expanded, " +
                         Plural(long(labels.ExpandedUnnamed()), "node", "nodes") +
                         " expanded that no record names\n");
  }
  if (restore.Failed > 0)
    Put(Stream::Out, "  failed:          " + Plural(restore.Failed, "replay", "replays") + "\n");
  if (restore.Unfinished > 0)
    Put(Stream::Out,
        "  unfinished:      " + Plural(restore.Unfinished, "replay", "replays") + "\n");
  return kExitSuccess;
}

}  // namespace CollabHost
