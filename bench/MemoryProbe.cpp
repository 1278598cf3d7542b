// Peak resident memory of one capture or one restore, in a process of its own:
//   jor_bench_memory capture SHAPE FILE   captures the shape's tree, writes the session to FILE
//   jor_bench_memory restore FILE         restores FILE into a new window, completions drained
// The peak is the high-water mark of the resident set during the operation alone, less what was
// resident before it (the opened tree, or the loaded session); it prints one JSON object and the
// ratio line of the operation.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchSupport.h"

namespace {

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

  int Finish(const char* iOperation, const char* iRatio, const std::string& iInput,
             size_t iStreamBytes) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    const long peak = Reset ? StatusBytes("VmHWM") : MaxRssBytes();
    const long added = peak - Before;
    std::printf(
        "{\"operation\": \"%s\", \"input\": \"%s\", \"stream_bytes\": %zu, "
        "\"resident_before\": %ld, \"peak_resident\": %ld, \"peak_added\": %ld, "
        "\"process_max_rss\": %ld, \"peak_reset\": %s, \"seconds\": %.6f}\n",
        iOperation, iInput.c_str(), iStreamBytes, Before, peak, added, MaxRssBytes(),
        Reset ? "true" : "false", seconds);
    std::printf("ratio %s: %.3f\n", iRatio, double(added) / double(iStreamBytes));
    return 0;
  }
};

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
  const int answer =
      probe.Finish("capture", "capture_peak_vs_stream", iShape, streamer->Bytes().size());
  std::ofstream out(iFile, std::ios::binary);
  out.write(reinterpret_cast<const char*>(streamer->Bytes().data()),
            std::streamsize(streamer->Bytes().size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", iFile);
    return 1;
  }
  return answer;
}

int Restore(const char* iFile, const char* iRatio = "restore_peak_vs_stream") {
  ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
  ZAVStandIn::Streamer_var streamer;
  size_t size = 0;
  {
    std::ifstream in(iFile, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
      std::fprintf(stderr, "%s: cannot read\n", iFile);
      return 1;
    }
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

// Writes a hostile session of about iBytes to iFile, then restores it as `restore` does.
int Hostile(const char* iFamily, size_t iBytes, const char* iFile) {
  {
    const std::vector<uint8_t> bytes = JORBench::HostileBytes(iFamily, iBytes);
    std::ofstream out(iFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write\n", iFile);
      return 1;
    }
  }
  return Restore(iFile, (std::string("hostile_peak_vs_stream_") + iFamily).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "capture" && argc == 4) return Capture(argv[2], argv[3]);
  if (mode == "restore" && argc == 3) return Restore(argv[2]);
  if (mode == "hostile" && argc == 5) return Hostile(argv[2], std::stoul(argv[3]), argv[4]);
  std::fprintf(stderr, "usage: %s capture SHAPE FILE | restore FILE | hostile FAMILY BYTES FILE\n",
               argv[0]);
  return 2;
}
