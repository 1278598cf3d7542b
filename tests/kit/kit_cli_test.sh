#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The conformance program's command line, as a host engineer meets it: each row runs the kit
# with its arguments and checks the exit status and a line of what it printed.
#   kit_cli_test.sh KIT
set -uo pipefail
kit=$1
failures=0

# row NAME STATUS STREAM PATTERN ARGS...: PATTERN (grep -E, whole line) is a line of STREAM
# (out or err), and the run ends with STATUS.
row() {
  local name=$1 status=$2 stream=$3 pattern=$4
  shift 4
  local out err actual
  out=$(mktemp) err=$(mktemp)
  "$kit" "$@" >"$out" 2>"$err"
  actual=$?
  if [ "$actual" != "$status" ]; then
    echo "FAIL $name: exit $actual, not $status"
    failures=$((failures + 1))
  elif ! grep -qxE -- "$pattern" "$([ "$stream" = out ] && echo "$out" || echo "$err")"; then
    echo "FAIL $name: no line of std$stream is /$pattern/; it printed:"
    sed 's/^/  | /' "$out" "$err"
    failures=$((failures + 1))
  else
    echo "PASS $name"
  fi
  rm -f "$out" "$err"
}

row help-exits-0 0 out 'usage: zav-host-conformance \[--list\] \[NAME-PART...\]' --help
row version-names-the-kit 0 out 'zav-host-conformance \(JORUniversalCollaboration host conformance kit\) [0-9]+\.[0-9]+\.[0-9]+' --version
row list-names-every-check 0 out 'scene-query\.replay-later' --list
row unknown-option-is-a-usage-error 2 err 'zav-host-conformance: unknown option --bogus' --bogus
row filter-selecting-nothing-fails 2 err "zav-host-conformance: no check's name contains no-such-check, nor-this \(--list names them\)" no-such-check nor-this
row filter-keeps-its-checks 0 out '2 passed, 0 failed, 0 skipped' strings.
# Both replays of the check fail the same way: the failure is told once, with its count.
row repeated-failure-told-once 1 out '     a replay chosen to end at once ended 0 times inside UnstreamLog \(2 times\)' --fault never-ends-replays replay-now

echo "$((7 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
