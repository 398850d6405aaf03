#!/bin/sh
# Runs a Windows program under Wine in a prefix of the build tree, so that tests never touch a
# user's own Wine set-up. The first run creates the prefix.
set -e
build_dir=${PSARC_WINE_BUILD_DIR:-$(pwd)}
while [ ! -f "$build_dir/CMakeCache.txt" ] && [ "$build_dir" != / ]; do
  build_dir=$(dirname "$build_dir")
done
export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$build_dir/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
