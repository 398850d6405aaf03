#!/bin/sh
# `cmake --install` puts the programs and the plug-in, stripped, and the manual pages under the
# prefix, and the installed psarc-host (and psarc-pack --like) finds the installed plug-in by
# itself.
#   install_test.sh EMULATOR BUILD_DIR ARCHIVE_WRITER     (EMULATOR empty: native only)
set -u
build=$2
writer=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
. "$(dirname "$0")/script_support.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
found=$(cd "$prefix" && find . -type f | sed 's#^\./##' | sort | tr '\n' ' ')
for file in bin/psarc-host bin/psarc-pack lib/psarc/psarc.so share/man/man1/psarc-host.1 \
  share/man/man1/psarc-pack.1; do
  case " $found" in
    *" $file "*) ;;
    *) fail "the prefix lacks $file; it holds $found" ;;
  esac
done
# Installed stripped, whatever the build keeps.
for binary in bin/psarc-host bin/psarc-pack lib/psarc/psarc.so; do
  sections=$(readelf -S "$prefix/$binary" 2>&1)
  case "$sections" in
    *.debug_info*|*.symtab*) fail "$binary is installed with its symbols or debug information" ;;
  esac
done
for page in psarc-host psarc-pack; do
  warnings=$(man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# Far from the build tree, the program loads the plug-in of its own prefix.
"$writer" "$work/one.psarc" 0 a.txt > /dev/null || fail "cannot write an archive"
"$prefix/bin/psarc-host" list --tsv "$work/one.psarc" > "$work/out" 2> "$work/err" ||
  fail "the installed psarc-host: $(cat "$work/err")"
grep -q '	a.txt$' "$work/out" || fail "the installed psarc-host listed '$(cat "$work/out")'"
"$prefix/bin/psarc-pack" "$work/packed.psarc" "$prefix/share" 2> "$work/err" ||
  fail "the installed psarc-pack: $(cat "$work/err")"
# psarc-pack --like reads its original through the same plug-in.
"$prefix/bin/psarc-pack" --like "$work/packed.psarc" "$work/like.psarc" "$prefix/share" 2> "$work/err" ||
  fail "the installed psarc-pack --like: $(cat "$work/err")"
cmp -s "$work/packed.psarc" "$work/like.psarc" || fail "the installed psarc-pack --like changed the archive"

[ "$failures" -eq 0 ] && echo "install: $found"
[ "$failures" -eq 0 ]
