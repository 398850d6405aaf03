#!/bin/sh
# psarc-host as people use it, on the real sample archives: the reasons it gives, options before
# or after the command, its help and version, and patterns as Windows users type them.
#   host_usage_test.sh EMULATOR HOST SAMPLES_DIR     (EMULATOR empty for a native host)
set -u
emulator=$1
host=$2
samples=$3
if [ ! -f "$samples/toolkit.psarc" ]; then
  echo "host usage: no sample archives in '$samples'; skipped" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
windows=no
[ -n "$emulator" ] && windows=yes

# Standard input is never a console here, so a run in a console of its own never waits for a key.
run_host() {
  if [ -n "$emulator" ]; then "$emulator" "$host" "$@"; else "$host" "$@"; fi < /dev/null
}

. "$(dirname "$0")/script_support.sh"

# check STATUS STDERR_PATTERN ARGS...: the exit status, and a line of standard error that
# matches the extended regular expression (empty: standard error stays empty).
check() {
  want_status=$1
  want_message=$2
  shift 2
  run_host "$@" > "$work/out" 2> "$work/err"
  status=$?
  # Every line of both streams ends in LF, on Windows too.
  if grep -q "$(printf '\r')" "$work/out" "$work/err"; then fail "$*: a line ends in CR LF"; fi
  [ "$status" -eq "$want_status" ] || fail "$*: exit $status, want $want_status: $(cat "$work/err")"
  if [ -z "$want_message" ]; then
    [ -s "$work/err" ] && fail "$*: said $(cat "$work/err")"
  else
    grep -Eq -- "$want_message" "$work/err" || fail "$*: said '$(cat "$work/err")', want /$want_message/"
  fi
}

toolkit=$samples/toolkit.psarc

# extract and test end with one summary line; -q tells nothing but errors; -v names each file.
check 0 ': 24 files written, 443500 bytes, 0 renamed, 0 replaced, 0 unchanged, 0 skipped, 0 failed, [0-9]+\.[0-9]{2} s$' \
  extract "$toolkit" "$work/summary"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "extract told more than its summary: $(cat "$work/err")"
check 0 ': 24 entries tested, 443500 bytes, 0 failed, [0-9]+\.[0-9]{2} s: OK$' test "$toolkit"
check 0 '' extract -q "$toolkit" "$work/quiet"
[ -s "$work/out" ] && fail "extract -q wrote on standard output"
check 0 ': 24 files written' extract -v "$toolkit" "$work/verbose"
tr -d '\r' < "$work/out" | sort > "$work/named"
tail -n +3 "$samples/toolkit.expected.tsv" | cut -f7 | sort > "$work/want-named"
cmp -s "$work/named" "$work/want-named" || fail "extract -v did not name each file: $(cat "$work/named")"
check 0 '' extract -q --skip-existing "$toolkit" "$work/quiet"

# Archives the plug-in does not take, each explained.
check 2 ': a PSARC archive with lzma blocks; the plug-in reads zlib blocks only$' list "$samples/psar-lzma.psarc"
check 2 ': a PSARC archive with blocks of 4096 bytes; the plug-in reads blocks of 65536 bytes only$' \
  list "$samples/psar-4k-blocks.psarc"
check 3 ': cannot list: its table of contents is encrypted \(archive flag 4\): it cannot be read without the key of the program that wrote it$' \
  extract "$samples/toolkit-encrypted-toc.psarc" "$work/never"
check 1 ': a folder, not an archive$' list "$samples"
check 1 '^psarc-host: cannot open .*missing\.psarc: [A-Za-z]' list "$work/missing.psarc"
[ -e "$work/never" ] && fail "an archive that cannot be listed made its DIR"
: > "$work/afile"
check 1 ': cannot use the output folder .*afile/out: [A-Za-z]' extract "$toolkit" "$work/afile/out"

# info ARCHIVE: the header's facts, also of an archive the plug-in does not take.
check 0 '' info "$toolkit"
grep -q '^entries: 25$' "$work/out" || fail "info: no entry count: $(cat "$work/out")"
check 2 'lzma blocks' info "$samples/psar-lzma.psarc"
grep -q '^compression: lzma$' "$work/out" || fail "info of the lzma sample: $(cat "$work/out")"

# Options before or after the command, and only with a command that takes them.
check 0 '' --jobs 2 test -q "$toolkit"
check 0 '' test "$toolkit" --jobs 2 -q
check 0 '' -q test --jobs 2 "$toolkit"
check 0 '' --jobs 3 -q extract "$toolkit" "$work/before" '*.xml'
[ "$(find "$work/before" -type f | wc -l)" -eq 4 ] || fail "--jobs before extract: not 4 files"
check 1 '^psarc-host: --jobs is not an option of list$' list --jobs 2 "$toolkit"
check 1 '^psarc-host: --tsv is not an option of extract$' --tsv extract "$toolkit" "$work/tsv"
check 1 '^psarc-host: --skip-existing is not an option of test$' test --skip-existing "$toolkit"
check 1 '^psarc-host: -q and -v exclude each other$' test -q -v "$toolkit"

# Help shows N for numbers; the version comes even without a plug-in.
check 0 '' --help
grep -q -- '--jobs N ' "$work/out" || fail "--help does not show --jobs N"
grep -q 'UINT' "$work/out" && fail "--help shows UINT: $(grep UINT "$work/out")"
check 1 'the plug-in cannot be loaded' --plugin "$work/no-such-plugin" --version
grep -q '^psarc-host [0-9]' "$work/out" || fail "--version without a plug-in printed no version"

# Patterns as Windows users type them: '\' separates and letter case does not count; natively
# both are characters like any other.
for pattern in 'songs\arr\*.xml' 'SONGS/ARR/*.XML'; do
  if [ "$windows" = yes ]; then
    check 0 '' list --tsv "$toolkit" "$pattern"
    [ "$(wc -l < "$work/out")" -eq 4 ] || fail "$pattern: listed $(wc -l < "$work/out") entries, want 4"
  else
    check 1 'selects no entry' list --tsv "$toolkit" "$pattern"
  fi
done
if [ "$windows" = yes ]; then
  check 0 '' extract -q "$toolkit" "$work/windows" 'Songs\Arr\*.XML'
  [ "$(find "$work/windows" -type f -name '*.xml' | wc -l)" -eq 4 ] || fail "Windows pattern: not 4 XML files written"
fi

# Help as people ask for it; one command's help is that command's.
check 0 '' help
grep -q '^Subcommands:' "$work/out" || fail "help does not list the commands"
for asked in 'help extract' 'extract -h' 'extract --help' 'help extract --jobs 2'; do
  # shellcheck disable=SC2086
  check 0 '' $asked
  grep -q '^Usage: psarc-host extract ' "$work/out" || fail "$asked: not extract's help: $(head -3 "$work/out")"
  grep -q -- '--skip-existing' "$work/out" || fail "$asked: extract's help lacks --skip-existing"
  grep -q -- '--tsv' "$work/out" && fail "$asked: extract's help shows list's --tsv"
done
check 0 '' -?
grep -q '^Subcommands:' "$work/out" || fail "-? does not show the help"
if [ "$windows" = yes ]; then
  check 0 '' '/?'
  grep -q '^Subcommands:' "$work/out" || fail "/? does not show the help"
fi

# Command lines as users of 7-Zip, unzip and tar type them: DIR as -o (glued too), -d and -C,
# before or after ARCHIVE, and 7-Zip's letters for the commands.
check 0 ': 4 files written, ' extract -o "$work/seven" "$toolkit" '*.xml'
[ "$(find "$work/seven" -type f | wc -l)" -eq 4 ] || fail "extract -o DIR ARCHIVE PATTERN: not 4 files in DIR"
check 0 ': 24 files written, ' x "$toolkit" "-o$work/seven-glued"
[ "$(find "$work/seven-glued" -type f | wc -l)" -eq 24 ] || fail "x ARCHIVE -oDIR: not 24 files in DIR"
check 0 ': 24 files written, ' extract "$toolkit" -d "$work/unzip"
[ "$(find "$work/unzip" -type f | wc -l)" -eq 24 ] || fail "extract ARCHIVE -d DIR: not 24 files in DIR"
check 0 ': 24 files written, ' e -C "$work/tar" "$toolkit"
[ "$(find "$work/tar" -type f | wc -l)" -eq 24 ] || fail "e -C DIR ARCHIVE: not 24 files in DIR"
check 0 '' l --tsv "$toolkit"
[ "$(wc -l < "$work/out")" -eq 25 ] || fail "l is not list: $(head -2 "$work/out")"
check 0 ': 24 entries tested, 443500 bytes, 0 failed, [0-9.]+ s: OK$' t "$toolkit"

# The slips people make and the wrong orders, each told what to do instead; every parser message
# in the program's own form.
check 1 '^psarc-host: unknown command "frobnicate"; the commands are list, extract, test, cat, info$' frobnicate
check 1 '^psarc-host: unknown command "extarct" \(did you mean extract\?\); the commands are list, extract, test, cat, info$' \
  extarct "$toolkit"
check 1 '^psarc-host: unknown command "lsit" \(did you mean list\?\); the commands are' lsit
check 1 '^psarc-host: unknown command "tset" \(did you mean test\?\); the commands are' help tset
check 0 '' help x
grep -q '^Usage: psarc-host extract ' "$work/out" || fail "help x: not extract's help"
check 1 '^psarc-host: ARCHIVE is required; "psarc-host help extract" shows its form$' x
check 1 '^psarc-host: the following argument was not expected: -x; "psarc-host help extract" shows its form$' \
  extract -x "$toolkit"
check 1 '^psarc-host: the following argument was not expected: --frobnicate; "psarc-host --help" lists the commands and options$' \
  --frobnicate
check 1 "^psarc-host: the command comes first: give \"extract $toolkit\", not \"$toolkit extract\"\$" "$toolkit" extract
check 1 "^psarc-host: the command comes first: give \"-q test $toolkit\", not \"-q $toolkit t\"\$" -q "$toolkit" t
check 1 "^psarc-host: \"$toolkit\" is an archive, not a command: give the command first, as in \"extract $toolkit\"\$" \
  --jobs 2 "$toolkit"
# A mistyped archive given alone is an archive that cannot be opened, as list says.
check 1 '^psarc-host: cannot open .*nope\.psarc: [A-Za-z]' "$work/nope.psarc"
check 1 '^psarc-host: --jobs takes a number from 1 to 1024, not "abc"$' test --jobs abc "$toolkit"
check 1 '^psarc-host: --jobs takes a number from 1 to 1024, not "0"$' -j 0 test "$toolkit"
check 1 '^psarc-host: --jobs takes a number from 1 to 1024, not "1025"$' test "$toolkit" --jobs=1025
mkdir -p "$work/drop"
cp "$toolkit" "$work/drop/toolkit.psarc"
check 1 ': the archive comes first \(extract ARCHIVE DIR\)$' extract "$work/nowhere/" "$work/drop/toolkit.psarc"
[ -e "$work/nowhere" ] && fail "DIR and ARCHIVE the other way round made a folder"
check 1 ': DIR "\*\.xml" is a pattern: give DIR before the patterns \(extract ARCHIVE DIR PATTERN\.\.\.\)$' \
  extract "$work/drop/toolkit.psarc" '*.xml'
[ -e '*.xml' ] && fail "a pattern given as DIR made a folder"
# On Windows the '?' of a "\\?\" DIR marks a path taken as it is: a folder not yet made is made.
# Natively it is a pattern's '?' as any other.
if [ "$windows" = yes ]; then
  long_form="\\\\?\\Z:$(printf '%s' "$work/long form/new" | tr / '\\')"
  check 0 ': 24 files written, ' extract "$work/drop/toolkit.psarc" "$long_form"
  [ "$(find "$work/long form/new" -type f | wc -l)" -eq 24 ] ||
    fail "extract into a \\\\?\\ DIR not yet made: not 24 files in it"
else
  check 1 ' is a pattern: give DIR before the patterns' extract "$work/drop/toolkit.psarc" '\\?\new'
  [ -e '\\?\new' ] && fail "a \\\\?\\ pattern given as DIR made a folder"
fi

# Without DIR, as 7-Zip's "Extract to" and as a dropped archive: into a folder named after the
# archive, beside it, wherever the current folder is. A second run leaves the files that hold
# their entries' bytes as they are; an edited one is kept, told and status 1 with nobody to ask,
# replaced with --overwrite or -y; --skip-existing keeps every file silently.
mkdir -p "$work/here" "$work/elsewhere"
cp "$toolkit" "$work/here/toolkit.psarc"
cd "$work/elsewhere" || exit 1
check 0 ': 24 files written into ".*here.toolkit", 443500 bytes, 0 renamed, 0 replaced, 0 unchanged, 0 skipped, 0 failed, ' \
  extract "$work/here/toolkit.psarc"
[ "$(find "$work/here/toolkit" -type f | wc -l)" -eq 24 ] || fail "extract without DIR: not 24 files beside the archive"
[ -e "$work/elsewhere/toolkit" ] && fail "extract without DIR wrote into the current folder"
check 0 ': 0 files written into ".*here.toolkit", 0 bytes, 0 renamed, 0 replaced, 24 unchanged, 0 skipped, 0 failed, ' \
  extract "$work/here/toolkit.psarc"
edited=$work/here/toolkit/songs/arr/testtest_lead.xml
[ -f "$edited" ] || fail "the sample has no songs/arr/testtest_lead.xml"
printf 'my edit\n' > "$edited"
check 1 ': kept 1 file that was there before and differs from its entry \("songs/arr/testtest_lead.xml"\): --overwrite \(-y\) replaces such files, --skip-existing keeps them without this line$' \
  extract "$work/here/toolkit.psarc"
grep -Eq ': 0 files written into ".*here.toolkit", 0 bytes, 0 renamed, 0 replaced, 23 unchanged, 1 skipped, 0 failed, ' "$work/err" ||
  fail "the run that kept an edit: $(cat "$work/err")"
[ "$(cat "$edited")" = "my edit" ] || fail "a second extract with nobody to ask lost the edit"
check 0 ': 0 files written into ".*here.toolkit", 0 bytes, 0 renamed, 0 replaced, 0 unchanged, 24 skipped, 0 failed, ' \
  extract --skip-existing "$work/here/toolkit.psarc"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "--skip-existing told more than its summary: $(head -3 "$work/err")"
[ "$(cat "$edited")" = "my edit" ] || fail "extract --skip-existing lost the edit"
for replacing in --overwrite -y; do
  printf 'my edit\n' > "$edited"
  check 0 ': 1 file written into ".*here.toolkit", [0-9]+ bytes, 0 renamed, 1 replaced, 23 unchanged, 0 skipped, 0 failed, ' \
    extract "$replacing" "$work/here/toolkit.psarc"
  [ "$(cat "$edited")" = "my edit" ] && fail "extract $replacing kept the edit"
done
check 1 '^psarc-host: --overwrite and --skip-existing exclude each other$' \
  extract --overwrite --skip-existing "$work/here/toolkit.psarc"
check 0 ' 24 skipped' extract -v --skip-existing "$work/here/toolkit.psarc"
[ "$(grep -c 'which was there before (--skip-existing)$' "$work/err")" -eq 24 ] ||
  fail "-v --skip-existing did not name each kept file"
cd "$work" || exit 1

# An archive alone, as Explorer passes one dropped on the program: beside itself. Several at
# once: each beside itself, with a summary of its own; one that cannot be opened fails alone.
check 0 ': 24 files written into ".*drop.toolkit", 443500 bytes, ' "$work/drop/toolkit.psarc"
[ "$(find "$work/drop/toolkit" -type f | wc -l)" -eq 24 ] || fail "the dropped archive: not 24 files beside it"
grep -q 'press a key' "$work/err" && fail "a run without a console of its own waited for a key"
mkdir -p "$work/many"
cp "$toolkit" "$work/many/a1.psarc"
cp "$toolkit" "$work/many/a2.psarc"
check 0 ': 24 files written into ".*many.a2", 443500 bytes, ' "$work/many/a1.psarc" "$work/many/a2.psarc"
[ "$(grep -c ': 24 files written into ".*many.a[12]", 443500 bytes, ' "$work/err")" -eq 2 ] ||
  fail "a drop of two archives: not one summary each: $(cat "$work/err")"
[ "$(find "$work/many/a1" "$work/many/a2" -type f | wc -l)" -eq 48 ] || fail "a drop of two archives: not 24 files beside each"
check 1 'cannot open .*many.a3\.psarc: ' "$work/many/a3.psarc" "$work/many/a1.psarc"
grep -q ': 0 files written into ".*many.a1", 0 bytes, 0 renamed, 0 replaced, 24 unchanged, ' "$work/err" ||
  fail "a drop with a missing archive did not go on to the next: $(cat "$work/err")"

# The plug-in's fields under the names of its info record; the TSV header names the fields.
check 0 '' info
for field in 'value_a: 2' 'value_b: 1' 'name: RIV azovi Vozedez' 'pattern_count_1: 1' 'pattern_count_2: 0'; do
  grep -qx "$field" "$work/out" || fail "info lacks '$field': $(cat "$work/out")"
done
check 0 '' list --tsv --header "$toolkit"
[ "$(head -1 "$work/out")" = "$(printf 'index\tsize\tstored_size\tdata_offset\tfirst_block\tname')" ] ||
  fail "list --tsv --header: first row '$(head -1 "$work/out")'"
[ "$(wc -l < "$work/out")" -eq 26 ] || fail "list --tsv --header: not a header and 25 rows"
check 1 '^psarc-host: --header is for --tsv$' list --header "$toolkit"

# An archive is read at offsets, which a pipe cannot give.
if [ "$windows" = no ]; then
  cat "$toolkit" | "$host" list /dev/stdin > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "list of a pipe: exit $status, want 1"
  grep -qx 'psarc-host: /dev/stdin: cannot read a pipe: give the archive as a file' "$work/err" ||
    fail "list of a pipe said '$(cat "$work/err")'"
  # A file given as standard input is a file.
  "$host" list --tsv /dev/stdin < "$toolkit" > "$work/out" 2> "$work/err" ||
    fail "list of a file as standard input: $(cat "$work/err")"
  [ "$(wc -l < "$work/out")" -eq 25 ] || fail "list of a file as standard input: not 25 rows"
fi

# Both streams in one file, as a log: one line ending throughout.
run_host extract -v "$toolkit" "$work/log" > "$work/log.txt" 2>&1
grep -q "$(printf '\r')" "$work/log.txt" && fail "a log of both streams mixes line endings"
[ "$(wc -l < "$work/log.txt")" -eq 25 ] || fail "the log holds $(wc -l < "$work/log.txt") lines, want 25"

[ "$failures" -eq 0 ] && echo "host usage: all as expected"
[ "$failures" -eq 0 ]
