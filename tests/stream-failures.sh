#!/bin/sh
# Usage: stream-failures.sh PROGRAM
# Standard output that cannot be written (a full device, or closed), or
# standard input that cannot be read, must end the run with exit status 1 and
# one line on standard error that names the reason, never with a silent
# success. A reader that goes away ends the run by SIGPIPE, as it ends any
# other command, with nothing said.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM (a program
# built for another architecture, run under qemu or Wine).
# QUORVALE_NEWLINES=crlf, for a program built for Windows: each line it writes
# ends in "\r\n"; a reader that goes away fails its write, since Windows has
# no SIGPIPE, and a directory is never standard input there.
# QUORVALE_HOST=node, for a program built for WebAssembly, which Node.js
# runs: a reader that goes away fails its write there too, since Node.js
# ignores SIGPIPE; and a standard output closed before it starts is one that
# Node.js has opened on /dev/null, which the program cannot tell.
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
failed=0
windows=0
if [ "${QUORVALE_NEWLINES-}" = crlf ]; then
  windows=1
fi
node=0
if [ "${QUORVALE_HOST-}" = node ]; then
  node=1
fi

# line TEXT: TEXT and the newline the program ends its lines with.
line() {
  if [ "$windows" = 1 ]; then
    printf '%s\r\n' "$1"
  else
    printf '%s\n' "$1"
  fi
}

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

line 'quorvale: cannot write standard output: No space left on device' \
  >"$work/full"
printf '10\ncat 1\ndog 2\napple 3\n' | ${QUORVALE_EMULATOR-} "$program" >/dev/full 2>"$work/err"
expect "output to /dev/full" $? 1 "$work/full"

line 'quorvale: cannot write standard output: Bad file descriptor' \
  >"$work/closed"
if [ "$node" = 0 ]; then
  printf '10\ncat 1\ndog 2\napple 3\n' | ${QUORVALE_EMULATOR-} "$program" >&- 2>"$work/err"
  expect "standard output closed" $? 1 "$work/closed"
fi

if [ "$windows" = 0 ]; then
  printf 'quorvale: cannot read standard input: Is a directory\n' >"$work/directory"
  ${QUORVALE_EMULATOR-} "$program" </ >"$work/out" 2>"$work/err"
  expect "a directory as input" $? 1 "$work/directory"
  printf 'Quorvale\nEnter an INTEGER SIZE for your hash table (# of buckets, ex:10): \n' >"$work/expected"
  if ! cmp "$work/expected" "$work/out"; then
    echo "a directory as input: the prompt's line must be ended, and nothing more"
    failed=1
  fi
fi

# A listing of 2,000,000 buckets is 23 MB, far more than a pipe holds, so the
# program is still writing when head has taken its byte and gone.
: >"$work/nothing"
{
  printf '2000000\nm 1\nm 2\n' | ${QUORVALE_EMULATOR-} "$program" 2>"$work/err"
  echo $? >"$work/status"
} | head -c 1 >/dev/null
if [ "$windows" = 1 ] || [ "$node" = 1 ]; then
  line 'quorvale: cannot write standard output: Broken pipe' >"$work/broken"
  expect "a reader that goes away" "$(cat "$work/status")" 1 "$work/broken"
else
  expect "a reader that goes away" "$(cat "$work/status")" 141 "$work/nothing"
fi
exit $failed
