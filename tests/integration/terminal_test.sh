#!/bin/sh
# psarc-host on a terminal, made by script(1) (under Wine a console shown on it): a UTF-8 name
# shows as its characters there and stays UTF-8 when redirected, the progress bar fits a narrow
# terminal, a name with an escape sequence is listed escaped, and standard error carries no
# escape sequence when it is not the terminal.
#   terminal_test.sh EMULATOR HOST WRITER     (EMULATOR empty for native programs; WRITER is
#                                              write_named_archive)
set -u
emulator=$1
host=$2
writer=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
esc=$(printf '\033')

. "$(dirname "$0")/script_support.sh"

# `on_terminal COLUMNS COMMAND`: COMMAND's terminal output, on a terminal that wide.
on_terminal() {
  columns=$1
  shift
  script -qec "stty cols $columns rows 24; $*" /dev/null < /dev/null
}

quoted_host() {
  if [ -n "$emulator" ]; then echo "'$emulator' '$host'"; else echo "'$host'"; fi
}

run "$writer" "$work/a.psarc" 400 'payload.exe\x1b[11Dnotes.txt' 'J\xc3\xbcrgen/\xe6\x9b\xb2.txt' \
  'bidi\xe2\x80\xaetxt.exe' ||
  fail "cannot write the test archive"
utf8_name=$(printf 'J\303\274rgen/\346\233\262.txt')

# A UTF-8 name on the terminal (through the console's own text path on Windows) and redirected.
on_terminal 200 "$(quoted_host) list '$work/a.psarc'" > "$work/list.out"
grep -qF "$utf8_name" "$work/list.out" ||
  fail "the UTF-8 name does not show on the terminal: $(cat -v "$work/list.out")"
run "$host" list "$work/a.psarc" > "$work/list.redirected" || fail "list exited with $?"
grep -qF "  $utf8_name" "$work/list.redirected" ||
  fail "the redirected listing is not UTF-8: $(cat -v "$work/list.redirected")"

# Listed to a terminal, the name shows its escape character as text.
grep -qF 'payload.exe\x1b[11Dnotes.txt' "$work/list.out" ||
  fail "the name is not shown escaped on a terminal: $(cat -v "$work/list.out")"
if [ -z "$emulator" ] && grep -q "$esc" "$work/list.out"; then
  fail "the listing sent an escape character to the terminal: $(cat -v "$work/list.out")"
fi

# A right-to-left override would show "bidi\u202etxt.exe" as "bidiexe.txt": it is shown escaped,
# in the table and in --tsv on a terminal, and kept as it is in --tsv redirected.
override=$(printf '\342\200\256')
grep -qF 'bidi\u202etxt.exe' "$work/list.out" ||
  fail "the override is not shown escaped on a terminal: $(cat -v "$work/list.out")"
on_terminal 200 "$(quoted_host) list --tsv '$work/a.psarc'" > "$work/tsv.out"
grep -qF 'bidi\u202etxt.exe' "$work/tsv.out" ||
  fail "--tsv on a terminal does not escape the override: $(cat -v "$work/tsv.out")"
grep -qF "$override" "$work/list.out" "$work/tsv.out" && fail "the override reached the terminal"
run "$host" list --tsv "$work/a.psarc" > "$work/tsv.redirected" || fail "list --tsv exited with $?"
grep -qF "bidi${override}txt.exe" "$work/tsv.redirected" ||
  fail "--tsv redirected does not keep the name's bytes: $(cat -v "$work/tsv.redirected")"

# With standard error redirected away from the terminal: no bar, no escape sequence, also for a
# message that names a pattern holding one.
on_terminal 80 "$(quoted_host) extract '$work/a.psarc' '$work/out1' '*.txt' \"\$(printf 'x\\033[2J')\" 2> '$work/err1'" > /dev/null
grep -q 'selects no entry' "$work/err1" || fail "no message about the pattern: $(cat -v "$work/err1")"
if grep -q "$esc" "$work/err1" || grep -q " entries" "$work/err1"; then
  fail "standard error, not a terminal, got escape sequences or a bar: $(cat -v "$work/err1")"
fi

# The bar on narrow terminals: every redrawn line stays within the width, so none wraps.
# Messages (the summary line among them) are lines of their own, not redrawn, and may wrap.
# Wine's console draws the screen its own way; the line's layout is tested inside the program.
if [ -z "$emulator" ]; then
  for columns in 80 60 40 20; do
    on_terminal "$columns" "$(quoted_host) extract '$work/a.psarc' '$work/out$columns'" > "$work/bar.out"
    grep -q "entries" "$work/bar.out" || fail "$columns columns: no bar shown: $(cat -v "$work/bar.out")"
    longest=$(sed "s/$esc\\[K//g" "$work/bar.out" | tr '\r' '\n' | grep -v '^psarc-host: ' |
      awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')
    [ "$longest" -lt "$columns" ] ||
      fail "$columns columns: a line of $longest characters: $(cat -v "$work/bar.out")"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "terminal: all checks passed"
