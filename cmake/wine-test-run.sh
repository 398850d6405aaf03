#!/bin/sh
# Runs a test program under Wine, as wine-run.sh does. Now and then Wine's own Linux side dies of
# a SIGSEGV or SIGBUS as a process ends, after the program has given its verdict: a run that so
# died after the test framework's "[  PASSED  ]" and no "[  FAILED  ]" is made once more, and
# says so. Any other run keeps its status: a fault of the program itself ends as Wine's
# "Unhandled exception" with the program's exit code, and a failed verdict stands.
set -u
here=$(dirname "$0")
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$here/wine-run.sh" "$@" > "$out" 2> "$err" || status=$?
cat "$out"
cat "$err" >&2
case $status in
  135 | 139)
    if grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
      echo "wine-test-run.sh: Wine itself died of signal $((status - 128)) after the verdict; running once more" >&2
      rm -f "$out" "$err"
      exec "$here/wine-run.sh" "$@"
    fi
    ;;
esac
exit "$status"
