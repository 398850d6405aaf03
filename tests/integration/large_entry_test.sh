#!/bin/sh
# Entries larger than a span (8 MiB), packed by psarc-pack: psarc-host writes them span by span
# with extract, decodes them with test, and sends them down a pipe with cat, bytes exact.
#   large_entry_test.sh EMULATOR HOST PACK     (EMULATOR empty for a native host)
set -u
emulator=$1
host=$2
pack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

. "$(dirname "$0")/script_support.sh"

# Text that zlib shrinks, 19 MB, and 9 MB of noise that it does not (stored raw).
mkdir -p "$work/in"
seq 1 2500000 > "$work/in/text.txt"
head -c 9000000 /dev/urandom > "$work/in/noise.bin"
run "$pack" "$work/large.psarc" "$work/in" > /dev/null || fail "psarc-pack exited with $?"

for name in text.txt noise.bin; do
  run "$host" cat "$work/large.psarc" "$name" | cmp -s - "$work/in/$name" ||
    fail "cat $name into a pipe: not the packed bytes"
done
run "$host" extract -q "$work/large.psarc" "$work/out" || fail "extract exited with $?"
for name in text.txt noise.bin; do
  cmp -s "$work/out/$name" "$work/in/$name" || fail "extract $name: not the packed bytes"
done
[ "$(ls -A "$work/out" | wc -l)" -eq 2 ] || fail "extract left more than the files: $(ls -A "$work/out")"
run "$host" test -q "$work/large.psarc" || fail "test exited with $?"

# On a terminal (natively: Wine's console draws its own way) the bar's last frame counts every
# entry and every byte once: each run of a large entry moves the bar as it is done, and the
# entry's end adds no more bytes.
if [ -z "$emulator" ]; then
  for command in "extract '$work/large.psarc' '$work/barred'" "test '$work/large.psarc'"; do
    script -qec "stty cols 200 rows 24; '$host' $command" /dev/null < /dev/null > "$work/bar.out"
    last=$(tr '\r' '\n' < "$work/bar.out" | grep ' entries, ' | tail -1)
    shown=$(echo "$last" | sed -n 's#.* \([0-9]*\)/\([0-9]*\) entries, \(.*\) of \([^,]*\),.*#\1 \3|\2 \4#p')
    [ -n "$shown" ] && [ "${shown%|*}" = "${shown#*|}" ] ||
      fail "${command%% *}: the bar's last frame is \"$last\", not every entry and byte once"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "large entries: extract, test and cat bytes exact, the bar ending at the whole"
