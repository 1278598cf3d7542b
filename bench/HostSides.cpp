// SPDX-License-Identifier: Apache-2.0
// The program's sides: collab-host run as a user runs it, on scenes of one label and a regular
// one, with its output in files of a temporary folder; and the peak memory of its runs.
#include "HostSides.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace JORBench {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own under the system's temporary one, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "jor-bench-host-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    _Path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(_Path, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string Path(const std::string& iName) const { return (_Path / iName).string(); }

 private:
  fs::path _Path;
};

struct HostRun {
  int Status = -1;  // the exit status; -1 when the program did not end by itself
  long MaxResidentKiB = 0;
  double Seconds = 0;
};

// collab-host with iArgs, its standard output and error into iFolder's out.txt and err.txt.
HostRun RunHost(const std::vector<std::string>& iArgs, const Folder& iFolder) {
  std::vector<std::string> args = {COLLAB_HOST};
  args.insert(args.end(), iArgs.begin(), iArgs.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out = iFolder.Path("out.txt"), err = iFolder.Path("err.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  HostRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.MaxResidentKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  return run;
}

// The shape's scene and its shared session, in a folder of the set.
struct ShapeFiles {
  Folder Files;
  std::string Scene = Files.Path("shape.scene");
  std::string Session = Files.Path("shape.session");
  double SessionBytes = 0;

  ShapeFiles(const std::string& iShape, size_t iNodes) {
    std::ofstream(Scene, std::ios::binary) << HostScene(iShape, iNodes);
    const HostRun shared = RunHost({"share", Scene, "-o", Session}, Files);
    if (shared.Status != 0)
      throw std::runtime_error("share " + iShape + ": " + ReadAll(Files.Path("err.txt")));
    SessionBytes = double(fs::file_size(Session));
  }
};

// One or more runs of the program one after the other; each must end with status 0.
class ProgramSide : public Side {
 public:
  ProgramSide(std::shared_ptr<const ShapeFiles> iFiles, std::vector<std::vector<std::string>> iRuns)
      : _Files(std::move(iFiles)), _Runs(std::move(iRuns)) {}
  void Run() override {
    for (const std::vector<std::string>& args : _Runs) {
      if (RunHost(args, _Files->Files).Status == 0) continue;
      _Fault = args[0] + ": " + ReadAll(_Files->Files.Path("err.txt"));
      return;
    }
  }
  std::string Finish() override { return std::exchange(_Fault, std::string()); }
  double Bytes() const override { return _Files->SessionBytes; }

 private:
  std::shared_ptr<const ShapeFiles> _Files;
  std::vector<std::vector<std::string>> _Runs;
  std::string _Fault;
};

size_t TimedNodes(const std::string& iShape) {
  if (iShape == "fanout") return 200001;
  if (iShape == "roots") return size_t(2000) * 151;
  return 135000;
}

// Session bytes a node of the shape takes, about: its log line and its record.
double SessionBytesPerNode(const std::string& iShape) {
  if (iShape == "textless") return 19;
  if (iShape == "wellformed") return 62;
  return 23;
}

std::string Repeat(const std::string& iText, size_t iTimes) {
  std::string text;
  text.reserve(iText.size() * iTimes);
  for (size_t i = 0; i < iTimes; ++i) text += iText;
  return text;
}

}  // namespace

const std::vector<std::string>& HostShapes() {
  static const std::vector<std::string> kShapes = {"fanout", "roots", "wellformed"};
  return kShapes;
}

std::string HostScene(const std::string& iShape, size_t iNodes) {
  if (iShape == "fanout") return "+ R\n" + Repeat("  + L\n", iNodes - 1);
  if (iShape == "textless") return "+\n" + Repeat("  +\n", iNodes - 1);
  if (iShape == "roots") return Repeat("+ R\n" + Repeat("  + L\n", 150), iNodes / 151);
  if (iShape != "wellformed") throw std::invalid_argument("no host shape " + iShape);
  // A full tree of 32 children a node, four levels below the root, in pre-order up to iNodes.
  std::string scene;
  size_t made = 0;
  std::vector<int> left = {1};  // children still to make at each level
  while (made < iNodes && !left.empty()) {
    if (left.back() == 0) {
      left.pop_back();
      continue;
    }
    --left.back();
    scene += std::string(2 * (left.size() - 1), ' ') + "+ N" + std::to_string(made++) + "\n";
    if (left.size() < 5) left.push_back(32);
  }
  return scene;
}

SideSet HostSides(const std::string& iShape) {
  auto files = std::make_shared<const ShapeFiles>(iShape, TimedNodes(iShape));
  const std::string scene = files->Scene, session = files->Session;
  const std::string joined = files->Files.Path("joined.session");
  SideSet sides;
  const auto add = [&](const char* iVariant, std::vector<std::vector<std::string>> iRuns) {
    sides.push_back({BenchName("host", iVariant, iShape),
                     std::make_unique<ProgramSide>(files, std::move(iRuns))});
  };
  add("join", {{"join", session}});
  add("report", {{"join", "--report", session}});
  add("share_and_join", {{"share", scene, "-o", joined}, {"join", joined}});
  add("demo", {{"demo", "--width", "100", scene}});
  return sides;
}

int HostMemoryProbe(const std::string& iShape, double iBytes) {
  // A session just below the largest one join reads, when asked for.
  std::unique_ptr<ShapeFiles> files;
  for (double nodes = iBytes / SessionBytesPerNode(iShape); !files; nodes *= 0.97) {
    try {
      files = std::make_unique<ShapeFiles>(iShape, size_t(nodes));
    } catch (const std::runtime_error&) {
      if (nodes < 1000) throw;
    }
  }
  const double sceneBytes = double(fs::file_size(files->Scene));
  const std::string joined = files->Files.Path("joined.session");
  struct Probe {
    const char* Name;
    std::vector<std::string> Args;
    double Bytes;
  } probes[] = {
      {"join", {"join", files->Session}, files->SessionBytes},
      {"report", {"join", "--report", files->Session}, files->SessionBytes},
      {"share", {"share", files->Scene, "-o", joined}, sceneBytes},
      {"demo", {"demo", "--width", "100", files->Scene}, sceneBytes},
  };
  std::printf("host %s: session %.0f bytes, scene %.0f bytes\n", iShape.c_str(),
              files->SessionBytes, sceneBytes);
  int status = 0;
  for (const Probe& probe : probes) {
    const HostRun run = RunHost(probe.Args, files->Files);
    if (run.Status != 0) {
      std::fprintf(stderr, "%s: %s", probe.Name, ReadAll(files->Files.Path("err.txt")).c_str());
      status = 1;
      continue;
    }
    const double peak = double(run.MaxResidentKiB) * 1024;
    const double budget = 64 * probe.Bytes + 64.0 * (1 << 20);
    std::printf(
        "ratio host_peak_per_byte_%s_%s_%.0fm: %.2f (peak %.1f MiB, %.2f s; %s 64 B a byte + 64 "
        "MiB)\n",
        probe.Name, iShape.c_str(), files->SessionBytes / (1 << 20), peak / probe.Bytes,
        peak / (1 << 20), run.Seconds, peak <= budget ? "within" : "above");
  }
  return status;
}

}  // namespace JORBench
