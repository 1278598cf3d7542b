#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The licence of every source file that git tracks, as an SPDX line that begins its first comment:
# C++ (*.cpp, *.h), CMake (CMakeLists.txt, *.cmake, *.cmake.in), shell scripts (*.sh, .ci/run),
# the Makefile, the manual pages' sources (*.1.in) and the linker's export list (*.map). The line
# is the file's first, or its second after a "#!" line.
#   spdx.sh           adds the line where it is missing (run again after a merge brings new files)
#   spdx.sh --check   changes nothing; names every file without it and fails (`make test`)
set -euo pipefail
cd "$(dirname "$0")/.."
license=Apache-2.0

# The comment form of a file's SPDX line.
marker() {
  local id="SPDX-License-Identifier: $license"
  case "$1" in
  *.cpp | *.h) echo "// $id" ;;
  *.1.in) echo ".\\\" $id" ;;
  *.map) echo "/* $id */" ;;
  *) echo "# $id" ;;
  esac
}

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "spdx: not a git work tree, no tracked sources to look at"
  exit 0
fi
missing=()
count=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  count=$((count + 1))
  line=$(marker "$file")
  at=1
  [ "$(head -c 2 "$file")" != "#!" ] || at=2
  [ "$(sed -n "${at}p" "$file")" = "$line" ] && continue
  if [ "${1:-}" = --check ]; then
    missing+=("$file")
    continue
  fi
  # The line goes before the file's first comment line, which it then begins.
  # Through the environment: awk -v would take the backslash of a manual page's comment.
  SPDX_LINE=$line awk -v at="$at" '
    NR == at { print ENVIRON["SPDX_LINE"] } { print } END { if (NR < at) print ENVIRON["SPDX_LINE"] }' \
    "$file" >"$file.spdx"
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
  missing+=("$file")
done < <(git ls-files -- '*.cpp' '*.h' 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' '*.cmake.in' \
  '*.sh' '.ci/run' 'Makefile' '*.1.in' '*.map')

if [ "${1:-}" = --check ]; then
  if [ ${#missing[@]} != 0 ]; then
    for file in "${missing[@]}"; do
      echo "spdx: $file: no \"SPDX-License-Identifier: $license\" line first" >&2
    done
    echo "spdx: ${#missing[@]} of $count sources lack it; 'bash tools/spdx.sh' adds it" >&2
    exit 1
  fi
  echo "spdx: $count sources carry their SPDX line"
else
  echo "spdx: the SPDX line added to ${#missing[@]} of $count sources"
fi
