#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The relative links of Markdown documents resolve: each [text](TARGET) outside code names a file
# or folder that exists beside the document, and a #fragment of a Markdown target one of its
# headings (as their anchors are made: lower case, punctuation dropped, spaces as hyphens).
# Links with a scheme (https:, mailto:) are left alone.
#   doc-links.sh DIR   every *.md under DIR; fails naming each broken link
set -euo pipefail
dir=${1:?usage: doc-links.sh DIR}
[ -d "$dir" ] || { echo "doc-links: no folder $dir" >&2; exit 1; }

# The links of a document, one "LINE TARGET" a line, without code blocks and code spans.
links() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^) ]+\)/)) {
        print NR " " substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

# The anchors of a document's headings.
anchors() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    !fenced && /^#+ / {
      heading = tolower($0)
      sub(/^#+ /, "", heading)
      gsub(/`/, "", heading)
      gsub(/[^a-z0-9 _-]/, "", heading)
      gsub(/ /, "-", heading)
      print heading
    }' "$1"
}

broken=0
checked=0
while IFS= read -r -d '' doc; do
  while read -r line target; do
    case "$target" in
    *:*) continue ;;
    esac
    checked=$((checked + 1))
    file=${target%%#*}
    fragment=
    [[ "$target" != *"#"* ]] || fragment=${target#*#}
    path=$(dirname "$doc")/$file
    [ -n "$file" ] || path=$doc
    if [ ! -e "$path" ]; then
      echo "doc-links: ${doc#"$dir"/}:$line: $target: no such file" >&2
      broken=$((broken + 1))
    elif [ -n "$fragment" ] && [[ "$path" == *.md ]] && ! anchors "$path" | grep -qxF -- "$fragment"; then
      echo "doc-links: ${doc#"$dir"/}:$line: $target: no heading with that anchor" >&2
      broken=$((broken + 1))
    fi
  done < <(links "$doc")
done < <(find "$dir" -name '*.md' -print0 | sort -z)
[ "$broken" = 0 ] || { echo "doc-links: $broken of $checked links under $dir are broken" >&2; exit 1; }
echo "doc-links: the $checked links under $dir resolve"
