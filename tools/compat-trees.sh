#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The trees of the kept sessions of tests/compat/, as this build's collab-host joins them.
#   compat-trees.sh check [COLLAB_HOST]    names every session whose join differs from its tree
#   compat-trees.sh update [COLLAB_HOST]   rewrites every NAME.tree from the join of NAME.session
# COLLAB_HOST: build/app/collab-host. A changed tree needs its entry in CHANGELOG.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
host=${2:-$root/build/app/collab-host}
[ "$mode" = check ] || [ "$mode" = update ] || { echo "usage: compat-trees.sh check|update [COLLAB_HOST]" >&2; exit 2; }
[ -x "$host" ] || { echo "compat-trees: no collab-host at $host: build it first" >&2; exit 1; }
differ=0
for session in "$root"/tests/compat/*.session; do
  tree=${session%.session}.tree
  joined=$(mktemp)
  "$host" join "$session" >"$joined" 2>/dev/null
  if [ "$mode" = update ]; then
    cmp -s "$joined" "$tree" || echo "compat-trees: $(basename "$tree") rewritten"
    mv "$joined" "$tree"
  elif ! cmp -s "$joined" "$tree"; then
    echo "compat-trees: $(basename "$session") joins to another tree:"
    diff "$tree" "$joined" | sed 's/^/  /' || true
    differ=1
    rm -f "$joined"
  else
    rm -f "$joined"
  fi
done
exit "$differ"
