// SPDX-License-Identifier: Apache-2.0
// Peak and end-state resident memory of one capture or one restore, in a process of its own:
//   jor_bench_memory capture SHAPE FILE   captures the shape's tree, writes the session to FILE
//   jor_bench_memory session SHAPE FILE   writes the shape's session to FILE, no probe
//   jor_bench_memory restore FILE [NAME]  restores FILE into a new window, completions drained
//   jor_bench_memory module SHAPE FILE    FILE holds SHAPE's session: its restore and the host's
//                                         part alone (the replayed tree and the label list), each
//                                         in a child process; the module's bytes a node are the
//                                         difference of their end states over the tree's nodes
//   jor_bench_memory hostile FAMILY BYTES FILE
// The peak is the high-water mark of the resident set during the operation alone, less what was
// resident before it (the opened tree, or the loaded session); the end state is what is resident
// once it has returned, with what it made still held, free heap pages handed back first
// (malloc_trim), less the same. It prints one JSON object and the ratio line of the operation,
// with its target where it has one.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchSides.h"
#include "BenchSupport.h"

namespace {

// The targets, by ratio name; a ratio not named here is reported only.
double TargetOf(const std::string& iRatio) {
  static const std::pair<const char*, double> kTargets[] = {
      {"capture_peak_vs_stream", 2},
      {"restore_peak_vs_stream_n1e5", 4},
      {"restore_peak_vs_stream_n1e6", 4},
      {"restore_module_bytes_per_node_n1e4", 32},
      {"restore_module_bytes_per_node_n1e5", 32},
      {"restore_module_bytes_per_node_n1e6", 32}};
  for (const auto& [name, target] : kTargets)
    if (iRatio == name) return target;
  return 0;
}

void PrintRatio(const std::string& iRatio, double iValue) {
  const double target = TargetOf(iRatio);
  if (target > 0)
    std::printf("ratio %s: %.3f (target <= %g: %s)\n", iRatio.c_str(), iValue, target,
                iValue <= target ? "met" : "missed");
  else
    std::printf("ratio %s: %.3f (reported)\n", iRatio.c_str(), iValue);
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusBytes(const char* iField) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(iField);
  while (std::getline(status, line))
    if (line.compare(0, length, iField) == 0 && line.size() > length && line[length] == ':')
      return std::stol(line.substr(length + 1)) * 1024;
  return -1;
}

// Lets the high-water mark start again from the current resident set; false when the kernel
// does not offer it, and the peak is then that of the whole process.
bool ResetPeak() {
  const int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return false;
  const bool written = write(fd, "5", 1) == 1;
  close(fd);
  return written;
}

long MaxRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024;
}

// What an operation added to the resident set: at its peak, and at its end.
struct Added {
  long Peak = -1;
  long End = -1;
};

struct Probe {
  long Before = 0;
  bool Reset = false;
  std::chrono::steady_clock::time_point Started;

  void Start() {
    malloc_trim(0);
    Before = StatusBytes("VmRSS");
    Reset = ResetPeak();
    Started = std::chrono::steady_clock::now();
  }

  // Prints the JSON object and the ratio line of the peak (none for an empty iRatio). Call it
  // while what the operation made is still alive: the end state counts it.
  Added Finish(const char* iOperation, const std::string& iRatio, const std::string& iInput,
               size_t iStreamBytes) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    const long peak = Reset ? StatusBytes("VmHWM") : MaxRssBytes();
    const long untrimmed = StatusBytes("VmRSS");
    // Free heap pages left by transients (the replay's logs) go back as they did before Start.
    malloc_trim(0);
    const long end = StatusBytes("VmRSS");
    const Added added{peak - Before, end - Before};
    std::printf(
        "{\"operation\": \"%s\", \"input\": \"%s\", \"stream_bytes\": %zu, "
        "\"resident_before\": %ld, \"peak_resident\": %ld, \"peak_added\": %ld, "
        "\"process_max_rss\": %ld, \"peak_reset\": %s, \"seconds\": %.6f, "
        "\"resident_end_untrimmed\": %ld, \"resident_end\": %ld, \"end_added\": %ld}\n",
        iOperation, iInput.c_str(), iStreamBytes, Before, peak, added.Peak, MaxRssBytes(),
        Reset ? "true" : "false", seconds, untrimmed, end, added.End);
    if (!iRatio.empty()) PrintRatio(iRatio, double(added.Peak) / double(iStreamBytes));
    return added;
  }
};

bool Write(const std::vector<uint8_t>& iBytes, const char* iFile) {
  std::ofstream out(iFile, std::ios::binary);
  out.write(reinterpret_cast<const char*>(iBytes.data()), std::streamsize(iBytes.size()));
  if (!out) std::fprintf(stderr, "%s: cannot write\n", iFile);
  return bool(out);
}

int Capture(const std::string& iShape, const char* iFile) {
  const JORBench::TreeShape& shape = JORBench::Shape(iShape);
  ZAVStandIn::Desktop desktop;
  {
    const ZAVStandIn::Scene scene = JORBench::MakeScene(shape);
    ZAVStandIn::OpenScene(scene);
  }
  ZAVVar<ZAVEUNIDataStructureToStream> toStream = JORSupport::NewCapturer();
  Probe probe;
  probe.Start();
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  if (JORBench::CaptureWithModule(*toStream, *streamer) != S_OK) {
    std::fprintf(stderr, "capture of %s failed\n", iShape.c_str());
    return 1;
  }
  probe.Finish("capture", "capture_peak_vs_stream", iShape, streamer->Bytes().size());
  return Write(streamer->Bytes(), iFile) ? 0 : 1;
}

std::vector<uint8_t> Read(const char* iFile) {
  std::ifstream in(iFile, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (!in.eof() && !in) throw std::runtime_error(std::string(iFile) + ": cannot read");
  return bytes;
}

// Answers what the restore added; the extension and its label list are alive at the end state.
Added Restore(const char* iFile, const std::string& iRatio) {
  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  ZAVStandIn::Streamer_var streamer;
  size_t size = 0;
  {
    const std::vector<uint8_t> bytes = Read(iFile);
    size = bytes.size();
    streamer = JORBench::LoadedStreamer(bytes);
  }
  ZAVVar<ZAVEUNIDataStructureFromStream> fromStream = JORSupport::NewRestorer();
  ZAVIBBStreamer_var handle(streamer.Get());
  Probe probe;
  probe.Start();
  fromStream->UnstreamDataStructure(handle);
  ZAVStandIn::Pump();
  return probe.Finish("restore", iRatio, iFile, size);
}

// The host's part of the restore of iFile alone: the replay, the label list, the visit of every
// node through the host's calls (JORBench::HostPartSideOf).
// Its label list is alive at the end state.
Added HostPart(const char* iFile, const JORBench::TreeShape& iShape) {
  std::unique_ptr<JORBench::Side> side;
  size_t size = 0;
  {
    const std::vector<uint8_t> bytes = Read(iFile);
    size = bytes.size();
    side = JORBench::HostPartSideOf(bytes, iShape);
  }
  side->Prepare();
  Probe probe;
  probe.Start();
  side->Run();
  const Added added = probe.Finish("host_part", "", iFile, size);
  const std::string fault = side->Finish();
  if (!fault.empty()) throw std::runtime_error(fault);
  return added;
}

// iProbe() in a child process of its own; its answer, or Added{} when the child failed.
template <class Probe>
Added InChild(Probe iProbe) {
  std::fflush(stdout);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(pipeEnds[0]);
    Added answer;
    try {
      answer = iProbe();
    } catch (const std::exception& iError) {
      std::fprintf(stderr, "%s\n", iError.what());
    }
    std::fflush(stdout);
    const bool sent = write(pipeEnds[1], &answer, sizeof answer) == ssize_t(sizeof answer);
    _exit(sent && answer.Peak >= 0 ? 0 : 1);
  }
  close(pipeEnds[1]);
  Added answer;
  if (read(pipeEnds[0], &answer, sizeof answer) != ssize_t(sizeof answer)) answer = {};
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : Added{};
}

// The module's own bytes compare end states: the host part's peak is its replay's transient,
// and the module's restore reads its label list before its deferred replay runs and expands in
// the replay's callbacks, so no moment of it matches the host part's "after the replay" and
// peaks reset there would still cover different work. Once both have returned, both hold the
// replayed tree expanded and a label list; the module's extension holds the rest.
int Module(const std::string& iShape, const char* iFile) {
  const JORBench::TreeShape& shape = JORBench::Shape(iShape);
  const Added restore = InChild([&] { return Restore(iFile, "restore_peak_vs_stream_" + iShape); });
  const Added host = InChild([&] { return HostPart(iFile, shape); });
  if (restore.Peak < 0 || host.Peak < 0) return 1;
  PrintRatio("restore_module_bytes_per_node_" + iShape,
             double(restore.End - host.End) / double(shape.Nodes()));
  return 0;
}

// Writes a hostile session of about iBytes to iFile, then restores it as `restore` does.
int Hostile(const char* iFamily, size_t iBytes, const char* iFile) {
  if (!Write(JORBench::HostileBytes(iFamily, iBytes), iFile)) return 1;
  return Restore(iFile, std::string("hostile_peak_vs_stream_") + iFamily).Peak < 0 ? 1 : 0;
}

int Run(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "capture" && argc == 4) return Capture(argv[2], argv[3]);
  if (mode == "session" && argc == 4)
    return Write(JORBench::SessionOf(JORBench::Shape(argv[2])), argv[3]) ? 0 : 1;
  if (mode == "restore" && (argc == 3 || argc == 4))
    return Restore(argv[2], argc == 4 ? std::string("restore_peak_vs_stream_") + argv[3]
                                      : std::string("restore_peak_vs_stream"))
               .Peak < 0;
  if (mode == "module" && argc == 4) return Module(argv[2], argv[3]);
  if (mode == "hostile" && argc == 5) return Hostile(argv[2], std::stoul(argv[3]), argv[4]);
  std::fprintf(stderr,
               "usage: %s capture SHAPE FILE | session SHAPE FILE | restore FILE [NAME] | module "
               "SHAPE FILE | hostile FAMILY BYTES FILE\n",
               argv[0]);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& iError) {
    std::fprintf(stderr, "%s\n", iError.what());
    return 1;
  }
}
