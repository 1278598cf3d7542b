#!/usr/bin/env bash
# The suite under the sanitizers, run by `make test` after the plain suite:
#  1. AddressSanitizer + UndefinedBehaviorSanitizer (clang, errors not recoverable): the whole suite
#     and the replay of every fuzz corpus file through the replay binaries, all with ctest;
#  2. ThreadSanitizer: the concurrency test alone, in a small project of its own.
# Builds are lean (-O1, line tables, only what runs) and use SANITIZER_JOBS (2) jobs.
#
#   ASAN_BUILD  build folder of step 1 (build-asan)
#   TSAN_BUILD  build folder of step 2 (build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

ASAN_BUILD=${ASAN_BUILD:-build-asan}
TSAN_BUILD=${TSAN_BUILD:-build-tsan}
JOBS=${SANITIZER_JOBS:-2}
THREADS_TEST=tests/capture/names_threads_test.cpp
LEAN=(-G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: suite and fuzz corpus replay"
cmake -S . -B "$ASAN_BUILD" "${LEAN[@]}" -DJOR_SANITIZE=address,undefined -DJOR_BUILD_FUZZ=ON \
  >/dev/null
cmake --build "$ASAN_BUILD" -j "$JOBS"
(cd "$ASAN_BUILD" && ctest --output-on-failure -j "$JOBS")

echo "== ThreadSanitizer: $THREADS_TEST"
if [ ! -f "$THREADS_TEST" ]; then
  echo "no $THREADS_TEST yet: nothing to run under ThreadSanitizer"
  exit 0
fi
# The stand-in platform, the module's sources and the one test program, nothing else.
mkdir -p "$TSAN_BUILD/project"
cat >"$TSAN_BUILD/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(JORThreadSanitizerRun LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-Wall -Wextra -Werror -fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)
set(JOR_RESOURCE_DIR "$ROOT/resources")
add_library(ZAVHost INTERFACE)
target_include_directories(ZAVHost INTERFACE "$ROOT/host")
add_subdirectory("$ROOT/platform" platform)
find_package(GTest REQUIRED)
file(GLOB module_sources CONFIGURE_DEPENDS "$ROOT/registration/*.cpp" "$ROOT/capture/*.cpp"
  "$ROOT/restore/*.cpp" "$ROOT/services/*.cpp" "$ROOT/hostaccess/*.cpp")
file(GLOB support_sources CONFIGURE_DEPENDS "$ROOT/tests/support/*.cpp"
  "$ROOT/$(dirname "$THREADS_TEST")/*.cpp")
# The test's folder lends its helpers, not its other tests.
list(FILTER support_sources EXCLUDE REGEX "[Tt]est\\.cpp\$")
add_executable(test_threads "$ROOT/$THREADS_TEST" \${module_sources} \${support_sources})
target_include_directories(test_threads PRIVATE "$ROOT" "$ROOT/tests/support"
  "$ROOT/$(dirname "$THREADS_TEST")")
target_compile_definitions(test_threads PRIVATE JOR_SOURCE_DIR="$ROOT")
target_link_libraries(test_threads PRIVATE ZAVPlatform GTest::gtest GTest::gmock GTest::gtest_main)
enable_testing()
add_test(NAME test_threads COMMAND test_threads)
EOF
cmake -S "$TSAN_BUILD/project" -B "$TSAN_BUILD" "${LEAN[@]}" >/dev/null
cmake --build "$TSAN_BUILD" -j "$JOBS"
(cd "$TSAN_BUILD" && ctest --output-on-failure)
