#!/bin/sh
# The Windows build's runtime frees a thread's storage before it runs the destructors of that
# thread's thread_local objects, so such a destructor frees memory that another thread may own
# by then. In every source the Windows build compiles, a thread_local holds a plain value or a
# pointer, which has no destructor to run.
#   thread_storage_test.sh SOURCE_ROOT
set -u
root=$1
found=$(find "$root/contract" "$root/memory" "$root/platform" "$root/plugin" "$root/psarc" \
          "$root/tools" \( -name '*.cpp' -o -name '*.h' \) ! -name '*_native.cpp' |
        xargs grep -n 'thread_local' |
        grep -Ev 'thread_local +(static +)?(const +)?(bool|char|int|unsigned|long|std::size_t|std::u?int(8|16|32|64)_t|[A-Za-z_:]+ *\*) ')
if [ -n "$found" ]; then
  echo "FAIL: a thread_local with a destructor in a source of the Windows build:" >&2
  echo "$found" >&2
  exit 1
fi
exit 0
