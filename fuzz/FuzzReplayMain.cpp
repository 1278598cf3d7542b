// SPDX-License-Identifier: Apache-2.0
// Plain main for the replay binaries: runs every file named, or found in a folder named, once
// through the target, as libFuzzer does when given files, and reports the slowest input. An
// input slower than the fuzzing time-out (JOR_REPLAY_LIMIT_MS, 1000) fails the replay, so that a
// time-out kept in a corpus stays fixed as a crash does.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize);

namespace {

std::vector<std::string> InputsOf(const char* iPath) {
  std::vector<std::string> inputs;
  std::error_code error;
  if (std::filesystem::is_directory(iPath, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(iPath))
      if (entry.is_regular_file()) inputs.push_back(entry.path().string());
    std::sort(inputs.begin(), inputs.end());
  } else {
    inputs.emplace_back(iPath);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  const char* limitText = std::getenv("JOR_REPLAY_LIMIT_MS");
  const double limitMs = limitText ? std::atof(limitText) : 1000;
  long count = 0;
  long tooSlow = 0;
  double slowestMs = 0;
  std::string slowest;
  for (int a = 1; a < argc; ++a) {
    for (const std::string& path : InputsOf(argv[a])) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return 2;
      }
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
      // A copy of exactly the input's size, so that a read past it is caught; never null, as
      // libFuzzer's.
      std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
      std::copy(bytes.begin(), bytes.end(), data.get());
      const auto start = std::chrono::steady_clock::now();
      LLVMFuzzerTestOneInput(data.get(), bytes.size());
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      if (ms > limitMs) {
        std::fprintf(stderr, "%s: %.0f ms, over the limit of %.0f ms\n", path.c_str(), ms, limitMs);
        ++tooSlow;
      }
      if (ms >= slowestMs) {
        slowestMs = ms;
        slowest = path;
      }
      ++count;
    }
  }
  std::printf("%s: replayed %ld input(s); slowest %.2f ms (%s)\n", argv[0], count, slowestMs,
              slowest.c_str());
  return count > 0 && tooSlow == 0 ? 0 : 1;
}
