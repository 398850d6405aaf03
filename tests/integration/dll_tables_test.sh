#!/bin/sh
# The DLL exports exactly the five plug-in functions, undecorated, and imports only Windows
# system DLLs, so a user can drop the one file into a host's folder.
set -u
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll") || exit 1
failures=0

exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
want="QDX_GetArchiveInfo QDX_GetFile QDX_GetPluginInfo QDX_GetSupportedExt QDX_IsSupported "
if [ "$exports" != "$want" ]; then
  echo "FAIL: exports are '$exports', want '$want'" >&2
  failures=1
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for name in $imports; do
  case "$name" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|api-ms-win-*) ;;
    *) echo "FAIL: imports non-system DLL $name" >&2; failures=1 ;;
  esac
done
[ "$failures" -eq 0 ] && echo "dll tables: five undecorated exports; imports: $(echo $imports)"
[ "$failures" -eq 0 ]
