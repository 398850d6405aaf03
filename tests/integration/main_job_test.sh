#!/bin/sh
# scripts/main-job without its sample archive fails at once, naming the path it looked at,
# before it sets anything up or builds: a copy of it runs in a tree whose set-up scripts and
# cmake only note that they were called.
#   main_job_test.sh MAIN_JOB
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
. "$(dirname "$0")/script_support.sh"

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$1" "$work/tree/scripts/main-job"
for called in tree/scripts/require-packages tree/scripts/fetch-libdeflate-source bin/cmake; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\n' "$called" "$work" > "$work/$called"
  chmod +x "$work/$called"
done
PATH="$work/bin:$PATH" PSARC_SAMPLES="$work/none" sh "$work/tree/scripts/main-job" \
  > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 1 ] || fail "exit $status, want 1: $(cat "$work/err")"
grep -q "^main-job: no sample archive at $work/none/toolkit.psarc; " "$work/err" ||
  fail "the missing sample was not named: $(cat "$work/err")"
[ -e "$work/called" ] && fail "it set up or built before it looked for its sample: $(cat "$work/called")"

[ "$failures" -eq 0 ] && echo "main-job: the missing sample is told before anything is built"
[ "$failures" -eq 0 ]
