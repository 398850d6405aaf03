#!/bin/sh
# The release zip holds one folder, psarc-<version>-win32, with the DLL, the host and the packer
# stripped, the user's guide, the README, the licence and the licence texts of what is linked
# into them, and nothing else; the debug zip holds the same folder with each binary's debug
# information. The shipped programs run from the unpacked folder, under Wine when given.
#   package_test.sh EMULATOR ZIP DEBUG_ZIP     (EMULATOR empty: the programs are not run)
set -u
emulator=$1
# The zips are opened from a folder of the test's own, so relative paths are made absolute.
zip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
debug_zip=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
failures=0
. "$(dirname "$0")/script_support.sh"

for file in "$zip" "$debug_zip"; do
  if [ ! -f "$file" ]; then
    echo "FAIL: no release zip at $file" >&2
    exit 1
  fi
done
folder=$(basename "$zip" .zip)
case "$folder" in
  psarc-*-win32) ;;
  *) fail "$zip is not named psarc-<version>-win32.zip" ;;
esac
[ "$(basename "$debug_zip")" = "$folder-debug.zip" ] || fail "$debug_zip is not $folder-debug.zip"

contents() {
  cmake -E tar tf "$1" | sed 's#/$##' | sort | tr '\n' ' '
}
expect() {
  printf "$folder/%s\n" "$@" | sed "s#/\$##" | sort | tr '\n' ' '
}
binaries="psarc.dll psarc-host.exe psarc-pack.exe"
listing=$(contents "$zip")
want=$(expect '' LICENSE README.md README.txt licenses licenses/cli11.txt licenses/libdeflate.txt \
  licenses/libstdc++-and-libgcc.txt licenses/mingw-w64-runtime-and-winpthreads.txt \
  licenses/nlohmann-json.txt licenses/zlib.txt $binaries)
[ "$listing" = "$want" ] || fail "$zip holds '$listing', want '$want'"
debug_listing=$(contents "$debug_zip")
debug_want=$(expect '' psarc.dll.debug psarc-host.exe.debug psarc-pack.exe.debug)
[ "$debug_listing" = "$debug_want" ] || fail "$debug_zip holds '$debug_listing', want '$debug_want'"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip" && cmake -E tar xf "$debug_zip") ||
  fail "cannot unpack the zips"
unpacked=$work/$folder

# Shipped stripped, each naming its debug file; the debug file holds what was stripped.
for binary in $binaries; do
  sections=$(i686-w64-mingw32-objdump -h "$unpacked/$binary" 2>&1)
  case "$sections" in
    *.debug_*) fail "$binary ships with debug information" ;;
  esac
  # --strip-debug alone would leave the symbol table, which stripping takes away too.
  case "$(i686-w64-mingw32-objdump -t "$unpacked/$binary" 2>&1)" in
    *"no symbols"*) ;;
    *) fail "$binary ships with its symbol table" ;;
  esac
  case "$sections" in
    *.gnu_debuglink*) ;;
    *) fail "$binary does not name its debug file" ;;
  esac
  case "$(i686-w64-mingw32-objdump -h "$unpacked/$binary.debug" 2>&1)" in
    *.debug_info*) ;;
    *) fail "$binary.debug holds no debug information" ;;
  esac
done

# Stripping keeps what Windows and hosts read: each binary's version resource, the host's
# large address space, and the DLL's five exports with its system imports only.
for binary in $binaries; do
  case "$(i686-w64-mingw32-objdump -h "$unpacked/$binary" 2>&1)" in
    *.rsrc*) ;;
    *) fail "$binary ships without its version resource" ;;
  esac
done
i686-w64-mingw32-objdump -p "$unpacked/psarc-host.exe" | grep -q 'large address aware' ||
  fail "the shipped psarc-host.exe is not large-address-aware"
"$(dirname "$0")/dll_tables_test.sh" "$unpacked/psarc.dll" > /dev/null ||
  fail "the shipped psarc.dll's tables"

# The user's guide is for Notepad and names what it describes.
guide=$unpacked/README.txt
[ "$(tr -cd '\r' < "$guide" | wc -c)" -eq "$(wc -l < "$guide")" ] ||
  fail "README.txt does not end every line in CR LF"
version=${folder#psarc-}
version=${version%-win32}
grep -q "psarc $version for Windows" "$guide" || fail "README.txt does not give version $version"
for named in $binaries 'psarc-host extract C:\' 'ERRORLEVEL'; do
  grep -qF "$named" "$guide" || fail "README.txt does not mention $named"
done

if [ -n "$emulator" ]; then
  # The stripped programs work from the unpacked folder: the host finds the DLL beside it.
  mkdir -p "$work/tree/songs" && echo hello > "$work/tree/songs/a.txt"
  (cd "$work" && "$emulator" "$unpacked/psarc-pack.exe" packed.psarc tree) > "$work/err" 2>&1 ||
    fail "the shipped psarc-pack.exe: $(cat "$work/err")"
  (cd "$work" && "$emulator" "$unpacked/psarc-host.exe" list --tsv packed.psarc) > "$work/out" 2>&1 ||
    fail "the shipped psarc-host.exe: $(cat "$work/out")"
  grep -q 'songs/a.txt$' "$work/out" || fail "the shipped psarc-host.exe listed '$(cat "$work/out")'"
fi

[ "$failures" -eq 0 ] && echo "package: $(basename "$zip") holds $want; $(basename "$debug_zip") $debug_want"
[ "$failures" -eq 0 ]
