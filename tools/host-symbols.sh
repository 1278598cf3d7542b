#!/usr/bin/env bash
# The host symbols that the plug-in needs: its undefined dynamic symbols without a version (the
# C and C++ runtimes' all have one), demangled, one a row of the table between the markers
# "host-symbols begin" and "host-symbols end" of docs/integration.md, with the contract header
# that declares each.
#   host-symbols.sh check [PLUGIN [GUIDE]]    fails, naming every symbol added or dropped, when
#                                             the table differs from the plug-in, or when the
#                                             guide's text never names a class or function of it
#   host-symbols.sh update [PLUGIN [GUIDE]]   rewrites the table from the plug-in
# PLUGIN: build/libJORUniversalCollaboration.so (a build without sanitizers), GUIDE:
# docs/integration.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
plugin=${2:-$root/build/libJORUniversalCollaboration.so}
guide=${3:-$root/docs/integration.md}
host=$root/host
begin='<!-- host-symbols begin -->'
end='<!-- host-symbols end -->'

fail() {
  echo "host-symbols: $*" >&2
  exit 1
}
[ "$mode" = check ] || [ "$mode" = update ] || fail "usage: host-symbols.sh check|update [PLUGIN [GUIDE]]"
[ -f "$plugin" ] || fail "no plug-in at $plugin: build it first"
[ -f "$guide" ] || fail "no guide at $guide"
grep -qxF "$begin" "$guide" && grep -qxF "$end" "$guide" || fail "$guide has no lines '$begin' and '$end'"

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

export LC_ALL=C
actual=$(nm -D --undefined-only "$plugin" | awk '$1 == "U" && $2 !~ /@/ { print $2 }' | c++filt | sort -u)
[ -n "$actual" ] || fail "$plugin needs no host symbol: is it a plug-in built against the host?"
listed=$(sed -n "/^$begin\$/,/^$end\$/p" "$guide" | sed -n 's/^| `[^`]*` | `\(.*\)` |$/\1/p' | sort -u)

if [ "$mode" = update ]; then
  table=$(mktemp)
  trap 'rm -f "$table"' EXIT
  {
    echo "$begin"
    echo '| header | symbol |'
    echo '|---|---|'
    while IFS= read -r symbol; do
      name=$(owner "$symbol")
      is_class=0
      [[ "$symbol" == *::* || "$symbol" == "typeinfo for "* || "$symbol" == "vtable for "* ]] && is_class=1
      header=$(header_of "$name" "$is_class")
      echo "| \`${header:-?}\` | \`$symbol\` |"
    done <<<"$actual" | sort -t'|' -k2,2 -k3,3
    echo "$end"
  } >"$table"
  awk -v table="$table" -v begin="$begin" -v end="$end" '
    $0 == begin { while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0; next }
    !skip { print }' "$guide" >"$guide.new"
  mv "$guide.new" "$guide"
  echo "host-symbols: $(wc -l <<<"$actual") symbols written into $guide"
  exit 0
fi

added=$(comm -23 <(echo "$actual") <(echo "$listed"))
dropped=$(comm -13 <(echo "$actual") <(echo "$listed"))
if [ -n "$added" ] || [ -n "$dropped" ]; then
  {
    echo "host-symbols: the host symbols of $plugin differ from the list of $guide"
    [ -z "$added" ] || sed 's/^/  added (the plug-in needs it, the list lacks it): /' <<<"$added"
    [ -z "$dropped" ] || sed 's/^/  dropped (listed, the plug-in no longer needs it): /' <<<"$dropped"
    echo "After a build, 'bash tools/host-symbols.sh update' rewrites the list; then tell in the"
    echo "guide's text when each new call comes and who releases what."
  } >&2
  exit 1
fi
# The text above the table names every class and function that the table holds.
text=$(sed "/^$begin\$/,\$d" "$guide")
unnamed=$(while IFS= read -r symbol; do owner "$symbol"; done <<<"$actual" | sort -u |
  while IFS= read -r name; do grep -qF "$name" <<<"$text" || echo "$name"; done)
[ -z "$unnamed" ] || fail "the text of $guide never names: $(tr '\n' ' ' <<<"$unnamed")"
echo "host-symbols: the $(wc -l <<<"$actual") host symbols of the plug-in are those of $guide"
