#!/bin/sh
# psarc-host extract into folders that only a shell can set up for a program under Wine: links
# and a FIFO inside DIR, a small file system that fills up, runs at once into one DIR; and an
# empty DIR on the command line.
#   output_folder_test.sh EMULATOR HOST PACK     (EMULATOR empty for a native host)
set -u
emulator=$1
host=$2
pack=$3
work=$(mktemp -d)
# Races over reused file numbers need a disk: the current folder, which ctest makes the build
# tree, where the temporary folder may be a tmpfs.
race=$(cd "$(mktemp -d ./output-race.XXXXXX)" && pwd)
trap 'umount "$work/small" 2> /dev/null; rm -rf "$work" "$race"' EXIT
failures=0

. "$(dirname "$0")/script_support.sh"

mkdir -p "$work/src/sub" "$work/src/beside" "$work/src/cased" "$work/src/upper" "$work/outside" \
  "$work/out/real" "$work/out/Cased" "$work/OUT/upper"
for name in victim.txt dangling.txt pipe ok.txt sub/a.txt beside/a.txt cased/a.txt upper/a.txt; do
  echo "entry $name" > "$work/src/$name"
done
run "$pack" "$work/links.psarc" "$work/src" > /dev/null || fail "psarc-pack exited with $?"

# A link at an entry's path is replaced, a linked folder is not entered (one that points outside
# DIR, one that points to a folder beside it, one to a folder of its name in other letter case,
# and one to a folder in a folder beside DIR named as DIR in other letter case), a FIFO is never
# opened.
# (Wine's Z: drive shows a link as the file it points to, a file from before: --overwrite
# replaces it there.)
echo secret > "$work/outside/victim.txt"
ln -s ../outside/victim.txt "$work/out/victim.txt"
ln -s ../outside/none.txt "$work/out/dangling.txt"
ln -s ../outside "$work/out/sub"
ln -s real "$work/out/beside"
ln -s Cased "$work/out/cased"
ln -s ../OUT/upper "$work/out/upper"
mkfifo "$work/out/pipe"
timeout 120 sh -c 'if [ -n "$1" ]; then "$1" "$2" extract -y "$3" "$4"; else "$2" extract -y "$3" "$4"; fi' \
  - "$emulator" "$host" "$work/links.psarc" "$work/out" 2> "$work/links.err"
status=$?
[ "$status" -eq 1 ] || fail "links: exit $status, not 1: $(cat "$work/links.err")"
[ "$(cat "$work/outside/victim.txt")" = secret ] || fail "links: written through victim.txt"
[ ! -e "$work/outside/none.txt" ] || fail "links: the dangling link was followed"
[ ! -e "$work/outside/a.txt" ] || fail "links: the linked folder was entered"
[ -p "$work/out/pipe" ] || fail "links: the FIFO is gone"
for name in victim.txt dangling.txt ok.txt; do
  [ ! -L "$work/out/$name" ] && [ "$(cat "$work/out/$name")" = "entry $name" ] ||
    fail "links: $name does not hold its entry"
done
grep -q '"sub/a.txt": the folder "sub" is a link' "$work/links.err" ||
  fail "links: the linked folder's entry is not reported: $(cat "$work/links.err")"
[ ! -e "$work/out/real/a.txt" ] || fail "links: the folder linked beside was entered"
grep -q '"beside/a.txt": the folder "beside" is a link' "$work/links.err" ||
  fail "links: the entry of the folder linked beside is not reported: $(cat "$work/links.err")"
[ ! -e "$work/out/Cased/a.txt" ] || fail "links: the folder linked in other letter case was entered"
grep -q '"cased/a.txt": the folder "cased" is a link' "$work/links.err" ||
  fail "links: the entry of the folder linked in other letter case is not reported"
[ ! -e "$work/OUT/upper/a.txt" ] ||
  fail "links: the folder linked into DIR's other case was entered"
grep -q '"upper/a.txt": the folder "upper" is a link' "$work/links.err" ||
  fail "links: the entry of the folder linked into DIR's other case is not reported"

# A link named like a run's folder of temporaries is never entered for leftovers.
mkdir -p "$work/linked-leftovers" "$work/leftovers-outside"
echo kept > "$work/leftovers-outside/.psarc-host-partial-5-0123456789abcdef-1"
ln -s ../leftovers-outside "$work/linked-leftovers/.psarc-host-partial-5-0123456789abcdef"
run "$host" extract "$work/links.psarc" "$work/linked-leftovers" > /dev/null 2>&1
[ "$(cat "$work/leftovers-outside/.psarc-host-partial-5-0123456789abcdef-1")" = kept ] ||
  fail "a link named like a folder of temporaries was entered"

# A folder below DIR swapped for a link to the outside while extract writes into it: the rest of
# its files never land outside DIR.
mkdir -p "$work/swap/d" "$work/swap-outside"
i=0
while [ $i -lt 3000 ]; do
  echo "file $i" > "$work/swap/d/f$i.txt"
  i=$((i + 1))
done
run "$pack" "$work/swap.psarc" "$work/swap" > /dev/null || fail "psarc-pack exited with $?"
run "$host" extract -q --jobs 2 "$work/swap.psarc" "$work/swapped" 2> /dev/null &
pid=$!
wait_for_names "$pid" "$work/swapped/d" 20
if kill -0 "$pid" 2> /dev/null; then
  mv "$work/swapped/d" "$work/swapped/d.old" && ln -s ../swap-outside "$work/swapped/d"
  wait "$pid"
  [ -z "$(ls -A "$work/swap-outside")" ] ||
    fail "swapped folder: $(ls -A "$work/swap-outside" | wc -l) files landed outside DIR"
else
  echo "output_folder: the run ended before its folder could be swapped; the case is skipped" >&2
fi

# Two and then three runs of one archive into one DIR at once: each takes the others' files for
# files from before it, never for its own, though the disk gives the number of one run's replaced
# file to another's next file. No numbered copy, no notice of a name taken by a file of this run;
# each run finds the others' files holding its entries' bytes, keeps none as differing, and
# exits 0, whichever run names a file first.
if [ "$(stat -f -c %T "$race")" = tmpfs ]; then
  echo "output_folder: the current folder is a tmpfs; the race case is skipped" >&2
else
  mkdir -p "$work/race/d"
  i=0
  while [ $i -lt 300 ]; do
    head -c $((1000 + i)) /dev/urandom > "$work/race/d/f$i.bin"
    i=$((i + 1))
  done
  run "$pack" "$work/race.psarc" "$work/race" > /dev/null || fail "psarc-pack exited with $?"
  for runs in 2 3; do
    for try in 1 2 3; do
      rm -rf "$race/out" "$race"/*.err
      r=0
      pids=
      while [ $r -lt "$runs" ]; do
        run "$host" extract "$work/race.psarc" "$race/out" > /dev/null 2> "$race/$r.err" &
        pids="$pids $!"
        r=$((r + 1))
      done
      for pid in $pids; do
        wait "$pid" ||
          fail "$runs runs at once, try $try: a run exited with $?: $(cat "$race"/*.err)"
      done
      numbered=$(find "$race/out" -name '* (*' | wc -l)
      [ "$numbered" -eq 0 ] || fail "$runs runs at once, try $try: $numbered numbered copies"
      ! grep -q "for a file of this run" "$race"/*.err ||
        fail "$runs runs at once, try $try: another run's file taken for the run's own"
      diff -r "$work/race/d" "$race/out/d" > /dev/null || fail "$runs runs at once: files differ"
    done
  done
fi

# An empty DIR is a usage error, not a quiet `test`.
run "$host" extract "$work/links.psarc" "" > /dev/null 2> "$work/empty.err"
status=$?
[ "$status" -eq 1 ] || fail "empty DIR: exit $status, not 1"
grep -q "DIR" "$work/empty.err" || fail "empty DIR: not explained: $(cat "$work/empty.err")"

# A full disk: a 1 MiB file system of its own. Under Wine the file server must see it too, so it
# is mounted where the host runs (which takes the superuser); natively a mount namespace of its
# own does where that is allowed. The first "no space" stops the run, with one message, and no
# temporary is left; a run that keeps writing into the full disk is cut off (status 124).
mkdir -p "$work/big" "$work/small"
i=0
while [ $i -lt 24 ]; do
  head -c 200000 /dev/urandom > "$work/big/f$i.bin"
  i=$((i + 1))
done
run "$pack" --raw "$work/big.psarc" "$work/big" > /dev/null || fail "psarc-pack exited with $?"
fill_up='mount -t tmpfs -o size=1m tmpfs "$1/small" || exit 99
  if [ -n "$2" ]; then timeout -k 10 120 "$2" "$3" extract --jobs 4 "$1/big.psarc" "$1/small/out"
  else timeout -k 10 60 "$3" extract --jobs 4 "$1/big.psarc" "$1/small/out"; fi
  echo "status $?" > "$1/full.status"
  ls -A "$1/small/out" > "$1/full.files"
  umount "$1/small"'
if [ -z "$emulator" ] && unshare -rm true 2> /dev/null; then
  unshare -rm sh -c "$fill_up" - "$work" "$emulator" "$host" 2> "$work/full.err"
elif [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m tmpfs "$work/small" 2> /dev/null; then
  umount "$work/small"
  sh -c "$fill_up" - "$work" "$emulator" "$host" 2> "$work/full.err"
else
  echo "output_folder: no small file system can be made here; the disk-full case is skipped" >&2
fi
if [ -f "$work/full.status" ]; then
  [ "$(cat "$work/full.status")" = "status 1" ] ||
    fail "disk full: $(cat "$work/full.status"): $(cat "$work/full.err")"
  [ "$(grep -c "the run stops here" "$work/full.err")" -eq 1 ] ||
    fail "disk full: not one stop message: $(cat "$work/full.err")"
  ! grep -q "psarc-host-partial" "$work/full.files" || fail "disk full: temporaries left"
fi

# Natively: a file-size limit, standard output whose reader has gone and a closed terminal
# each end the run with its reason or status, never by a signal, and leave no temporary and no
# file cut short under its name.
whole_or_absent() {
  for file in "$work/big"/*; do
    name=${file##*/}
    [ ! -e "$1/$name" ] || cmp -s "$file" "$1/$name" || fail "$2: $name is cut short"
  done
  [ -z "$(find "$1" -name '.psarc-host-partial*' 2> /dev/null)" ] || fail "$2: temporaries left"
}
if [ -z "$emulator" ]; then
  sh -c 'ulimit -f 100; exec "$1" extract --jobs 2 "$2" "$3"' - "$host" "$work/big.psarc" \
    "$work/limited" 2> "$work/limited.err"
  status=$?
  [ "$status" -eq 1 ] || fail "ulimit -f: exit $status, not 1: $(cat "$work/limited.err")"
  grep -q "File too large; the run stops here" "$work/limited.err" ||
    fail "ulimit -f: no reason given: $(cat "$work/limited.err")"
  whole_or_absent "$work/limited" "ulimit -f"

  { sleep 0.2; "$host" extract -v --jobs 2 "$work/big.psarc" "$work/piped" 2> "$work/piped.err"
    echo $? > "$work/piped.status"; } | true
  status=$(cat "$work/piped.status")
  # Ended by SIGPIPE once the files under way are removed, as tar is: without a word.
  [ "$status" -eq 141 ] || fail "closed pipe: exit $status, not 141: $(cat "$work/piped.err")"
  [ -s "$work/piped.err" ] && fail "closed pipe: said $(cat "$work/piped.err")"
  [ "$(find "$work/piped" -type f | wc -l)" -lt 24 ] || fail "closed pipe: the run went on"
  whole_or_absent "$work/piped" "closed pipe"

  mkdir -p "$work/hup/d"
  i=0
  while [ $i -lt 3000 ]; do
    echo "file $i" > "$work/hup/d/f$i.txt"
    i=$((i + 1))
  done
  "$pack" "$work/hup.psarc" "$work/hup" > /dev/null || fail "psarc-pack exited with $?"
  "$host" extract --jobs 1 "$work/hup.psarc" "$work/hung" 2> "$work/hung.err" &
  pid=$!
  while kill -0 "$pid" 2> /dev/null && [ ! -e "$work/hung/d/f1.txt" ]; do :; done
  kill -HUP "$pid" 2> /dev/null
  wait "$pid"
  status=$?
  if [ "$status" -eq 0 ]; then
    echo "output_folder: the run ended before SIGHUP reached it; the case is skipped" >&2
  else
    [ "$status" -eq 130 ] || fail "SIGHUP: exit $status, not 130: $(cat "$work/hung.err")"
    [ -z "$(find "$work/hung" -name '.psarc-host-partial*')" ] || fail "SIGHUP: temporaries left"
  fi
fi

# Ctrl-C midway under Wine (natively the unit tests send SIGINT in-process): Wine turns SIGINT
# into a console event. The run exits 130 with no temporary left, and --skip-existing completes it.
if [ -n "$emulator" ]; then
  mkdir -p "$work/many/d"
  i=0
  while [ $i -lt 1500 ]; do
    head -c 20000 /dev/urandom > "$work/many/d/f$i.bin"
    i=$((i + 1))
  done
  run "$pack" --raw "$work/many.psarc" "$work/many" > /dev/null || fail "psarc-pack exited with $?"
  "$emulator" "$host" extract --jobs 2 "$work/many.psarc" "$work/cut" 2> "$work/cut.err" &
  pid=$!
  wait_for_names "$pid" "$work/cut/d" 20
  kill -INT "$pid" 2> /dev/null
  wait "$pid"
  status=$?
  if [ "$status" -eq 0 ]; then
    echo "output_folder: the run ended before Ctrl-C reached it; the case is skipped" >&2
  else
    [ "$status" -eq 130 ] || fail "Ctrl-C: exit $status, not 130: $(cat "$work/cut.err")"
    [ -z "$(find "$work/cut" -name '.psarc-host-partial*')" ] || fail "Ctrl-C: temporaries left"
    run "$host" extract --skip-existing "$work/many.psarc" "$work/cut" 2> /dev/null ||
      fail "Ctrl-C: the resumed run exited with $?"
    diff -r "$work/many/d" "$work/cut/d" > /dev/null || fail "Ctrl-C: resumed files differ"
  fi

  # Two at once: the second, if the first has not ended the run yet, ends the process during
  # the clean-up. Either way the run ends as interrupted (never 0 with files missing, as when
  # Wine's default handler ended it), and what it left is swept by the next run.
  "$emulator" "$host" extract --jobs 2 "$work/many.psarc" "$work/twice" 2> "$work/twice.err" &
  pid=$!
  wait_for_names "$pid" "$work/twice/d" 20
  kill -INT "$pid" 2> /dev/null
  kill -INT "$pid" 2> /dev/null
  wait "$pid"
  status=$?
  written=$(ls "$work/twice/d" | wc -l)
  if [ "$status" -eq 0 ] && [ "$written" -eq 1500 ]; then
    echo "output_folder: the run ended before two Ctrl-Cs reached it; the case is skipped" >&2
  else
    [ "$status" -eq 130 ] ||
      fail "two Ctrl-Cs: exit $status, not 130, with $written files: $(cat "$work/twice.err")"
    run "$host" extract --skip-existing "$work/many.psarc" "$work/twice" 2> /dev/null ||
      fail "two Ctrl-Cs: the resumed run exited with $?"
    [ -z "$(find "$work/twice" -name '.psarc-host-partial*')" ] ||
      fail "two Ctrl-Cs: the resumed run left temporaries"
    diff -r "$work/many/d" "$work/twice/d" > /dev/null || fail "two Ctrl-Cs: resumed files differ"
  fi
fi

[ "$failures" -eq 0 ]
