#!/bin/sh
# psarc-pack as people use it: help and version, usage errors, the summary line and -q, a round
# trip of every kind of name through psarc-host, the same archive for one job and many, the
# signals (under Wine, Ctrl-C) and, natively, the file-size limit, none of which may leave its
# temporary behind.
#   pack_test.sh EMULATOR PACK HOST     (EMULATOR empty for native programs)
set -u
emulator=$1
pack=$2
host=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

. "$(dirname "$0")/script_support.sh"

# Only what the test made stays in the work folder: no archive, no temporary.
expect_only() {
  left=$(cd "$work" && ls -A | sort | tr '\n' ' ')
  [ "$left" = "$1" ] || fail "$2: left in the folder: $left"
}

cd "$work" || exit 1

run "$pack" --help > help.txt 2> /dev/null || fail "--help exited with $?"
grep -q '^usage: psarc-pack' help.txt || fail "--help prints no usage"
grep -q -- '--follow-links' help.txt || fail "--help names no options"
version=$(run "$pack" --version 2> /dev/null | tr -d '\r')
case "$version" in
  "psarc-pack "[0-9]*) ;;
  *) fail "--version printed '$version'" ;;
esac
run "$pack" -x a.psarc . > /dev/null 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "an unknown one-letter option exited with $status"
grep -q 'unknown option -x' err.txt || fail "an unknown option is not named: $(cat err.txt)"
rm -f help.txt err.txt

# Every kind of name the tests hold, and a name of 255 bytes in folders of 100.
mkdir -p "src/songs/été" "src/曲" "src/$(printf 'n%.0s' $(seq 100))/$(printf 'm%.0s' $(seq 100))"
printf 'crème' > "src/café.txt"
printf '<xml/>' > "src/songs/été/Übung.xml"
printf '歌詞' > "src/曲/歌詞.txt"
printf 'spaces' > "src/with space.txt"
printf 'hidden' > "src/.hidden"
count=10
if [ -z "$emulator" ]; then
  # Windows takes no '"' in a name.
  printf 'quotes' > "src/it's \"quoted\".txt"
  count=11
fi
printf 'percent' > "src/100%s.txt"
: > "src/empty"
long="$(printf 'n%.0s' $(seq 100))/$(printf 'm%.0s' $(seq 100))/$(printf 'f%.0s' $(seq 53))"
printf 'long' > "src/$long"
seq 1 200000 > "src/numbers.txt"
head -c 300000 /dev/urandom > "src/noise.bin"

run "$pack" -j 1 one.psarc src > out.txt 2> err.txt || fail "psarc-pack -j 1 exited with $?"
grep -Eq "^$count files packed, [0-9]+ bytes in, [0-9]+ bytes stored \([0-9.]+ %\), [0-9.]+ s.?\$" err.txt ||
  fail "no summary line: $(cat err.txt)"
[ "$(wc -l < err.txt)" -eq 1 ] || fail "more than the summary line: $(cat err.txt)"
[ -s out.txt ] && fail "standard output without -v: $(cat out.txt)"
run "$pack" -q -j 8 many.psarc src > out.txt 2> err.txt || fail "psarc-pack -j 8 exited with $?"
[ -s err.txt ] && fail "-q printed: $(cat err.txt)"
cmp -s one.psarc many.psarc || fail "the archive differs between 1 and 8 jobs"
run "$pack" -v --force many.psarc src > out.txt 2> /dev/null || fail "psarc-pack -v exited with $?"
[ "$(wc -l < out.txt)" -eq "$count" ] || fail "-v named $(wc -l < out.txt) files, not $count"
run "$host" -q extract one.psarc out > /dev/null || fail "psarc-host extract exited with $?"
diff -r src out > /dev/null || fail "the round trip through psarc-host changed names or bytes"
rm -rf out out.txt err.txt many.psarc

if [ -z "$emulator" ]; then
  # On a terminal a progress bar shows, and is taken away before the summary line.
  script -qec "stty cols 80 rows 24; '$pack' -j 2 bar.psarc src" /dev/null < /dev/null > bar.out
  grep -q '\[#*  *\] [0-9]*/[0-9]* entries\|\[#*\] [0-9]*/[0-9]* entries' bar.out ||
    fail "no progress bar on a terminal: $(cat -v bar.out)"
  grep -q "files packed, " bar.out || fail "no summary line on a terminal: $(cat -v bar.out)"
  rm -f bar.out bar.psarc

  # Links left out are counted in one line, which -q leaves out with everything but errors.
  mkdir linked
  printf 'x' > linked/f
  ln -s f linked/l1
  ln -s f linked/l2
  "$pack" -q linked.psarc linked 2> err.txt || fail "psarc-pack -q of links exited with $?"
  [ -s err.txt ] && fail "-q printed of links: $(cat err.txt)"
  "$pack" --force linked.psarc linked 2> err.txt || fail "psarc-pack of links exited with $?"
  grep -q '^psarc-pack: 2 symbolic links left out' err.txt ||
    fail "the links left out are not counted: $(cat err.txt)"
  [ "$(wc -l < err.txt)" -eq 2 ] || fail "more than the links line and the summary: $(cat err.txt)"
  rm -rf linked linked.psarc err.txt

  # A line feed in a name is refused and shown escaped: one line, with \n in it.
  mkdir -p "lf/two
lines"
  : > "lf/two
lines/f.txt"
  "$pack" lf.psarc lf 2> err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "a name with a line feed exited with $status"
  [ "$(wc -l < err.txt)" -eq 1 ] && grep -q 'two\\nlines/f.txt' err.txt ||
    fail "the refused name is not shown escaped on one line: $(cat err.txt)"
  rm -rf lf err.txt
  # So is a backslash, which every reader would take for a folder separator.
  mkdir -p 'bs/back\slash'
  : > 'bs/back\slash/f.txt'
  "$pack" bs.psarc bs 2> err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "a name with a backslash exited with $status"
  [ "$(wc -l < err.txt)" -eq 1 ] && grep -Fq '"back\slash/f.txt": the name holds a backslash' err.txt &&
    grep -q 'it cannot be read back as it was written$' err.txt ||
    fail "the name with a backslash is not refused with why: $(cat err.txt)"
  rm -rf bs err.txt
  expect_only "one.psarc src " "a refused name"

  # Signals stop the pack and take its temporary with it. Enough text at level 9 on one job
  # keeps it busy for seconds.
  mkdir big
  seq 1 20000000 > big/text.txt
  for signal in INT TERM HUP; do
    "$pack" -j 1 --level 9 big.psarc big 2> err.txt &
    child=$!
    tries=0
    while ! ls big.psarc.partial-* > /dev/null 2>&1 && [ "$tries" -lt 500 ]; do
      sleep 0.01
      tries=$((tries + 1))
    done
    kill -s "$signal" "$child"
    wait "$child"
    status=$?
    [ "$status" -eq 130 ] || fail "SIG$signal: exit status $status, not 130: $(cat err.txt)"
    rm -f err.txt
    expect_only "big one.psarc src " "SIG$signal"
  done

  # A pack killed outright leaves its temporary; the next pack to that archive removes it.
  "$pack" -j 1 --level 9 big.psarc big 2> /dev/null &
  child=$!
  tries=0
  while ! ls big.psarc.partial-* > /dev/null 2>&1 && [ "$tries" -lt 500 ]; do
    sleep 0.01
    tries=$((tries + 1))
  done
  kill -s KILL "$child"
  wait "$child" 2> /dev/null
  ls big.psarc.partial-* > /dev/null 2>&1 || fail "a killed pack left no temporary to remove"
  "$pack" -q big.psarc src || fail "the pack after a killed one exited with $?"
  expect_only "big big.psarc one.psarc src " "a pack after a killed one"
  rm -f big.psarc

  # A file-size limit is "no space": exit 1 with the system's reason, nothing left.
  (ulimit -f 1024; "$pack" -q --raw big.psarc big 2> err.txt)
  status=$?
  [ "$status" -eq 1 ] || fail "under a file-size limit: exit status $status, not 1"
  grep -q 'cannot write the archive: File too large' err.txt ||
    fail "the file-size limit is not told: $(cat err.txt)"
  rm -f err.txt
  expect_only "big one.psarc src " "a file-size limit"
else
  # Under Wine SIGINT is a Ctrl-C: once, or twice at once (the second, if the first has not
  # ended the pack yet, ends the process during the clean-up), the pack ends as interrupted,
  # never 0, with no archive under its name; a temporary the second left is removed by the next
  # pack to that archive.
  mkdir big
  seq 1 20000000 > big/text.txt
  for signals in INT "INT INT"; do
    "$emulator" "$pack" -j 1 --level 9 big.psarc big 2> err.txt &
    child=$!
    tries=0
    while ! ls big.psarc.partial-* > /dev/null 2>&1 && [ "$tries" -lt 3000 ]; do
      sleep 0.01
      tries=$((tries + 1))
    done
    for signal in $signals; do kill -s "$signal" "$child"; done
    wait "$child"
    status=$?
    [ "$status" -eq 130 ] || fail "Ctrl-C ($signals): exit status $status, not 130: $(cat err.txt)"
    [ ! -e big.psarc ] || fail "Ctrl-C ($signals): the archive was written"
    rm -f err.txt
  done
  run "$pack" -q big.psarc src || fail "the pack after two Ctrl-Cs exited with $?"
  expect_only "big big.psarc one.psarc src " "a pack after two Ctrl-Cs"
  rm -rf big big.psarc
fi

[ "$failures" -eq 0 ] || exit 1
echo "pack: all checks passed"
