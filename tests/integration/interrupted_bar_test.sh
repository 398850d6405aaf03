#!/bin/sh
# After Ctrl-C the progress bar's last frame shows what was done: the entries whose files were
# written, not those still queued for the writer, which the stop removed. The plug-in module
# given raises SIGINT while it decodes the second span of "stop.bin".
#   interrupted_bar_test.sh EMULATOR HOST PACK INTERRUPTING_MODULE     (native programs only)
set -u
host=$2
pack=$3
module=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
. "$(dirname "$0")/script_support.sh"

# Small files on both sides of an entry of two spans, so that the writer has a queue to drop.
mkdir -p "$work/src"
i=0
while [ "$i" -lt 1500 ]; do
  echo "a $i" > "$work/src/a$i.txt"
  i=$((i + 1))
done
head -c 12000000 /dev/zero > "$work/src/stop.bin"
for i in 1 2 3 4 5 6 7 8 9; do echo "z $i" > "$work/src/z$i.txt"; done
"$pack" -q "$work/a.psarc" "$work/src" || fail "psarc-pack exited with $?"
total=1510

script -qec "stty cols 100 rows 24; '$host' --plugin '$module' -j 1 extract '$work/a.psarc' '$work/out'" \
  /dev/null < /dev/null > "$work/terminal"
status=$?
[ "$status" -eq 130 ] || fail "the interrupted run exited with $status, want 130"
grep -q 'interrupted; the files under way were removed' "$work/terminal" ||
  fail "the run was not interrupted: $(tail -c 300 "$work/terminal" | cat -v)"
last=$(tr '\r' '\n' < "$work/terminal" | sed -n 's#.* \([0-9]*\)/'"$total"' entries.*#\1#p' | tail -1)
written=$(find "$work/out" -type f | wc -l)
[ -n "$last" ] || fail "no frame of the bar: $(tail -c 300 "$work/terminal" | cat -v)"
[ "$last" = "$written" ] || fail "the last frame says $last/$total entries, $written files were written"
[ "$written" -lt "$total" ] || fail "every file was written before the stop"

[ "$failures" -eq 0 ] && echo "interrupted bar: the last frame says $last/$total, as written"
[ "$failures" -eq 0 ]
