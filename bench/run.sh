#!/usr/bin/env bash
# `make bench`: a Release build of the benchmarks, the Google Benchmark suite, the peak-memory
# probes (each in a process of its own), then the ratio table. Figures go to build/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench-release
out=build/bench-results

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target jor_bench jor_bench_memory
mkdir -p "$out"
cores=$(nproc)
echo "cores: $cores"

# The ratio lines, with the fit points and page faults printed after them, are kept for the table
# at the end.
table='^(ratio|fit|faults) '
"$build/bench/jor_bench" --benchmark_out="$out/benchmarks.json" --benchmark_out_format=json \
  --benchmark_color=false | tee "$out/benchmarks.txt" | grep -Ev "$table"

session="$out/session-n1e6.zbbs"
{
  "$build/bench/jor_bench_memory" capture n1e6 "$session"
  "$build/bench/jor_bench_memory" restore "$session"
  # Peak memory of a join of each hostile family at 1 MiB, per byte of its session.
  for family in wellformed wide_empty wide_unsettled chain many_roots long_root_label \
    roots_then_passes; do
    "$build/bench/jor_bench_memory" hostile "$family" 1048576 "$out/hostile-$family.zbbs"
    rm -f "$out/hostile-$family.zbbs"
  done
} | tee "$out/memory.txt" | grep -Ev "$table"
rm -f "$session"
echo "[$(grep '^{' "$out/memory.txt" | paste -sd, -)]" >"$out/memory.json"

{
  echo "cores: $cores"
  grep -h '^allocator: ' "$out/benchmarks.txt"
  grep -h '^ratio ' "$out/benchmarks.txt" "$out/memory.txt"
  grep -hE '^(fit|faults) ' "$out/benchmarks.txt"
} >"$out/ratios.txt"
echo
echo "Ratios (lower is better; figures in $out/):"
cat "$out/ratios.txt"
