#!/bin/sh
# Usage: stream-failures.sh PROGRAM
# Standard output that cannot be written, or standard input that cannot be
# read, must end the run with exit status 1 and one line on standard error
# that names the reason, never with a silent success.
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
failed=0

# expect_failure WHAT STATUS EXPECTED_ERROR
expect_failure() {
  if [ "$2" != 1 ]; then
    echo "$1: exit status $2, expected 1"
    failed=1
  fi
  if [ "$(cat "$work/err")" != "$3" ]; then
    echo "$1: expected on standard error: $3"
    echo "got:"
    cat "$work/err"
    failed=1
  fi
}

printf '10\ncat 1\ndog 2\napple 3\n' | "$program" >/dev/full 2>"$work/err"
expect_failure "output to /dev/full" $? \
  "quorvale: cannot write standard output: No space left on device"

"$program" </ >"$work/out" 2>"$work/err"
expect_failure "a directory as input" $? \
  "quorvale: cannot read standard input: Is a directory"
printf 'Quorvale\nEnter an INTEGER SIZE for your hash table (# of buckets, ex:10): \n' >"$work/expected"
if ! cmp "$work/expected" "$work/out"; then
  echo "a directory as input: the prompt's line must be ended, and nothing more"
  failed=1
fi
exit $failed
