#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The host symbols that the plug-in needs: its undefined dynamic symbols without a version (the
# C and C++ runtimes' all have one), demangled, one a row of the tables of docs/integration.md,
# with the contract header that declares each. The table between "host-symbols begin" and
# "host-symbols end" is what a Release build needs, the one that is installed and shipped; the
# table between "host-symbols debug begin" and "host-symbols debug end" is what a Debug build
# needs beyond it (calls that a Release build inlines away).
#   host-symbols.sh check [PLUGIN [GUIDE [BUILD]]]    fails, naming every symbol added or
#                                             dropped, when the tables differ from the plug-in,
#                                             or when the guide's text never names a class or
#                                             function of them
#   host-symbols.sh update [PLUGIN [GUIDE [BUILD]]]   rewrites the table of BUILD from the
#                                             plug-in: a Release build's first, then a Debug's
# PLUGIN: build/libJORUniversalCollaboration.so (a build without sanitizers), GUIDE:
# docs/integration.md, BUILD: Release or Debug, the build type of PLUGIN (Debug when PLUGIN is
# not given: build/ is the preset default's, a Debug build; Release otherwise).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
build=${4:-$([ -n "${2:-}" ] && echo Release || echo Debug)}
plugin=${2:-$root/build/libJORUniversalCollaboration.so}
guide=${3:-$root/docs/integration.md}
host=$root/host
begin='<!-- host-symbols begin -->'
end='<!-- host-symbols end -->'
debug_begin='<!-- host-symbols debug begin -->'
debug_end='<!-- host-symbols debug end -->'

fail() {
  echo "host-symbols: $*" >&2
  exit 1
}
[ "$mode" = check ] || [ "$mode" = update ] ||
  fail "usage: host-symbols.sh check|update [PLUGIN [GUIDE [Release|Debug]]]"
[ "$build" = Release ] || [ "$build" = Debug ] || fail "the build type is Release or Debug, not $build"
[ -f "$plugin" ] || fail "no plug-in at $plugin: build it first"
[ -f "$guide" ] || fail "no guide at $guide"
for marker in "$begin" "$end" "$debug_begin" "$debug_end"; do
  grep -qxF "$marker" "$guide" || fail "$guide has no line '$marker'"
done

# The class or function that a demangled symbol belongs to.
owner() {
  local name=${1#typeinfo for }
  name=${name#vtable for }
  name=${name%%(*}
  name=${name%%::*}
  echo "$name"
}

# The contract header that declares NAME, a class when IS_CLASS is 1.
header_of() {
  local pattern
  if [ "$2" = 1 ]; then pattern="class ExportedByZAVPlatform $1\\b"; else pattern="ExportedByZAVPlatform.*\\b$1\\b"; fi
  (cd "$host" && grep -lE "$pattern" -- *.h | head -n 1) || true
}

# The symbols of the table between the lines BEGIN and END.
listed() {
  sed -n "/^$1\$/,/^$2\$/p" "$guide" | sed -n 's/^| `[^`]*` | `\(.*\)` |$/\1/p' | sort -u
}

# Rewrites the table between BEGIN and END with the symbols of the standard input.
write_table() {
  local table
  table=$(mktemp)
  {
    echo "$1"
    echo '| header | symbol |'
    echo '|---|---|'
    while IFS= read -r symbol; do
      [ -n "$symbol" ] || continue
      name=$(owner "$symbol")
      is_class=0
      [[ "$symbol" == *::* || "$symbol" == "typeinfo for "* || "$symbol" == "vtable for "* ]] && is_class=1
      header=$(header_of "$name" "$is_class")
      echo "| \`${header:-?}\` | \`$symbol\` |"
    done | sort -t'|' -k2,2 -k3,3
    echo "$2"
  } >"$table"
  awk -v table="$table" -v begin="$1" -v end="$2" '
    $0 == begin { while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0; next }
    !skip { print }' "$guide" >"$guide.new"
  mv "$guide.new" "$guide"
  rm -f "$table"
}

export LC_ALL=C
actual=$(nm -D --undefined-only "$plugin" | awk '$1 == "U" && $2 !~ /@/ { print $2 }' | c++filt | sort -u)
[ -n "$actual" ] || fail "$plugin needs no host symbol: is it a plug-in built against the host?"
release_listed=$(listed "$begin" "$end")
debug_listed=$(listed "$debug_begin" "$debug_end")

if [ "$mode" = update ]; then
  if [ "$build" = Release ]; then
    write_table "$begin" "$end" <<<"$actual"
    echo "host-symbols: $(wc -l <<<"$actual") symbols of a Release build written into $guide"
  else
    missing=$(comm -13 <(echo "$actual") <(echo "$release_listed"))
    [ -z "$missing" ] || fail "the Debug build lacks symbols of the Release table; update that table" \
      "from a Release build first:"$'\n'"$missing"
    extra=$(comm -23 <(echo "$actual") <(echo "$release_listed"))
    write_table "$debug_begin" "$debug_end" <<<"$extra"
    echo "host-symbols: $(grep -c . <<<"$extra" || true) symbols that only a Debug build needs written into $guide"
  fi
  exit 0
fi

expected=$release_listed
[ "$build" = Release ] || expected=$(printf '%s\n%s\n' "$release_listed" "$debug_listed" | grep . | sort -u)
added=$(comm -23 <(echo "$actual") <(echo "$expected"))
dropped=$(comm -13 <(echo "$actual") <(echo "$expected"))
if [ -n "$added" ] || [ -n "$dropped" ]; then
  {
    echo "host-symbols: the host symbols of $plugin ($build) differ from the list of $guide"
    [ -z "$added" ] || sed 's/^/  added (the plug-in needs it, the list lacks it): /' <<<"$added"
    [ -z "$dropped" ] || sed 's/^/  dropped (listed, the plug-in no longer needs it): /' <<<"$dropped"
    echo "After a build, 'bash tools/host-symbols.sh update PLUGIN GUIDE $build' rewrites the list"
    echo "(a Release build's first); then tell in the guide's text when each new call comes and"
    echo "who releases what."
  } >&2
  exit 1
fi
# The text above the tables names every class and function that they hold.
text=$(sed "/^$begin\$/,\$d" "$guide")
unnamed=$(while IFS= read -r symbol; do owner "$symbol"; done <<<"$actual" | sort -u |
  while IFS= read -r name; do grep -qF "$name" <<<"$text" || echo "$name"; done)
[ -z "$unnamed" ] || fail "the text of $guide never names: $(tr '\n' ' ' <<<"$unnamed")"
echo "host-symbols: the $(wc -l <<<"$actual") host symbols of the plug-in ($build) are those of $guide"
