# What the shell tests share, read with ". script_support.sh": `fail` tells a failure and counts
# it in `failures`; `run` starts a program under the test's `emulator` (empty: natively).
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  if [ -n "${emulator:-}" ]; then "$emulator" "$@"; else "$@"; fi
}
