#!/bin/sh
# Usage: out-of-memory.sh PROGRAM
# A key too long for the memory the process may use must end the run with
# exit status 1 and one line on standard error. The key must never be cut
# short and then hashed as if it were the key typed.
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
failed=0

# long_key BYTES KILOBYTES: one key of BYTES bytes under a limit of KILOBYTES
# of address space.
long_key() {
  { printf '10\n'; head -c "$1" /dev/zero | tr '\0' k; printf ' 1\nx 2\n'; } |
    (ulimit -v "$2" && exec "$program") >"$work/out" 2>"$work/err"
  status=$?
  what="a key of $1 bytes under ulimit -v $2"
  if [ "$status" != 1 ]; then
    echo "$what: exit status $status, expected 1"
    failed=1
  fi
  if [ "$(cat "$work/err")" != "quorvale: out of memory" ]; then
    echo "$what: expected 'quorvale: out of memory' on standard error, got:"
    head -c 300 "$work/err"
    failed=1
  fi
  if [ "$(tail -c 36 "$work/out")" != "Enter a string key word to insert: " ] ||
    [ "$(tail -c 1 "$work/out" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "$what: the output must end with the key prompt and a newline"
    failed=1
  fi
  if grep -q 'hashed to' "$work/out"; then
    echo "$what: a key was hashed:"
    grep -a 'hashed to' "$work/out" | head -c 300
    failed=1
  fi
}

long_key 600000000 400000
long_key 1700000000 1400000
exit $failed
