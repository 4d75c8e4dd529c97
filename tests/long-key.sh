#!/bin/sh
# Usage: long-key.sh PROGRAM
# A key of 200,000 bytes, longer than the output buffer, so that it is
# written in one put of its own, and more than twice the 64 KiB that the
# Windows build takes a write when it widens "\n" to "\r\n": the program,
# fed the same key twice, must write its transcript byte for byte. Too large
# to keep as a transcript case, it is made here, its bucket worked out by
# the shell.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM;
# QUORVALE_NEWLINES=crlf, for a program built for Windows, whose standard
# output stays in text mode: each "\n" is written "\r\n".
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

length=200000
key=$(head -c "$length" /dev/zero | tr '\0' k)
# 'k' is 107; the bucket is (sum + 3) squared, remainder 10.
root=$(((107 * length + 3) % 10))
bucket=$((root * root % 10))
listing=""
n=0
while [ "$n" -lt 10 ]; do
  if [ "$n" = "$bucket" ]; then
    listing="${listing}B$n($key:1), "
  else
    listing="${listing}B$n(), "
  fi
  n=$((n + 1))
done

printf '10\n%s 1\n%s 2\n' "$key" "$key" >"$work/in"
{
  printf 'Quorvale\n'
  printf 'Enter an INTEGER SIZE for your hash table (# of buckets, ex:10): '
  printf 'Your hash function will create values from zero to 9\n'
  printf 'Enter a string key word to insert: '
  printf 'Enter an integer value word go with %s: \n' "$key"
  printf 'Your key word hashed to %s\n%s\n' "$bucket" "$listing"
  printf 'Enter a string key word to insert: '
  printf 'Enter an integer value word go with %s: \n' "$key"
  printf 'Your key word hashed to %s\n\n' "$bucket"
  printf 'Abort - %s collides with %s\nTable load factor = 0.1\n' "$key" "$key"
} >"$work/expected"
if [ "${QUORVALE_NEWLINES-}" = crlf ]; then
  perl -pe 's/\n/\r\n/' "$work/expected" >"$work/expected-crlf"
  mv "$work/expected-crlf" "$work/expected"
fi

${QUORVALE_EMULATOR-} "$program" <"$work/in" >"$work/out" 2>"$work/err"
status=$?
failed=0
if ! cmp "$work/expected" "$work/out"; then
  echo "standard output differs: $(wc -c <"$work/out") bytes, expected $(wc -c <"$work/expected")"
  failed=1
fi
if [ -s "$work/err" ] || [ "$status" != 0 ]; then
  echo "exit status $status, standard error:"
  head -c 400 "$work/err"
  failed=1
fi
exit $failed
