#!/bin/sh
# psarc-pack --like on the real archives of other writers: each one psarc-host extracts comes
# back byte for byte (SHA-256) from the folder extract wrote, one changed file changes its entry
# and nothing else the listing shows, and the archives the plug-in does not take are refused
# with nothing written. Under Wine every path is given as Windows writes it (Z:\...).
#   repack_test.sh EMULATOR PACK HOST SAMPLES_DIR     (EMULATOR empty for native programs)
set -u
emulator=$1
pack=$2
host=$3
samples=$4
if [ ! -f "$samples/toolkit.psarc" ]; then
  echo "repack: no sample archives in '$samples'; skipped" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

. "$(dirname "$0")/script_support.sh"

# A path as the program takes it: natively as it is, under Wine on the Z: drive with '\'.
path() {
  if [ -n "$emulator" ]; then printf 'Z:%s' "$1" | tr / '\\'; else printf '%s' "$1"; fi
}

sha() { sha256sum < "$1" | cut -d' ' -f1; }

for sample in toolkit psar-zlib absolute-names; do
  run "$host" -q extract "$(path "$samples/$sample.psarc")" "$(path "$work/$sample")" ||
    fail "$sample: extract exited with $?"
  run "$pack" --like "$(path "$samples/$sample.psarc")" "$(path "$work/$sample.psarc")" \
    "$(path "$work/$sample")" 2> "$work/err" || fail "$sample: --like exited with $?: $(cat "$work/err")"
  [ "$(sha "$work/$sample.psarc")" = "$(sha "$samples/$sample.psarc")" ] ||
    fail "$sample: the repack of the unchanged files is not the original"
  grep -Eq '^[0-9]+ files? packed \([0-9]+ unchanged, 0 changed, 0 added; 0 entries without a file kept\), ' "$work/err" ||
    fail "$sample: the summary does not count the files unchanged: $(cat "$work/err")"
done

# One changed file: the listing keeps every entry's index, name and size but that one's.
printf 'changed' > "$work/toolkit/toolkit.version"
run "$pack" -q --like "$(path "$samples/toolkit.psarc")" "$(path "$work/changed.psarc")" \
  "$(path "$work/toolkit")" || fail "--like with a changed file exited with $?"
run "$host" list --tsv "$(path "$samples/toolkit.psarc")" | cut -f1,2,6 | tr -d '\r' > "$work/before.tsv"
run "$host" list --tsv "$(path "$work/changed.psarc")" | cut -f1,2,6 | tr -d '\r' > "$work/after.tsv"
[ "$(grep -c . "$work/after.tsv")" -eq "$(grep -c . "$work/before.tsv")" ] ||
  fail "the changed repack has another number of entries"
[ "$(grep -v 'toolkit.version$' "$work/after.tsv")" = "$(grep -v 'toolkit.version$' "$work/before.tsv")" ] ||
  fail "entries other than the changed one differ: $(diff "$work/before.tsv" "$work/after.tsv")"
[ "$(grep 'toolkit.version$' "$work/after.tsv" | cut -f1)" = "$(grep 'toolkit.version$' "$work/before.tsv" | cut -f1)" ] ||
  fail "the changed entry left its place in the table"
[ "$(run "$host" cat "$(path "$work/changed.psarc")" toolkit.version)" = changed ] ||
  fail "the changed entry does not hold the changed file"
run "$host" -q test "$(path "$work/changed.psarc")" || fail "the changed repack does not test sound"

# Refused with the reason, nothing written under the archive's name.
for refused in psar-lzma:'lzma blocks' psar-4k-blocks:'blocks of 4096 bytes' toolkit-encrypted-toc:encrypted; do
  sample=${refused%%:*}
  reason=${refused#*:}
  [ -f "$samples/$sample.psarc" ] || continue
  run "$pack" --like "$(path "$samples/$sample.psarc")" "$(path "$work/refused.psarc")" \
    "$(path "$work/toolkit")" 2> "$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "$sample: --like exited with $status, not 1"
  grep -q "$reason" "$work/err" || fail "$sample: the refusal does not say why: $(cat "$work/err")"
  [ -e "$work/refused.psarc" ] && fail "$sample: the refusal wrote the archive"
  ls "$work" | grep -q partial && fail "$sample: the refusal left a temporary"
done

[ "$failures" -eq 0 ] || exit 1
echo "repack: all checks passed"
