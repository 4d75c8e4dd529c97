#!/bin/sh
# Usage: stream-failures.sh PROGRAM
# Standard output that cannot be written (a full device, or closed), or
# standard input that cannot be read, must end the run with exit status 1 and
# one line on standard error that names the reason, never with a silent
# success. A reader that goes away ends the run by SIGPIPE, as it ends any
# other command, with nothing said.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM (a program
# built for another architecture, run under qemu).
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
failed=0

# expect WHAT STATUS EXPECTED_STATUS EXPECTED_ERROR_FILE
expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: exit status $2, expected $3"
    failed=1
  fi
  if ! cmp "$4" "$work/err"; then
    echo "$1: standard error differs (expected, then actual):"
    od -c "$4" | head -n 5
    od -c "$work/err" | head -n 5
    failed=1
  fi
}

printf 'quorvale: cannot write standard output: No space left on device\n' \
  >"$work/full"
printf '10\ncat 1\ndog 2\napple 3\n' | ${QUORVALE_EMULATOR-} "$program" >/dev/full 2>"$work/err"
expect "output to /dev/full" $? 1 "$work/full"

printf 'quorvale: cannot write standard output: Bad file descriptor\n' \
  >"$work/closed"
printf '10\ncat 1\ndog 2\napple 3\n' | ${QUORVALE_EMULATOR-} "$program" >&- 2>"$work/err"
expect "standard output closed" $? 1 "$work/closed"

printf 'quorvale: cannot read standard input: Is a directory\n' >"$work/directory"
${QUORVALE_EMULATOR-} "$program" </ >"$work/out" 2>"$work/err"
expect "a directory as input" $? 1 "$work/directory"
printf 'Quorvale\nEnter an INTEGER SIZE for your hash table (# of buckets, ex:10): \n' >"$work/expected"
if ! cmp "$work/expected" "$work/out"; then
  echo "a directory as input: the prompt's line must be ended, and nothing more"
  failed=1
fi

# A listing of 2,000,000 buckets is 23 MB, far more than a pipe holds, so the
# program is still writing when head has taken its byte and gone.
: >"$work/nothing"
{
  printf '2000000\nm 1\nm 2\n' | ${QUORVALE_EMULATOR-} "$program" 2>"$work/err"
  echo $? >"$work/status"
} | head -c 1 >/dev/null
expect "a reader that goes away" "$(cat "$work/status")" 141 "$work/nothing"
exit $failed
