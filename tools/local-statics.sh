#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The function-local statics of the plug-in, which outlive the calls that made them: each is
# named in the integration guide by the function it belongs to, as "FUNCTION()".
#   local-statics.sh [ROOT [GUIDE]]   fails naming every one that the guide leaves out
# ROOT: the source tree (the plug-in's folders registration/ capture/ restore/ services/
# hostaccess/ below it), GUIDE: ROOT/docs/integration.md. The sources are formatted with
# .clang-format: a function's definition begins at the line's start, its statics are indented.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
guide=${2:-$root/docs/integration.md}
[ -f "$guide" ] || { echo "local-statics: no guide at $guide" >&2; exit 1; }

found=$(cd "$root" && for file in registration/*.cpp capture/*.cpp restore/*.cpp services/*.cpp \
  hostaccess/*.cpp; do
  [ -f "$file" ] || continue
  awk -v file="$file" '
    # A definition at the line start: the name before its parameters.
    /^[A-Za-z_].*\(/ && !/^(namespace|class|struct|enum|typedef|using|extern|template|#)/ {
      head = $0
      sub(/\(.*/, "", head)
      n = split(head, words, /[ \t*&:]+/)
      function_name = words[n]
    }
    /^[ \t]+static[ \t]/ && !/static_assert|static_cast|constexpr/ && !/^[ \t]+static[^=;{]*\([^)]*[A-Za-z_][A-Za-z_0-9]* [a-z][A-Za-z_0-9]*[,)]/ {
      print file ": " function_name "()"
    }' "$file"
done)
missing=""
count=0
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  count=$((count + 1))
  grep -qF "${entry#*: }" "$guide" || missing+="  $entry"$'\n'
done <<<"$found"
if [ -n "$missing" ]; then
  printf 'local-statics: the guide %s does not name the function-local statics of:\n%s' "$guide" "$missing" >&2
  exit 1
fi
echo "local-statics: the $count function-local statics of the plug-in are named in $guide"
