// Capture: StreamDataStructure on generated trees, against a direct walk of the same stand-in
// nodes that writes the same items into the same kind of streamer.
#include "BenchSuite.h"
#include "BenchSupport.h"

namespace JORBench {
namespace {

using ZAVStandIn::Streamer;
using ZAVStandIn::Streamer_var;

const char* const kCaptureShapes[] = {"n1e3", "n1e4",    "n1e5",     "n1e6", "wide",
                                      "deep", "roots10", "roots100", "half"};

void Report(benchmark::State& ioState, const TreeShape& iShape, size_t iBytes) {
  ioState.counters["nodes"] = double(iShape.Nodes());
  ioState.counters["recorded"] = double(RecordedNodes(SceneOf(iShape)));
  ioState.counters["stream_bytes"] = double(iBytes);
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(iBytes));
}

void CaptureModule(benchmark::State& ioState, const TreeShape* iShape) {
  ZAVStandIn::Desktop desktop;
  ZAVStandIn::OpenScene(SceneOf(*iShape));
  ZAVVar<ZAVEUNIDataStructureToStream> toStream = JORSupport::NewCapturer();
  size_t bytes = 0;
  for (auto _ : ioState) {
    Streamer_var streamer = Streamer::Create();
    if (CaptureWithModule(*toStream, *streamer) != S_OK) {
      ioState.SkipWithError("StreamDataStructure did not answer S_OK");
      break;
    }
    bytes = streamer->Bytes().size();
  }
  Report(ioState, *iShape, bytes);
}

void CaptureDirectWalk(benchmark::State& ioState, const TreeShape* iShape) {
  ZAVStandIn::Desktop desktop;
  ZAVFrmWindow* window = ZAVStandIn::OpenScene(SceneOf(*iShape));
  {
    // The baseline only counts when it writes exactly what the module writes.
    Streamer_var module = Streamer::Create();
    Streamer_var direct = Streamer::Create();
    CaptureWithModule(*JORSupport::NewCapturer(), *module);
    CaptureDirect(window, *direct);
    if (module->Bytes() != direct->Bytes()) {
      ioState.SkipWithError("the direct capture writes other bytes than the module");
      return;
    }
  }
  size_t bytes = 0;
  for (auto _ : ioState) {
    Streamer_var streamer = Streamer::Create();
    CaptureDirect(window, *streamer);
    bytes = streamer->Bytes().size();
  }
  Report(ioState, *iShape, bytes);
}

}  // namespace

void RegisterCaptureBenchmarks() {
  for (const char* name : kCaptureShapes) {
    const TreeShape* shape = &Shape(name);
    benchmark::RegisterBenchmark(BenchName("capture", "module", name).c_str(), CaptureModule, shape)
        ->MinTime(kMinSeconds)
        ->Repetitions(CaptureRepetitions(shape->Nodes()))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName("capture", "direct", name).c_str(), CaptureDirectWalk,
                                 shape)
        ->MinTime(kMinSeconds)
        ->Repetitions(CaptureRepetitions(shape->Nodes()))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace JORBench
