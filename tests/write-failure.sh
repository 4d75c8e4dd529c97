#!/bin/sh
# Usage: write-failure.sh PROGRAM
# Standard output that cannot be written must end the run with exit status 1
# and one line on standard error, never with a silent success.
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

printf '10\ncat 1\ndog 2\napple 3\n' | "$program" >/dev/full 2>"$work/err"
status=$?
failed=0
if [ "$status" != 1 ]; then
  echo "exit status $status, expected 1"
  failed=1
fi
if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -q '^quorvale: ' "$work/err"; then
  echo "expected one line on standard error starting with 'quorvale: ', got:"
  cat "$work/err"
  failed=1
fi
exit $failed
