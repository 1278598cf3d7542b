#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# `make bench`: a Release build of the benchmarks; the Google Benchmark suite for the price table
# of the restore's work limit and the timings of the shapes no ratio uses; the paired driver for
# every ratio; the peak-memory probes (each in a process of its own); then the ratio table.
# Figures go to build/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench-release
out=build/bench-results

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target jor_bench jor_bench_pairs jor_bench_memory jor_bench_host
mkdir -p "$out"
cores=$(nproc)
echo "cores: $cores"

"$build/bench/jor_bench" --benchmark_out="$out/benchmarks.json" --benchmark_out_format=json \
  --benchmark_color=false \
  --benchmark_filter='^(restore/price/|(capture|restore|expansion)/(module|direct|replay)/(n1e3|wide|deep|roots10|roots100|half)/)' |
  tee "$out/benchmarks.txt"

# The paired driver prints its progress on stderr and its table at the end. A side that fails its
# check leaves its ratios unmeasured; the run goes on and fails at its end.
failed=0
"$build/bench/jor_bench_pairs" --json "$out/pairs.json" >"$out/pairs.txt" || failed=1

{
  "$build/bench/jor_bench_memory" capture n1e6 "$out/session-n1e6.zbbs"
  for n in n1e4 n1e5; do
    "$build/bench/jor_bench_memory" session "$n" "$out/session-$n.zbbs"
  done
  # The restore's peak, and the module's own bytes a node: its end state less the host part's.
  for n in n1e4 n1e5 n1e6; do
    "$build/bench/jor_bench_memory" module "$n" "$out/session-$n.zbbs"
    rm -f "$out/session-$n.zbbs"
  done
  # Peak memory of a join of each hostile family at 1 MiB, per byte of its session.
  for family in wellformed wide_empty wide_unsettled chain many_roots long_root_label \
    roots_then_passes; do
    "$build/bench/jor_bench_memory" hostile "$family" 1048576 "$out/hostile-$family.zbbs"
    rm -f "$out/hostile-$family.zbbs"
  done
  # Peak memory of collab-host's join, join --report, share and demo, per byte of what each reads.
  for shape in wellformed fanout textless roots; do
    for bytes in 1048576 8388608; do
      "$build/bench/jor_bench_host" "$shape" "$bytes"
    done
  done
} | tee "$out/memory.txt" | grep -Ev '^ratio '
echo "[$(grep '^{' "$out/memory.txt" | paste -sd, -)]" >"$out/memory.json"

{
  echo "cores: $cores"
  grep -h '^allocator: ' "$out/pairs.txt"
  grep -h '^ratio ' "$out/pairs.txt" "$out/memory.txt"
  grep -hE '^(fit|faults|error) ' "$out/pairs.txt"
} >"$out/ratios.txt"
grep -h '^time ' "$out/pairs.txt" >"$out/times.txt"
echo
echo "Side times, median and quartiles of each repetition ($out/times.txt):"
cat "$out/times.txt"
echo
echo "Ratios (lower is better; each repetition's median [quartiles]; figures in $out/):"
cat "$out/ratios.txt"
if [ "$failed" -ne 0 ]; then
  echo "jor_bench_pairs: a side failed its check (its messages are above)" >&2
  exit 1
fi
