// share, join, dump and demo: the host side of a collaboration session, run on the stand-in.
#include "CollabHost.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

void ThrowIfFailed(const char* iOperation, HRESULT iResult) {
  if (FAILED(iResult))
    throw Failure(kExitModuleFailure,
                  std::string(iOperation) + " failed: " + DescribeResult(iResult));
}

struct Capture {
  std::string Type;
  std::string Manager;
  HRESULT Result = S_OK;
  std::vector<uint8_t> Stream;
};

// What the framework does on the sharing side: the to-stream extension of the current editor,
// its type and manager name, then the stream.
Capture CaptureCurrentEditor() {
  ZAVFrmEditor* editor = ZAVFrmEditor::GetCurrentEditor();
  if (!editor) throw Failure(kExitModuleFailure, "no current editor to share");
  ZAVVar<ZAVIDataStructureToStream> toStream(
      ZAVStandIn::QueryExtension(ZAVBaseUnknown_var(editor), IID_ZAVIDataStructureToStream));
  if (!toStream)
    throw Failure(kExitModuleFailure,
                  "the plug-in offers no ZAVIDataStructureToStream on the current editor");
  Capture capture;
  ZAVString type;
  ThrowIfFailed("GetDataStructureType", toStream->GetDataStructureType(type));
  capture.Type = type.CastToCharPtr();
  if (!IsPlainIdentifier(capture.Type))
    throw Failure(kExitModuleFailure, "GetDataStructureType answered a type that cannot travel: " +
                                          QuoteText(capture.Type));
  ZAVString manager;
  ThrowIfFailed("GetManagerName", toStream->GetManagerName(manager));
  capture.Manager = manager.CastToCharPtr();

  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVIBBStreamer_var handle(streamer);
  capture.Result = toStream->StreamDataStructure(handle);
  ThrowIfFailed("StreamDataStructure", capture.Result);
  capture.Stream = streamer->Save();
  return capture;
}

struct Restore {
  ZAVFrmWindow* Window = nullptr;  // the restore window; null when none was opened
  int LogsReplayed = 0;            // logs handed to the scene-query service
  int Failed = 0;                  // replays that ended with a failure
  int Unfinished = 0;              // replays not ended when the queue ran dry
};

// What the framework does on the receiving side: the from-stream extension of an object of the
// announced late type, given the stream; then the event queue is pumped until no replay is left.
Restore RestoreSession(const Session& iSession, const std::string& iName,
                       ProgressDisplay& ioProgress) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  ZAVStandIn::StreamError error;
  if (FAILED(streamer->Load(iSession.Data.data() + iSession.StreamOffset,
                            iSession.Data.size() - iSession.StreamOffset, &error)))
    throw Failure(kExitUsage, iName + ": byte " +
                                  std::to_string(iSession.StreamOffset + error.Offset) + ": " +
                                  error.What);
  // What the restore did is read from what it showed: the window it made current, and the
  // progress display it starts for every log it hands to the scene-query service.
  ZAVFrmWindow* const windowBefore = ZAVStandIn::CurrentWindow();
  const int startedBefore = ioProgress.Started();
  const int failedBefore = ioProgress.Failed();
  {
    ZAVVar<ZAVIDataStructureFromStream> fromStream(ZAVStandIn::QueryExtension(
        ZAVStandIn::CreateLateTypeObject(iSession.Type.c_str()), IID_ZAVIDataStructureFromStream));
    if (!fromStream)
      throw Failure(kExitUsage, iName + ": byte " + std::to_string(kSessionMagic.size()) +
                                    ": no loaded plug-in restores the data-structure type \"" +
                                    iSession.Type + "\"");
    ZAVIBBStreamer_var handle(streamer);
    ThrowIfFailed("UnstreamDataStructure", fromStream->UnstreamDataStructure(handle));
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
  std::vector<ZAVStandIn::Streamer::Item> items;
  ZAVStandIn::Streamer::Inspect(iCapture.Stream.data(), iCapture.Stream.size(), &items);
  LayoutCounts counts = CountLayout(items);
  std::string text = Plural(counts.Logs, "log", "logs") + ", ";
  if (iCapture.Result == S_FALSE)
    text +=
        "no expansion section (the window shows no navigation tree; StreamDataStructure "
        "answered S_FALSE)";
  else
    text += Plural(counts.Records, "path record", "path records");
  return text + "; type " + iCapture.Type + ", manager " + iCapture.Manager;
}

std::vector<std::string> SplitLines(const std::string& iText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < iText.size()) {
    size_t end = iText.find('\n', start);
    if (end == std::string::npos) end = iText.size();
    lines.push_back(iText.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Both trees side by side, a line of one paired with the line of the same node in the other:
// nodes are paired by key, labels and places from the root (iLeftIndex and iRightIndex, made
// with one TreeIds).
std::string TreeSideBySide(const std::string& iLeftHeading, ZAVFrmWindow* iLeft,
                           const TreeIndex& iLeftIndex, const std::string& iRightHeading,
                           ZAVFrmWindow* iRight, const TreeIndex* iRightIndex) {
  std::vector<std::string> left = SplitLines(ZAVStandIn::FormatWindow(iLeft));
  std::vector<std::string> right =
      iRight ? SplitLines(ZAVStandIn::FormatWindow(iRight)) : std::vector<std::string>();
  auto keysOf = [](const TreeIndex* iIndex) {
    std::vector<int> keys;
    if (iIndex)
      for (const IndexedNode& node : iIndex->Nodes) keys.push_back(node.KeyId);
    return keys;
  };
  const std::vector<int> leftKeys = keysOf(&iLeftIndex);
  const std::vector<int> rightKeys = keysOf(iRightIndex);
  // The scene format gives every node one line, whatever its labels hold.
  return SideBySide(iLeftHeading, left, iRightHeading, right, PairLines(leftKeys, rightKeys));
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
  Capture capture = CaptureCurrentEditor();
  const std::vector<uint8_t> data = EncodeSession(capture.Type, capture.Stream);
  // Written only when join and dump will read it.
  if (data.size() > kMaxSessionSize)
    throw Failure(kExitUsage, iOutPath + ": cannot write: the session would be " +
                                  std::to_string(data.size()) + " bytes, larger than " +
                                  std::to_string(kMaxSessionSize >> 20) +
                                  " MiB, the largest session file");
  std::string error;
  if (!WriteSessionFile(iOutPath, data, iForce, &error)) throw Failure(kExitUsage, error);
  // Standard output that holds the session gets nothing else.
  const bool toStdout = iOutPath == "-";
  Put(toStdout ? Stream::Err : Stream::Out, "shared " + iScenePath + " into " +
                                                (toStdout ? "standard output" : iOutPath) + ": " +
                                                DescribeCapture(capture) + "\n");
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
  if (iReport) {
    // From the session and the restored tree alone: records name nodes by label path.
    TreeIds ids;
    const ZAVStandIn::Scene restored =
        restore.Window ? ZAVStandIn::SceneOfWindow(restore.Window) : ZAVStandIn::Scene();
    const TreeIndex index = IndexTree(restored, ids);
    Put(Stream::Out, (restore.Window ? ZAVStandIn::FormatWindow(restore.Window) : std::string()) +
                         FormatReport(ReportRestore(SessionRecords(session),
                                                    restore.Window ? &index : nullptr, ids)));
  }
  if (!restore.Window) {
    Put(Stream::Err, "joined " + name +
                         ": nothing to restore (the session holds no log, so no window was "
                         "opened)\n");
    return kExitSuccess;
  }
  if (!iReport) Put(Stream::Out, ZAVStandIn::FormatWindow(restore.Window));
  // The last line: of the logs handed over, those whose replay failed (each told on its own line
  // as it ended) or never ended. A failed replay is the service's answer, not the module's: the
  // join still succeeded.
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
      said + ", " +
          Plural(long(ZAVStandIn::ExpandedNodes(restore.Window).size()), "node", "nodes") +
          " expanded\n");
  return kExitSuccess;
}

int RunDump(const std::string& iSessionPath) {
  Session session = LoadSession(iSessionPath);
  Put(Stream::Out, DumpSession(session));
  return kExitSuccess;
}

int RunDemo(const Options& iOptions, const std::string& iScenePath) {
  const std::string scenePath = ShownPath(iScenePath);
  ZAVStandIn::Scene scene = LoadScene(iScenePath);
  Plugin plugin(iOptions);
  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  ScopedDisplaySinks sinks;
  ZAVFrmWindow* shared = ZAVStandIn::OpenScene(scene);
  Put(Stream::Out, "demo: sharing " + scenePath + " (" +
                       Plural(scene.RootCount(), "root", "roots") + ", " +
                       Plural(long(scene.Nodes.size()), "node", "nodes") +
                       "), then joining the session in this process\n");

  Capture capture;
  try {
    capture = CaptureCurrentEditor();
  } catch (const Failure&) {
    Put(Stream::Out, "\nshared: " + scenePath + "\n" + ZAVStandIn::FormatWindow(shared));
    throw;
  }
  Put(Stream::Out, "captured: " + DescribeCapture(capture) + "\n");

  // The session goes through the file form in memory, as share and join would pass it on.
  Session session;
  std::string error;
  if (!DecodeSession(EncodeSession(capture.Type, capture.Stream), session, &error))
    throw Failure(kExitModuleFailure, "the captured session does not read back: " + error);
  const std::optional<ZAVStandIn::ScopedLazyChildren> lazy = LazyChildrenOf(iOptions);
  Restore restore = RestoreSession(session, "the captured session", sinks.Progress());

  TreeIds ids;
  const ZAVStandIn::Scene sharedTree = ZAVStandIn::SceneOfWindow(shared);
  const TreeIndex sharedIndex = IndexTree(sharedTree, ids);
  const ZAVStandIn::Scene restoredTree =
      restore.Window ? ZAVStandIn::SceneOfWindow(restore.Window) : ZAVStandIn::Scene();
  const TreeIndex restoredIndex = IndexTree(restoredTree, ids);
  Put(Stream::Out,
      "\n" +
          TreeSideBySide("shared: " + scenePath, shared, sharedIndex,
                         restore.Window ? "restored: new window" : "restored: no window (no log)",
                         restore.Window, restore.Window ? &restoredIndex : nullptr) +
          "\n");

  // The shared tree tells which node each record names: the recorded nodes, in the order the
  // capture wrote their records. The restored node of the same key is that node.
  const std::vector<std::vector<std::string>> records = SessionRecords(session);
  RecordNames names;
  std::unordered_map<int, int> restoredOfKey;
  for (size_t i = 0; i < restoredIndex.Nodes.size(); ++i)
    restoredOfKey.emplace(restoredIndex.Nodes[i].KeyId, int(i));
  for (size_t i = 0; i < sharedIndex.Nodes.size(); ++i) {
    if (!sharedIndex.Nodes[i].Recorded) continue;
    auto found = restoredOfKey.find(sharedIndex.Nodes[i].KeyId);
    names.Nodes.push_back(found == restoredOfKey.end() ? -1 : found->second);
    names.Shown.push_back(sharedIndex.Key(i));
  }
  const RestoreReport report =
      ReportRestore(records, restore.Window ? &restoredIndex : nullptr, ids,
                    names.Nodes.size() == records.size() ? &names : nullptr);

  LayoutCounts counts = CountLayout(session.Items);
  std::string summary = "summary\n";
  summary += "  logs replayed:   " + std::to_string(restore.LogsReplayed) + " of the " +
             std::to_string(counts.Logs) + " in the session (" +
             Plural(scene.RootCount(), "root", "roots") + " in the scene)\n";
  summary += "  recorded nodes:  " + std::to_string(report.Records.size()) +
             " (expanded, under expanded parents only)\n";
  summary += "  ended expanded:  " + std::to_string(report.Count(Ended::Expanded)) + " of " +
             std::to_string(report.Records.size()) + "\n";
  for (const RecordOutcome& record : report.Records) {
    const std::string remarks = Remarks(record);
    if (record.State == Ended::Expanded) {
      if (!remarks.empty())
        summary += "  ambiguous:       " + record.Path + " (ended expanded; " + remarks + ")\n";
      continue;
    }
    const char* state = record.State == Ended::Collapsed     ? "collapsed"
                        : record.State == Ended::NotRestored ? "not restored"
                                                             : "unknown";
    summary += "  not expanded:    " + record.Path + " (" + state +
               (remarks.empty() ? "" : "; " + remarks) + ")\n";
  }
  for (const std::string& key : report.UnexplainedKeys)
    summary += "  also expanded:   " + key + " (not recorded)\n";
  if (report.Unexplained > report.UnexplainedKeys.size())
    summary +=
        "  also expanded:   " + std::to_string(report.Unexplained - report.UnexplainedKeys.size()) +
        " more nodes (not recorded)\n";
  if (restore.Failed > 0)
    summary += "  failed:          " + Plural(restore.Failed, "replay", "replays") + "\n";
  if (restore.Unfinished > 0)
    summary += "  unfinished:      " + Plural(restore.Unfinished, "replay", "replays") + "\n";
  Put(Stream::Out, summary);
  return kExitSuccess;
}

}  // namespace CollabHost
