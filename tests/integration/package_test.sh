#!/bin/sh
# The release zip holds the DLL, the host, the README, the licence and the licence texts of
# what is linked into them, and nothing else.
#   package_test.sh ZIP
set -u
zip=$1
if [ ! -f "$zip" ]; then
  echo "FAIL: no release zip at $zip" >&2
  exit 1
fi
listing=$(cmake -E tar tf "$zip" | sed 's#/$##' | sort | tr '\n' ' ')
want=$(printf '%s\n' LICENSE README.md licenses licenses/cli11.txt licenses/libdeflate.txt \
  licenses/libstdc++-and-libgcc.txt licenses/mingw-w64-runtime-and-winpthreads.txt \
  licenses/nlohmann-json.txt licenses/zlib.txt psarc-host.exe psarc.dll | sort | tr '\n' ' ')
if [ "$listing" != "$want" ]; then
  echo "FAIL: $zip holds '$listing', want '$want'" >&2
  exit 1
fi
echo "package: $(basename "$zip") holds $want"
