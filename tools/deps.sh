#!/usr/bin/env bash
# `make deps`: looks for the tools and headers that the builds, the tests, the sanitizer runs, the
# benchmarks and the fuzz targets need, and names the Debian package of each one missing. As root
# it installs those with apt-get; otherwise it prints the apt-get lines to run and fails.
#
#   deps.sh          what `make test`, `make demo`, `make bench`, `make fuzz` and `make format`
#                    need
#   deps.sh tidy     also clang-tidy, for `make tidy`
set -euo pipefail

missing=()

# wants PACKAGE COMMAND...: PACKAGE is missing when COMMAND fails.
wants() {
  local package=$1
  shift
  if ! "$@" >/dev/null 2>&1; then missing+=("$package"); fi
}

# A header that the C++ compiler finds.
header() {
  printf '#include <%s>\n' "$1" | g++ -std=c++17 -E -x c++ - -o /dev/null
}

# The sanitizer and libFuzzer runtimes of clang.
clang_runtimes() {
  local dir
  dir=$(clang++ -print-resource-dir)
  compgen -G "$dir/lib/linux/libclang_rt.asan-*.a" && compgen -G "$dir/lib/linux/libclang_rt.fuzzer-*.a"
}

wants cmake command -v cmake
wants ninja-build command -v ninja
wants g++ command -v g++
wants clang command -v clang++
wants libclang-rt-14-dev clang_runtimes
wants libgtest-dev header gtest/gtest.h
wants libgmock-dev header gmock/gmock.h
wants libbenchmark-dev header benchmark/benchmark.h
wants clang-format command -v clang-format
if [ "${1:-}" = tidy ]; then wants clang-tidy command -v clang-tidy; fi

[ ${#missing[@]} = 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
else
  echo "missing: ${missing[*]}; run:"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  exit 1
fi
