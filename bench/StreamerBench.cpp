// Streamer: save and load, with full validation, of a session of about 100 MiB, against memcpy of
// the same bytes.
#include <cstring>
#include <memory>

#include "BenchSuite.h"
#include "BenchSupport.h"

namespace JORBench {
namespace {

using ZAVStandIn::Streamer_var;

// A captured session of about 100 MiB: one log of 1.1 million nodes, and records of up to seven
// labels.
const char kSessionShape[] = "s100m";

void Report(benchmark::State& ioState, size_t iBytes) {
  ioState.counters["stream_bytes"] = double(iBytes);
  ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(iBytes));
}

void Save(benchmark::State& ioState) {
  const std::vector<uint8_t>& session = SessionOf(Shape(kSessionShape));
  Streamer_var streamer = LoadedStreamer(session);
  for (auto _ : ioState) {
    std::vector<uint8_t> bytes = streamer->Save();
    benchmark::DoNotOptimize(bytes.data());
  }
  Report(ioState, session.size());
}

// What Save does at the least: a new buffer of the same size, filled by memcpy.
void SaveMemcpy(benchmark::State& ioState) {
  const std::vector<uint8_t>& session = SessionOf(Shape(kSessionShape));
  for (auto _ : ioState) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[session.size()]);
    std::memcpy(bytes.get(), session.data(), session.size());
    benchmark::DoNotOptimize(bytes.get());
    benchmark::ClobberMemory();
  }
  Report(ioState, session.size());
}

void Load(benchmark::State& ioState) {
  const std::vector<uint8_t>& session = SessionOf(Shape(kSessionShape));
  // Loaded once before timing, so that every timed load reuses the streamer's buffer.
  Streamer_var streamer = LoadedStreamer(session);
  for (auto _ : ioState) {
    if (FAILED(streamer->Load(session.data(), session.size()))) {
      ioState.SkipWithError("the session was rejected");
      break;
    }
    benchmark::ClobberMemory();
  }
  Report(ioState, session.size());
}

// What Load does at the least: memcpy into a buffer that is already there.
void LoadMemcpy(benchmark::State& ioState) {
  const std::vector<uint8_t>& session = SessionOf(Shape(kSessionShape));
  std::vector<uint8_t> bytes(session.size());
  for (auto _ : ioState) {
    std::memcpy(bytes.data(), session.data(), session.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  Report(ioState, session.size());
}

}  // namespace

void RegisterStreamerBenchmarks() {
  const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
      {"save", Save}, {"save_memcpy", SaveMemcpy}, {"load", Load}, {"load_memcpy", LoadMemcpy}};
  for (const auto& [name, run] : cases)
    benchmark::RegisterBenchmark(BenchName("streamer", name, "session100m").c_str(), run)
        ->MinTime(kMinSeconds)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace JORBench
