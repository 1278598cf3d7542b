#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The manual pages as man shows them: no warning at the usual page widths, and the sections a
# reader looks for.
#   man_pages_test.sh PAGE...   the pages as configured (the version put in)
set -uo pipefail
failures=0
for page in "$@"; do
  name=$(basename "$page")
  for width in 80 100 132; do
    warnings=$(MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "FAIL $name at $width columns: $warnings"
      failures=$((failures + 1))
    fi
  done
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" BUGS COPYRIGHT "SEE ALSO"; do
    if ! grep -qxF ".SH $section" "$page" && ! grep -qxF ".SH \"$section\"" "$page"; then
      echo "FAIL $name has no section $section"
      failures=$((failures + 1))
    fi
  done
  if grep -qF '@PROJECT_VERSION@' "$page"; then
    echo "FAIL $name: the version is not put in"
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] && echo "the manual pages $* read without a warning"
[ "$failures" = 0 ]
