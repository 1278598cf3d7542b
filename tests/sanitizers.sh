#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The suite under the sanitizers, run by `make test` after the plain suite:
#  1. AddressSanitizer + UndefinedBehaviorSanitizer (clang, errors not recoverable): the whole suite
#     and the replay of every fuzz corpus file through the replay binaries, all with ctest;
#  2. ThreadSanitizer: the concurrency test alone (the target test_threads of the same project).
# Builds are lean (-O1, line tables, only what runs; the presets asan and tsan of CMakePresets.json)
# and use SANITIZER_JOBS (2) jobs.
#
#   ASAN_BUILD  build folder of step 1 (build-asan)
#   TSAN_BUILD  build folder of step 2 (build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."

ASAN_BUILD=${ASAN_BUILD:-build-asan}
TSAN_BUILD=${TSAN_BUILD:-build-tsan}
JOBS=${SANITIZER_JOBS:-2}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: suite and fuzz corpus replay"
cmake --preset asan -B "$ASAN_BUILD" >/dev/null
cmake --build "$ASAN_BUILD" -j "$JOBS"
(cd "$ASAN_BUILD" && ctest --output-on-failure -j "$JOBS")

echo "== ThreadSanitizer: the concurrency test"
# The same project, built for the one program that runs threads.
cmake --preset tsan -B "$TSAN_BUILD" >/dev/null
cmake --build "$TSAN_BUILD" -j "$JOBS" --target test_threads
(cd "$TSAN_BUILD" && ctest --output-on-failure -L tsan)
