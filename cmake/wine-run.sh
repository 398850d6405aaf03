#!/bin/sh
# Runs a Windows program under Wine in a prefix of the build tree, so that tests never touch a
# user's own Wine set-up. The first run creates the prefix. The build tree is the one the
# current folder lies in (as ctest runs it), else PSARC_WINE_BUILD_DIR, else the project's
# build/win32 (as the README runs it from the project's root).
set -e
find_build_dir() {
  dir=$(pwd)
  while [ "$dir" != / ]; do
    if [ -f "$dir/CMakeCache.txt" ]; then
      echo "$dir"
      return
    fi
    dir=$(dirname "$dir")
  done
  echo "$(cd "$(dirname "$0")/.." && pwd)/build/win32"
}
build_dir=${PSARC_WINE_BUILD_DIR:-$(find_build_dir)}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "wine-run.sh: no build tree at $build_dir; build the win32 preset first" >&2
  exit 1
fi
export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$build_dir/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
