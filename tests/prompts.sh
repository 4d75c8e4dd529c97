#!/bin/sh
# Usage: prompts.sh PROGRAM
# Each prompt must be on standard output before the program waits for the
# answer through a pipe that stays open: a person at the other end sees the
# question first. The answers are typed one at a time, and each is typed only
# once what comes before its prompt, and the prompt, have been written.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM;
# QUORVALE_NEWLINES=crlf, for a program built for Windows, whose lines end
# in "\r\n".
# QUORVALE_PROMPTS_INPUT=non-blocking or terminal: the answers come through
# the same pipe made non-blocking, or through a terminal of the program's own
# (with-input.py, which needs python3; without it the test is skipped, status
# 77).
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'exec 3>&-; rm -rf "$work"' EXIT
mkfifo "$work/typed" || exit 2

# The output so far, in the form the program writes it.
: >"$work/expected"
shown() {
  if [ "${QUORVALE_NEWLINES-}" = crlf ]; then
    printf "$1" | perl -pe 's/\n/\r\n/' >>"$work/expected"
  else
    printf "$1" >>"$work/expected"
  fi
}

# Waits up to a minute for the output to be what is expected, no more.
expect() {
  tries=0
  while ! cmp -s "$work/expected" "$work/out"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
      echo "$1 was not shown before the program waited; the output ended:"
      tail -c 200 "$work/out" | od -c | tail -n 6
      exit 1
    fi
    sleep 0.1
  done
}

input=${QUORVALE_PROMPTS_INPUT-}
if [ -n "$input" ]; then
  if ! command -v python3 >/dev/null; then
    echo "standard input made $input: skipped, no python3 here"
    exit 77
  fi
  python3 "$(dirname "$0")/with-input.py" "$input" ${QUORVALE_EMULATOR-} "$program" \
    <"$work/typed" >"$work/out" 2>"$work/err" &
else
  ${QUORVALE_EMULATOR-} "$program" <"$work/typed" >"$work/out" 2>"$work/err" &
fi
exec 3>"$work/typed"

shown 'Quorvale\nEnter an INTEGER SIZE for your hash table (# of buckets, ex:10): '
expect "the bucket count's prompt"
printf '10\n' >&3
shown 'Your hash function will create values from zero to 9\n'
shown 'Enter a string key word to insert: '
expect "the first key's prompt"
printf 'cat\n' >&3
shown 'Enter an integer value word go with cat: '
expect "the value's prompt"
printf '1\n' >&3
shown '\nYour key word hashed to 5\n'
shown 'B0(), B1(), B2(), B3(), B4(), B5(cat:1), B6(), B7(), B8(), B9(), \n'
shown 'Enter a string key word to insert: '
expect "the second key's prompt"
printf 'dog 2\n' >&3
shown 'Enter an integer value word go with dog: \n'
shown 'Your key word hashed to 9\n'
shown 'B0(), B1(), B2(), B3(), B4(), B5(cat:1), B6(), B7(), B8(), B9(dog:2), \n'
shown 'Enter a string key word to insert: '
expect "the third key's prompt"
printf 'apple 3\n' >&3
shown 'Enter an integer value word go with apple: \n'
shown 'Your key word hashed to 9\n\n'
shown 'Abort - apple collides with dog\nTable load factor = 0.2\n'
wait $!
status=$?
if [ "$status" != 0 ] || [ -s "$work/err" ] || ! cmp -s "$work/expected" "$work/out"; then
  echo "the collision: exit status $status, expected 0, the report and nothing"
  echo "on standard error"
  exit 1
fi
