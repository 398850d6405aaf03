# What the shell tests share, read with ". script_support.sh": `fail` tells a failure and counts
# it in `failures`; `run` starts a program under the test's `emulator` (empty: natively);
# `wait_for_names` waits for a run under way to have made its first files.
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  if [ -n "${emulator:-}" ]; then "$emulator" "$@"; else "$@"; fi
}

# Waits while the process $1 runs, until the folder $2 holds at least $3 names.
wait_for_names() {
  while kill -0 "$1" 2> /dev/null && [ "$(ls "$2" 2> /dev/null | wc -l)" -lt "$3" ]; do
    sleep 0.01
  done
}
