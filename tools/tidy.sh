#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# `make tidy`, and a step of `make test`: clang-tidy with the checks of .clang-tidy over every C++
# source that git tracks and a build compiles, the headers they include from the project with
# them. Compile commands come from the preset tidy (build-tidy/, configured only). Fails on any
# finding, naming each; prints one line when there is none.
#   TIDY_JOBS   files checked at once (the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset tidy >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The tracked sources that the compile commands hold (the package tests' consumer project is built
# apart, by its own test).
git ls-files -- '*.cpp' | sed "s|^|$PWD/|" | sort >"$out/tracked"
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build-tidy/compile_commands.json | sort -u >"$out/compiled"
comm -12 "$out/tracked" "$out/compiled" >"$out/sources"
count=$(wc -l <"$out/sources")

# One report a source, printed once all are done so that two sources' findings never mix.
# clang-tidy tells "N warnings generated." of every file, findings or not (those of system headers
# are not shown): only the findings are kept.
status=0
xargs -P "${TIDY_JOBS:-$(nproc)}" -I{} sh -c \
  'clang-tidy -p build-tidy --quiet "$1" >"$2/report.$(echo "$1" | md5sum | cut -c1-16)" 2>&1' \
  _ {} "$out" <"$out/sources" || status=$?
cat "$out"/report.* 2>/dev/null | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true
if [ "$status" != 0 ]; then
  echo "tidy: findings above in the $count sources checked ($(clang-tidy --version | sed -n 's/.*version /clang-tidy /p'))" >&2
  exit 1
fi
echo "tidy: $count sources, no finding"
