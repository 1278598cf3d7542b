// Capture: StreamDataStructure on generated trees, against a direct walk of the same stand-in
// nodes that writes the same items into the same kind of streamer. Both sides start the same
// way: one untimed capture of each, whose bytes must agree, and then timed captures, each into a
// new streamer. Page faults per run are reported beside the times.
#include "BenchSuite.h"
#include "BenchSupport.h"

namespace JORBench {
namespace {

using ZAVStandIn::Streamer;
using ZAVStandIn::Streamer_var;

// n1e4 to n1e6 are the points of the capture exponent.
const char* const kCaptureShapes[] = {"n1e3", "n1e4", "n2e4", "n5e4",    "n1e5",     "n2e5", "n5e5",
                                      "n1e6", "wide", "deep", "roots10", "roots100", "half"};

void Report(benchmark::State& ioState, const TreeShape& iShape, size_t iBytes, long iFaults) {
  ioState.counters["nodes"] = double(iShape.Nodes());
  ioState.counters["recorded"] = double(RecordedNodes(SceneOf(iShape)));
  ioState.counters["stream_bytes"] = double(iBytes);
  ioState.counters["page_faults"] =
      benchmark::Counter(double(iFaults), benchmark::Counter::kAvgIterations);
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(iBytes));
}

// The untimed start of both sides: a capture by the module and one by the direct walk. The
// baseline only counts when it writes exactly what the module writes.
bool SameBytes(benchmark::State& ioState, ZAVFrmWindow* iWindow,
               ZAVEUNIDataStructureToStream& iToStream) {
  Streamer_var module = Streamer::Create();
  Streamer_var direct = Streamer::Create();
  if (CaptureWithModule(iToStream, *module) != S_OK) {
    ioState.SkipWithError("StreamDataStructure did not answer S_OK");
    return false;
  }
  CaptureDirect(iWindow, *direct);
  if (module->Bytes() != direct->Bytes()) {
    ioState.SkipWithError("the direct capture writes other bytes than the module");
    return false;
  }
  return true;
}

void CaptureModule(benchmark::State& ioState, const TreeShape* iShape) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(SceneOf(*iShape));
  ZAVVar<ZAVEUNIDataStructureToStream> toStream = JORSupport::NewCapturer();
  if (!SameBytes(ioState, window, *toStream)) return;
  size_t bytes = 0;
  const long faults = MinorFaults();
  for (auto _ : ioState) {
    Streamer_var streamer = Streamer::Create();
    if (CaptureWithModule(*toStream, *streamer) != S_OK) {
      ioState.SkipWithError("StreamDataStructure did not answer S_OK");
      break;
    }
    bytes = streamer->Bytes().size();
  }
  Report(ioState, *iShape, bytes, MinorFaults() - faults);
}

void CaptureDirectWalk(benchmark::State& ioState, const TreeShape* iShape) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(SceneOf(*iShape));
  if (!SameBytes(ioState, window, *JORSupport::NewCapturer())) return;
  size_t bytes = 0;
  const long faults = MinorFaults();
  for (auto _ : ioState) {
    Streamer_var streamer = Streamer::Create();
    CaptureDirect(window, *streamer);
    bytes = streamer->Bytes().size();
  }
  Report(ioState, *iShape, bytes, MinorFaults() - faults);
}

}  // namespace

void RegisterCaptureBenchmarks() {
  for (const char* name : kCaptureShapes) {
    RegisterTimed(BenchName("capture", "module", name), CaptureModule, &Shape(name),
                  kCaptureRepetitions);
    RegisterTimed(BenchName("capture", "direct", name), CaptureDirectWalk, &Shape(name),
                  kCaptureRepetitions);
  }
}

}  // namespace JORBench
