#!/bin/sh
# Runs a test program under Wine, as wine-run.sh does. Now and then Wine's own Linux side dies of
# a SIGSEGV or SIGBUS as a process ends, after the program has given its verdict; such a run is
# made once more, and says so. A fault of the program itself ends as Wine's "Unhandled exception"
# with the program's exit code, which is never run again.
set -u
here=$(dirname "$0")
status=0
"$here/wine-run.sh" "$@" || status=$?
case $status in
  135 | 139)
    echo "wine-test-run.sh: Wine itself died of signal $((status - 128)); running once more" >&2
    exec "$here/wine-run.sh" "$@"
    ;;
esac
exit "$status"
