#!/bin/sh
# The package check, given a package that cannot be installed, names it and fails: it neither
# stops without a word nor reports success.
set -u
script=$1
missing=psarc-no-such-package-for-tests
output=$("$script" "$missing" 2>&1)
status=$?
failures=0
if [ "$status" -eq 0 ]; then
  echo "FAIL: the check succeeded although $missing cannot be installed" >&2
  failures=1
fi
case "$output" in
  *"Missing packages: $missing"*) ;;
  *) echo "FAIL: $missing was not reported as missing; the check said: $output" >&2; failures=1 ;;
esac
if [ "$(id -u)" -eq 0 ]; then
  # As root it tries apt-get, which must say that it failed.
  case "$output" in
    *"apt-get"*"failed"*) ;;
    *) echo "FAIL: the failed install was not reported; the check said: $output" >&2; failures=1 ;;
  esac
fi
# The packages of the builds are all there on a machine that got this far.
"$script" > /dev/null 2>&1 || { echo "FAIL: the builds' own packages were reported missing" >&2; failures=1; }
[ "$failures" -eq 0 ] && echo "require-packages: a missing package is reported and fails the check"
[ "$failures" -eq 0 ]
