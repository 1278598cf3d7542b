#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets and runs each for FUZZ_SECONDS. New inputs go to a scratch corpus
# in the build folder; a crash, timeout or leak is minimized into fuzz/corpus/<target>/, where the
# corpus replay of `make test` keeps it fixed. Prints executions and findings per target.
#
#   FUZZ_SECONDS   seconds per target (60)
#   FUZZ_BUILD     build folder (build-fuzz)
#   FUZZ_TARGETS   targets to run (all)
#   FUZZ_PARALLEL  1: run the targets at the same time, one core each (0)
#   FUZZ_JOBS      build jobs (2)
set -uo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
BUILD=${FUZZ_BUILD:-build-fuzz}
TARGETS=${FUZZ_TARGETS:-"session_bytes item_sequences scene_log scene plmid"}
PARALLEL=${FUZZ_PARALLEL:-0}
JOBS=${FUZZ_JOBS:-2}
FLAGS=(-max_len=65536 -timeout=1 -rss_limit_mb=512 -print_final_stats=1)

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake --preset fuzz -B "$BUILD" >/dev/null || exit 1
fi
build_targets=()
for t in $TARGETS; do build_targets+=("fuzz_$t" "replay_$t"); done
cmake --build "$BUILD" -j "$JOBS" --target "${build_targets[@]}" || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

run_target() {
  local t=$1 work="$BUILD/work/$1"
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work/artifacts"/*
  "$BUILD/fuzz/fuzz_$t" "${FLAGS[@]}" -max_total_time="$SECONDS_PER_TARGET" \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "fuzz/corpus/$t" >"$work/log" 2>&1
  echo $? >"$work/status"
}

if [ "$PARALLEL" = 1 ]; then
  for t in $TARGETS; do run_target "$t" & done
  wait
else
  for t in $TARGETS; do
    echo "fuzzing $t for ${SECONDS_PER_TARGET}s"
    run_target "$t"
  done
fi

final_stat() { grep -a -m1 "^stat::$2:" "$1" | awk '{print $2}'; }

findings=0
total=0
summary="$BUILD/summary.txt"
printf '%-16s %12s %10s %8s %9s %12s\n' target executions exec/s inputs findings slowest_ms >"$summary"
for t in $TARGETS; do
  work="$BUILD/work/$t"
  runs=$(final_stat "$work/log" number_of_executed_units)
  rate=$(final_stat "$work/log" average_exec_per_sec)
  found=0
  for artifact in "$work"/artifacts/*; do
    [ -f "$artifact" ] || continue
    found=$((found + 1))
    kind=$(basename "$artifact" | cut -d- -f1)
    kept="fuzz/corpus/$t/$kind-$(sha1sum "$artifact" | cut -c1-16)"
    # The smallest input that still fails; the raw artifact when minimizing gets nowhere.
    "$BUILD/fuzz/fuzz_$t" "${FLAGS[@]}" -minimize_crash=1 -max_total_time=60 \
      -exact_artifact_path="$kept" "$artifact" >"$work/minimize.log" 2>&1
    [ -s "$kept" ] || cp "$artifact" "$kept"
    echo "$t: $kind kept as $kept (log: $work/log)"
  done
  if [ "$found" = 0 ] && [ "$(cat "$work/status")" != 0 ]; then
    found=1
    echo "$t: the fuzzer ended with status $(cat "$work/status") (log: $work/log)"
  fi
  # The slowest input of the run's corpus, timed by a plain replay.
  slowest=$("$BUILD/fuzz/replay_$t" "$work/corpus" "fuzz/corpus/$t" 2>/dev/null |
    sed -n 's/.*slowest \([0-9.]*\) ms.*/\1/p')
  inputs=$(find "$work/corpus" -type f | wc -l)
  printf '%-16s %12s %10s %8s %9s %12s\n' "$t" "${runs:-0}" "${rate:-0}" "$inputs" "$found" \
    "${slowest:-?}" >>"$summary"
  findings=$((findings + found))
  total=$((total + ${runs:-0}))
done
echo "total executions: $total, findings: $findings" >>"$summary"
cat "$summary"
[ "$findings" = 0 ]
