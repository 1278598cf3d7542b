#!/usr/bin/env bash
# `make tidy`: clang-tidy with the checks of .clang-tidy over every C++ source that git tracks and
# a build compiles, the headers they include from the project with them. Compile commands come
# from the preset tidy (build-tidy/, configured only). Fails on any finding.
#   TIDY_JOBS   files checked at once (the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset tidy >/dev/null
mapfile -t sources < <(git ls-files -- '*.cpp' | sed "s|^|^$PWD/|; s|\.|\\\\.|g; s|\$|\$|")
# clang-tidy tells "N warnings generated." of every file, findings or not (the ones of system
# headers are not shown): only the findings are kept.
status=0
run-clang-tidy -p build-tidy -quiet -j "${TIDY_JOBS:-$(nproc)}" "${sources[@]}" 2>&1 |
  { grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; } || status=$?
exit "$status"
