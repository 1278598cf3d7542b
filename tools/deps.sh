#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# `make deps`: looks for the tools and headers that the builds, the tests, the sanitizer runs, the
# benchmarks, the fuzz targets and clang-tidy need, and names the Debian package of each one
# missing. As root it installs those with apt-get; otherwise it prints the apt-get lines to run
# and fails. Then it checks the versions: CMake 3.25 or later (the presets' schema), and
# clang-format 14, whose form `make test` checks (another version may format details otherwise).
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

# The versions of the tools found, checked once they are there.
versions() {
  local cmake_version format_version
  cmake_version=$(cmake --version | sed -n '1s/^cmake version \([0-9.]*\).*/\1/p')
  if ! printf '3.25\n%s\n' "$cmake_version" | sort -V -C; then
    echo "deps: CMake ${cmake_version:-of an unknown version} found, 3.25 or later needed" >&2
    exit 1
  fi
  format_version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
  if [ "$format_version" != 14 ]; then
    echo "deps: clang-format ${format_version:-of an unknown version} found, 14 needed" \
      "(Debian 12's clang-format; the form of .clang-format is checked with it)" >&2
    exit 1
  fi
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
wants clang-tidy command -v clang-tidy
wants man-db command -v man

if [ ${#missing[@]} = 0 ]; then
  versions
  exit 0
fi
if [ "$(id -u)" = 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  versions
else
  echo "missing: ${missing[*]}; run:"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  exit 1
fi
