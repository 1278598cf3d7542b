// SPDX-License-Identifier: Apache-2.0
// jor_bench_host SHAPE BYTES: the peak memory of collab-host's runs on a shape (HostSides.h).
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "HostSides.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s fanout|textless|roots|wellformed BYTES\n", argv[0]);
    return 2;
  }
  try {
    return JORBench::HostMemoryProbe(argv[1], std::strtod(argv[2], nullptr));
  } catch (const std::exception& iError) {
    std::fprintf(stderr, "jor_bench_host: %s\n", iError.what());
    return 1;
  }
}
