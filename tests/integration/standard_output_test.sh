#!/bin/sh
# psarc-host's commands check what they write on standard output: a write that fails is exit
# status 1 with the system's reason, in every list format, for cat, for test -v, for extract -v
# and for info, when standard output is /dev/full or closed. A pipe whose reader has gone
# (`| head`) ends each of them as it ends tar: without a word, natively by SIGPIPE once the run
# has cleaned up (the shell's status 141), under Wine with status 141, and extract leaves no
# temporary behind; so does one that goes while cat writes a large entry. Under Wine a Ctrl-C
# to cat blocked on a pipe nobody reads ends it with 130.
#   standard_output_test.sh EMULATOR HOST SAMPLES_DIR     (EMULATOR empty for a native host)
set -u
emulator=$1
host=$2
samples=$3
if [ ! -f "$samples/toolkit.psarc" ]; then
  echo "standard output: no sample archives in '$samples'; skipped" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
toolkit=$samples/toolkit.psarc

run_host() {
  if [ -n "$emulator" ]; then "$emulator" "$host" "$@"; else "$host" "$@"; fi
}

. "$(dirname "$0")/script_support.sh"

# told HOW ARGS...: exit status 1, and standard error names standard output and a reason in the
# system's words (a failed call's reason, not the text for "no error").
told() {
  how=$1
  shift
  tr -d '\r' < "$work/err.raw" > "$work/err"
  status=$(cat "$work/status")
  [ "$status" -eq 1 ] || fail "$* ($how): exit $status, want 1: $(cat "$work/err")"
  grep -Eq '^psarc-host: cannot write to standard output: [A-Za-z]' "$work/err" ||
    fail "$* ($how): said '$(cat "$work/err")'"
  grep -Eqi 'standard output: (success|the operation completed successfully)' "$work/err" &&
    fail "$* ($how): gave no reason: $(cat "$work/err")"
}

to_full() {
  run_host "$@" > /dev/full 2> "$work/err.raw"
  echo $? > "$work/status"
  told "/dev/full" "$@"
}

# The reader exits at once; the program starts once it is gone.
to_closed_pipe() {
  { sleep 0.2; run_host "$@" 2> "$work/err.raw"; echo $? > "$work/status"; } | true
  status=$(cat "$work/status")
  [ "$status" -eq 141 ] || fail "$* (closed pipe): exit $status, want 141: $(cat "$work/err.raw")"
  [ -s "$work/err.raw" ] && fail "$* (closed pipe): said $(cat "$work/err.raw")"
}

to_closed_stdout() {
  run_host "$@" >&- 2> "$work/err.raw"
  echo $? > "$work/status"
  told "closed standard output" "$@"
}

for way in to_full to_closed_pipe to_closed_stdout; do
  $way list "$toolkit"
  $way list -h "$toolkit"
  $way list --tsv "$toolkit"
  $way list --json "$toolkit"
  $way cat "$toolkit" '#3'
  $way test -v "$toolkit"
  $way extract -v "$toolkit" "$work/extracted-$way"
  $way info "$toolkit"
  if find "$work/extracted-$way" -name '.psarc-host-partial*' 2> /dev/null | grep -q .; then
    fail "extract -v ($way) left a temporary"
  fi
done

# A reader that takes a few bytes of an entry larger than the pipe holds, then goes: the write
# under way fails mid-entry, which ends cat as the closed pipe does.
{ run_host cat "$toolkit" '#11' 2> "$work/err.raw"; echo $? > "$work/status"; } |
  head -c 10 > /dev/null
status=$(cat "$work/status")
[ "$status" -eq 141 ] || fail "cat | head -c 10: exit $status, want 141: $(cat "$work/err.raw")"
[ -s "$work/err.raw" ] && fail "cat | head -c 10: said $(cat "$work/err.raw")"

# A Ctrl-C while cat waits on a pipe that nobody reads, outside any run that listens: under
# Wine, as a console event, the program ends as interrupted, never with success. (Natively a
# background job of a script ignores SIGINT.) The shell holds the pipe open both ways, and takes
# one byte to know that cat is writing; the bound only keeps a cat that never writes from
# holding the test.
if [ -n "$emulator" ]; then
  mkfifo "$work/unread"
  exec 3<> "$work/unread"
  "$emulator" "$host" cat "$toolkit" '#11' < /dev/null > "$work/unread" 2> "$work/err.raw" &
  pid=$!
  timeout 300 dd bs=1 count=1 <&3 > /dev/null 2>&1
  kill -INT "$pid"
  wait "$pid"
  status=$?
  exec 3<&-
  [ "$status" -eq 130 ] ||
    fail "Ctrl-C to cat on a full pipe: exit $status, want 130: $(cat "$work/err.raw")"
fi

# Standard output that takes everything leaves the status alone.
run_host list --json "$toolkit" > "$work/listing" 2> "$work/err.raw"
[ $? -eq 0 ] || fail "list --json into a file: $(cat "$work/err.raw")"

[ "$failures" -eq 0 ] && echo "standard output: all as expected"
[ "$failures" -eq 0 ]
