#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The C++ sources that git tracks (*.cpp, *.h) in the form of the repository's .clang-format.
#   format.sh           rewrites them (`make format`)
#   format.sh --check   changes nothing; names every place that differs and fails (`make test`)
# The form is the one of clang-format 14, Debian 12's; other versions may differ in details.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format: not a git work tree, no tracked sources to look at"
  exit 0
fi
files=()
while IFS= read -r file; do
  [ -f "$file" ] && files+=("$file")
done < <(git ls-files -- '*.cpp' '*.h')

if [ "${1:-}" = --check ]; then
  if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "format: the sources above differ from .clang-format ($(clang-format --version));" \
      "'make format' rewrites them" >&2
    exit 1
  fi
  echo "format: ${#files[@]} sources as .clang-format has them"
else
  clang-format -i "${files[@]}"
fi
