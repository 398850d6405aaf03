#!/bin/sh
# Entries larger than a run (8 MiB), packed by psarc-pack: psarc-host writes them run by run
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

[ "$failures" -eq 0 ] || exit 1
echo "large entries: extract, test and cat bytes exact"
