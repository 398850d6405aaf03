#!/bin/sh
# Lists and extracts the real sample archives through psarc-host and the plug-in module, and
# compares every field and every byte with the expected listings.
#   samples_test.sh EMULATOR HOST SAMPLES_DIR     (EMULATOR empty for a native host)
set -u
emulator=$1
host=$2
samples=$3
if [ ! -f "$samples/toolkit.psarc" ]; then
  echo "samples: no sample archives in '$samples'; skipped" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

run_host() {
  if [ -n "$emulator" ]; then "$emulator" "$host" "$@"; else "$host" "$@"; fi
}

. "$(dirname "$0")/script_support.sh"

for archive in toolkit absolute-names; do
  expected="$samples/$archive.expected.tsv"
  run_host list --tsv "$samples/$archive.psarc" > "$work/$archive.tsv" ||
    fail "$archive: list exited with $?"
  tail -n +2 "$expected" | cut -f1-5,7 > "$work/$archive.want"
  cmp -s "$work/$archive.want" "$work/$archive.tsv" || {
    fail "$archive: listing differs"
    diff "$work/$archive.want" "$work/$archive.tsv" >&2
  }
  run_host extract "$samples/$archive.psarc" "$work/$archive" 2> "$work/$archive.err" ||
    fail "$archive: extract exited with $?: $(cat "$work/$archive.err")"
  tail -n +2 "$expected" | while IFS="$(printf '\t')" read -r index size stored offset first sha name; do
    if [ "$index" -eq 0 ]; then
      # The names block is no file of the archive: extract leaves it out, cat gives it.
      [ -e "$work/$archive/$name" ] && echo "$archive: the names block was extracted unasked" >&2
      got=$(run_host cat "$samples/$archive.psarc" '#0' | sha256sum | cut -d' ' -f1)
    else
      got=$(sha256sum "$work/$archive/$name" 2>/dev/null | cut -d' ' -f1)
    fi
    [ "$got" = "$sha" ] || echo "$archive: entry $index ($name) decoded to other bytes" >&2
  done 2> "$work/$archive.bytes"
  [ -s "$work/$archive.bytes" ] && fail "$(cat "$work/$archive.bytes")"
done

# The JSON listing parses and says what the TSV listing says.
for archive in toolkit absolute-names; do
  run_host list --json "$samples/$archive.psarc" > "$work/$archive.json" ||
    fail "$archive: list --json exited with $?"
  jq -r '.entries[] | [.index, .size, .stored_size, .data_offset, .first_block, .name] | @tsv' \
    "$work/$archive.json" > "$work/$archive.json.tsv" || fail "$archive: list --json is no JSON"
  cmp -s "$work/$archive.tsv" "$work/$archive.json.tsv" || fail "$archive: JSON and TSV listings differ"
done

# test decodes every entry and writes nothing.
run_host test "$samples/toolkit.psarc" || fail "test of a sound archive exited with $?"

# One entry through cat, by name and by index.
run_host cat "$samples/absolute-names.psarc" data/example.xml > "$work/by-name" ||
  fail "cat by name exited with $?"
run_host cat "$samples/absolute-names.psarc" '#1' > "$work/by-index" || fail "cat by index exited with $?"
want=$(tail -n 1 "$samples/absolute-names.expected.tsv" | cut -f6)
[ "$(sha256sum < "$work/by-name" | cut -d' ' -f1)" = "$want" ] || fail "cat by name gave other bytes"
cmp -s "$work/by-name" "$work/by-index" || fail "cat by index differs from cat by name"

# The encrypted table of contents is recognised but cannot be read.
run_host list "$samples/toolkit-encrypted-toc.psarc" > /dev/null 2>&1
status=$?
[ "$status" -eq 3 ] || fail "encrypted archive: exit $status, want 3"

# A damaged compressed entry: the others still extract, the failure names the entry, exit 3.
cp "$samples/absolute-names.psarc" "$work/damaged.psarc"
chmod u+w "$work/damaged.psarc"
printf '\377' | dd of="$work/damaged.psarc" bs=1 seek=150 conv=notrunc 2> /dev/null
run_host extract "$work/damaged.psarc" "$work/damaged" 2> "$work/damaged.err"
status=$?
[ "$status" -eq 3 ] || fail "damaged entry: exit $status, want 3"
grep -q 'entry #1 "data/example.xml"' "$work/damaged.err" || fail "damaged entry not named: $(cat "$work/damaged.err")"
[ -e "$work/damaged/NamesBlock.bin" ] && fail "damaged archive: the names block was extracted unasked"
run_host test "$work/damaged.psarc" 2> "$work/damaged-test.err"
status=$?
[ "$status" -eq 3 ] || fail "test of a damaged archive: exit $status, want 3"
grep -q 'entry #1 "data/example.xml"' "$work/damaged-test.err" || fail "test did not name the damaged entry"
grep -Eq ': 0 entries tested, 0 bytes, 1 failed, [0-9.]+ s: FAILED$' "$work/damaged-test.err" ||
  fail "test of a damaged archive ended without its verdict: $(cat "$work/damaged-test.err")"

# A file that is no archive at all.
printf 'not an archive, just text that is long enough to hold a header' > "$work/plain.psarc"
run_host list "$work/plain.psarc" > /dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "plain file: exit $status, want 2"

[ "$failures" -eq 0 ] && echo "samples: all listings and bytes as expected"
[ "$failures" -eq 0 ]
